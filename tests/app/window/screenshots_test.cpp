#include <QDir>
#include <QStackedWidget>

#include "main_window_fixture.h"
#include "window/skin.h"

namespace calvora::window::testing {
namespace {

class ScreenshotTest : public MainWindowTest {};

// Writes one PNG per page, plain and skinned, for a person to look at.
TEST_F(ScreenshotTest, EveryPageIsSavedAsAPicture) {
    start();
    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    auto* pages = child<QStackedWidget>("PageControl");
    for (bool skinned : {false, true}) {
        window->skin().setActive(skinned);
        for (int i = 0; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            const QString file =
                QStringLiteral("%1/%2%3.png")
                    .arg(QStringLiteral(CALVORA_SCREENSHOT_DIR), pages->widget(i)->objectName(),
                         skinned ? QStringLiteral("-skin") : QString());
            const QPixmap shot = window->grab();
            EXPECT_EQ(shot.size(), QSize(TfrmMain::kClientWidth, TfrmMain::kClientHeight));
            EXPECT_TRUE(shot.save(file)) << file.toStdString();
        }
    }
}

}  // namespace
}  // namespace calvora::window::testing
