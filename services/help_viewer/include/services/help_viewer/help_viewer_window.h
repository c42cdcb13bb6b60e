#pragma once

#include <QMainWindow>
#include <memory>
#include <string>

#include "platform/shell_open.h"
#include "services/help_viewer/chm_archive.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace calvora::services::help_viewer {

class ChmTextBrowser;

// The captions of the viewer's own buttons, in the program's language.
struct HelpViewerTexts {
    QString back = QStringLiteral("< Back");
    QString forward = QStringLiteral("Forward >");
    QString home = QStringLiteral("Home");
};

// One compiled help file: its table of contents beside the topic, with Back, Forward and Home.
class HelpViewerWindow final : public QMainWindow {
public:
    HelpViewerWindow(std::shared_ptr<const ChmArchive> archive, std::string file,
                     platform::ShellOpen& shell, QWidget* parent = nullptr);

    const std::string& file() const { return m_file; }
    // The file's default topic.
    void showHome();
    void setTexts(const HelpViewerTexts& texts);
    void showTopic(const std::string& archivePath);

    // Text of the help file in its code page (Windows-1250 for Central European languages,
    // else Windows-1252).
    QString decoded(const std::string& bytes) const;

private:
    void fillContents();

    std::shared_ptr<const ChmArchive> m_archive;
    std::string m_file;
    ChmTextBrowser* m_browser = nullptr;
    QTreeWidget* m_contents = nullptr;
    QAction* m_back = nullptr;
    QAction* m_forward = nullptr;
    QAction* m_home = nullptr;
};

}  // namespace calvora::services::help_viewer
