#pragma once

#include <QTextBrowser>
#include <memory>

#include "platform/shell_open.h"
#include "services/help_viewer/chm_archive.h"

namespace calvora::services::help_viewer {

// A text browser whose pages, style sheets and pictures come from one compiled help file.
// Topics are addressed as "chm:/<path>"; relative links resolve against the page shown. Links
// that leave the file (web, mail) go to the desktop through the shell.
class ChmTextBrowser final : public QTextBrowser {
public:
    ChmTextBrowser(std::shared_ptr<const ChmArchive> archive, platform::ShellOpen& shell,
                   QWidget* parent = nullptr);

    static QUrl topicUrl(const std::string& archivePath);
    void showTopic(const std::string& archivePath);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    void followLink(const QUrl& url);

    std::shared_ptr<const ChmArchive> m_archive;
    platform::ShellOpen& m_shell;
};

}  // namespace calvora::services::help_viewer
