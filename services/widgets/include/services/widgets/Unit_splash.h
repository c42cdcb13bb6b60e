#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/folder_tree.h"
#include "platform/profile.h"
#include "platform/special_folders.h"

class QLabel;

namespace calvora::services::widgets {

// The splash window: no frame, centred on the desktop, the logos, the version and the rights
// notice. Its texts are not translated.
class TfrmSplash final : public QWidget {
public:
    // fileVersionText is what FormShow puts into lblProgVers, e.g. "1.4.3.310".
    explicit TfrmSplash(QString fileVersionText, QWidget* parent = nullptr);

    // Shows the window and paints it before returning: nothing else runs the event loop until
    // the main window exists.
    void showAndPaint();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void FormShow();
    void centreOnDesktop();
    void waitUntilExposed();

    QString m_fileVersionText;
    QLabel* m_lblProgVers = nullptr;
};

// The splash start-up step's results: the configuration folder it looked in, and the splash
// window while it is shown (none when LastChoice/Splash is off).
struct SplashStartup {
    std::string configFolder;
    std::unique_ptr<TfrmSplash> splash;
};

// Runs before the single-instance test: reads LastChoice/Splash (no folder is created) and, when
// it is on, shows the splash painted at once.
SplashStartup runSplashStartupStep(platform::SpecialFolders& folders, platform::FolderTree& tree,
                                   platform::Profile& profile, const QString& fileVersionText);

}  // namespace calvora::services::widgets
