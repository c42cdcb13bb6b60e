/*
 * Wraps another shell open and passes each failed target to the notice. Failures that happen
 * before setNotice, or after it is given null, are shown to nobody.
 */
#include "services/links/reporting_shell_open.h"

namespace calvora::services::links {

ReportingShellOpen::ReportingShellOpen(platform::ShellOpen& shell) : m_shell(shell) {}

void ReportingShellOpen::setNotice(UnopenedLinkNotice* notice) {
    m_notice = notice;
}

bool ReportingShellOpen::open(std::string_view target) {
    const bool opened = m_shell.open(target);
    if (!opened) {
        reportFailure(target);
    }
    return opened;
}

void ReportingShellOpen::reportFailure(std::string_view target) {
    if (m_notice != nullptr) {
        m_notice->showUnopenedLink(target);
    }
}

}  // namespace calvora::services::links
