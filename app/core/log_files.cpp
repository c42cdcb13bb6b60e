#include "app/log_files.h"

namespace calvora::app {

LogFiles::LogFiles(Services services) : m_services(services) {}

bool LogFiles::writeProgramLogHeader(std::string_view) {
    return false;
}
void LogFiles::ClearLogFolder() {}
std::string LogFiles::dayLogPath() {
    return m_services.location.logFolder() + dayLogName(m_services.clock.shortDate());
}
bool LogFiles::deleteDayLog() {
    return m_services.files.deleteFile(dayLogPath());
}
bool LogFiles::saveDayLog(const std::vector<std::u16string>&) {
    return false;
}
std::optional<std::string> LogFiles::readDayLog() {
    return std::nullopt;
}
void LogFiles::TranslateReport(int) {}
void LogFiles::CopyLogsToDrive(const std::string&) {}

}  // namespace calvora::app
