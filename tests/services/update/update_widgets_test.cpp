/*
 * Exercises the updater's Qt dialogs and its download progress view with real widgets. One
 * QApplication serves every test. Modal boxes are answered by a zero-delay timer that clicks a
 * button once the box's own event loop is running, because the calls under test block until the
 * box closes. Two of the widgets are saved as screenshots into the folder named by SCREENSHOT_DIR.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "platform/fake/fake_settings_services.h"
#include "update_widgets/qt_update_dialogs.h"
#include "update_widgets/qt_update_run_view.h"

namespace calvora::services::update_widgets {
namespace {

QApplication& application() {
    // QApplication keeps referring to argc and argv, so they are static and outlive it. The
    // function-local static makes one application for the whole run, however many tests call this.
    static int argc = 1;
    static char name[] = "services_update_widgets_tests";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

void saveScreenshot(QWidget& widget, const char* name) {
    // The widget is sized to its contents first, so the grabbed picture is not cut off.
    widget.adjustSize();
    widget.grab().save(QStringLiteral(SCREENSHOT_DIR "/%1.png").arg(name));
}

// Presses the button of the modal box that opens next, once it is shown.
void pressWhenShown(QMessageBox::StandardButton button) {
    // A zero timeout fires on the next pass of an event loop, which is the modal box's own loop
    // once the blocking call has started. This must therefore be called before that call.
    QTimer::singleShot(0, [button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // An ASSERT here only leaves the lambda; the blocking call would then keep waiting on a
        // box nobody clicked.
        ASSERT_NE(box, nullptr);
        box->button(button)->click();
    });
}

const std::u16string kCaption = u"Frissítés elérhető ...";
const std::u16string kText =
    u"A program új verziója 2.3.0.0 elérhető!\r\nFrissíti a programot ( ajánlott ) ?";

TEST(QtUpdateDialogs, TheQuestionHasYesNoAndTheQuestionIcon) {
    application();
    QWidget mainWindow;
    QtUpdateDialogs dialogs(&mainWindow);
    // questionBox builds the box without showing it, so its properties can be read before
    // askQuestion shows one.
    auto box = dialogs.questionBox(kCaption, kText);

    EXPECT_EQ(box->windowTitle().toStdU16String(), kCaption);
    EXPECT_EQ(box->text().toStdU16String(), kText);
    EXPECT_EQ(box->icon(), QMessageBox::Question);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
    saveScreenshot(*box, "update_question_hungarian");

    const struct {
        QMessageBox::StandardButton press;
        update::UpdateDialogs::Answer answer;
    } cases[] = {{QMessageBox::Yes, update::UpdateDialogs::Answer::Yes},
                 {QMessageBox::No, update::UpdateDialogs::Answer::No}};
    for (const auto& c : cases) {
        pressWhenShown(c.press);
        EXPECT_EQ(dialogs.askQuestion(kCaption, kText), c.answer);
    }
}

TEST(QtUpdateDialogs, WarningAndInformationHaveOneOkButton) {
    application();
    QtUpdateDialogs dialogs(nullptr);
    const struct {
        bool warning;
        QMessageBox::Icon icon;
        const char* caption;
    } cases[] = {{true, QMessageBox::Warning, "Warning"},
                 {false, QMessageBox::Information, "Information"}};
    for (const auto& c : cases) {
        auto box = dialogs.messageBox(c.warning, u"No new version available!");
        EXPECT_EQ(box->icon(), c.icon);
        EXPECT_EQ(box->windowTitle(), c.caption);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    }
    // Queued before showWarning, which blocks until this Ok press closes its box.
    pressWhenShown(QMessageBox::Ok);
    dialogs.showWarning(u"The program updater could connect to the updater server.");
}

TEST(QtUpdateDialogs, AfterTheMainWindowClosedNothingIsShown) {
    application();
    QWidget mainWindow;
    mainWindow.show();
    mainWindow.close();
    QtUpdateDialogs dialogs(&mainWindow);
    int shown = 0;
    QTimer guard;  // answers any box that would wrongly appear
    QObject::connect(&guard, &QTimer::timeout, [&shown] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            ++shown;
            box->close();
        }
    });
    // Fires every 50 ms. Any box that appears by mistake is counted and closed, so the test fails
    // instead of hanging.
    guard.start(50);

    // With the main window closed, the question returns Other without showing anything.
    EXPECT_EQ(dialogs.askQuestion(kCaption, kText), update::UpdateDialogs::Answer::Other);
    dialogs.showWarning(u"warning");
    dialogs.showInformation(u"information");
    EXPECT_EQ(shown, 0);
}

TEST(QtUpdateRunView, ShowsEachFileAndStopsOnCancel) {
    application();
    platform::fake::FakeSystemLanguage language;
    int closed = 0;
    QtUpdateRunView view(nullptr, language, [&closed] { ++closed; });

    view.showProgress("languages/hungarian.lng", 2, 3);
    DownloadProgressWindow* window = view.progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->findChild<QLabel*>()->text(), "Downloading: languages/hungarian.lng (2 / 3)");
    // Returns true as long as the user has not cancelled.
    EXPECT_TRUE(view.progress(3 * 1024 * 1024, 8 * 1024 * 1024));
    auto* bar = window->findChild<QProgressBar*>();
    EXPECT_EQ(bar->value() * 8 / bar->maximum(), 2);  // three of eight MiB, rounded down
    saveScreenshot(*window, "update_download_progress");

    // Files beyond the range of the bar's int still show.
    EXPECT_TRUE(view.progress(5ull << 40, 6ull << 40));
    EXPECT_GT(bar->value(), 0);

    // The first push button found in the window is pressed as its cancel button. After that,
    // progress returns false.
    window->findChild<QPushButton*>()->click();
    EXPECT_FALSE(view.progress(4 * 1024 * 1024, 8 * 1024 * 1024));
    view.hideProgress();
    EXPECT_FALSE(window->isVisible());

    // closeApplication calls the callback given at construction, exactly once.
    view.closeApplication();
    EXPECT_EQ(closed, 1);
}

TEST(QtUpdateRunView, TheShutdownQuestionAnswersYesOrNo) {
    application();
    platform::fake::FakeSystemLanguage language;
    // An empty close callback, which the shutdown question does not need.
    QtUpdateRunView view(nullptr, language, {});
    pressWhenShown(QMessageBox::Yes);
    EXPECT_TRUE(view.confirmShutdown(u"Shutdown application to update executable files ?"));
    pressWhenShown(QMessageBox::No);
    EXPECT_FALSE(view.confirmShutdown(u"Shutdown application to update executable files ?"));
}

}  // namespace
}  // namespace calvora::services::update_widgets
