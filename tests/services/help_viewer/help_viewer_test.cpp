/*
 * Drives the Qt help viewer through ChmViewerHelpLibrary, with a fake shell receiving outside
 * links. One QApplication is made on first use and deleted by a test environment. Each test asks
 * the library to display a help file, fetches the window for that file, and inspects its widgets
 * by object name: the "HelpBrowser" browser, the "tvContents" tree, and the toolbars. Together the
 * tests cover the first display and window reuse, moving between pages, localised button captions,
 * requests that must open nothing, and finding a file by the program's relative name. They skip
 * when the help files were not built.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolBar>
#include <QTreeWidget>
#include <filesystem>

#include "platform/fake/fake_shell_open.h"
#include "services/help_viewer/chm_viewer_help_library.h"
#include "services/help_viewer/help_viewer_window.h"

namespace calvora::services::help_viewer {
namespace {

namespace fs = std::filesystem;

// Owns the application and deletes it in TearDown, which the test framework runs after all tests.
class ApplicationEnvironment final : public ::testing::Environment {
public:
    explicit ApplicationEnvironment(QApplication* app) : m_app(app) {}
    void TearDown() override { delete m_app; }

private:
    QApplication* m_app;
};

// The argument storage is static because QApplication keeps referring to argc and argv for as long
// as it lives.
QApplication& application() {
    static int argc = 1;
    static char name[] = "services_help_viewer_test";
    static char* argv[] = {name, nullptr};
    // Torn down by the test environment before the program exits, while Qt's own static
    // objects still exist; fonts and input devices are released with it.
    static QApplication* app = [] {
        // Made only once, by the first fixture's SetUp, before any widget is created.
        auto* created = new QApplication(argc, argv);
        ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment(created));
        return created;
    }();
    return *app;
}

std::string helpFile(const char* name) {
    return std::string(HELP_DIR) + "/" + name;
}

class HelpViewerTest : public ::testing::Test {
protected:
    platform::fake::FakeShellOpen shell;
    ChmViewerHelpLibrary library{shell};

    // The application must exist before any window. load() comes before every display because an
    // unloaded library opens nothing.
    void SetUp() override {
        application();
        if (!fs::exists(helpFile("clvra-e.chm")) || !fs::exists(helpFile("clvra-h.chm"))) {
            GTEST_SKIP() << "the help files were not built (chmcmd from Debian's fp-utils)";
        }
        library.load();
    }

    static QTextBrowser* browser(HelpViewerWindow* window) {
        return window->findChild<QTextBrowser*>(QStringLiteral("HelpBrowser"));
    }
    // The toolbar's captions, "|" between them.
    static QString buttons(HelpViewerWindow* window) {
        QStringList captions;
        // Captions of every toolbar's actions, in the order of the toolbars and then their
        // actions.
        for (QToolBar* bar : window->findChildren<QToolBar*>()) {
            for (QAction* action : bar->actions()) {
                captions << action->text();
            }
        }
        return captions.join(QLatin1Char('|'));
    }
    static QTreeWidget* contents(HelpViewerWindow* window) {
        return window->findChild<QTreeWidget*>(QStringLiteral("tvContents"));
    }
};

TEST_F(HelpViewerTest, DisplayTopicOpensTheDefaultTopicWithContentsAndPicture) {
    library.htmlHelp(helpFile("clvra-e.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    HelpViewerWindow* window = library.window(helpFile("clvra-e.chm"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Calvora Help"));
    EXPECT_TRUE(browser(window)->toPlainText().contains(QStringLiteral("Welcome to Calvora")));
    // The default topic is shown under the "chm:" scheme, and later links are resolved against
    // that source.
    EXPECT_EQ(browser(window)->source().toString(), QStringLiteral("chm:/index.html"));
    // A relative image name resolves against the page, so the picture must have come from the
    // archive.
    const QVariant picture = browser(window)->document()->resource(
        QTextDocument::ImageResource, QUrl(QStringLiteral("images/emblem.png")));
    EXPECT_TRUE(picture.isValid());
    ASSERT_EQ(contents(window)->topLevelItemCount(), 7);
    // The file's style sheet reaches the page: headings are in the product's blue.
    const QTextCursor heading =
        browser(window)->document()->find(QStringLiteral("Welcome to Calvora"));
    ASSERT_FALSE(heading.isNull());
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor(0x1f, 0x4f, 0x86));
    // The screenshot is only saved for viewing and is not compared with anything.
    window->grab().save(QStringLiteral(SCREENSHOT_DIR "/help_viewer_en.png"));

    // Asked again, the same window comes back.
    library.htmlHelp(helpFile("clvra-e.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    EXPECT_EQ(library.window(helpFile("clvra-e.chm")), window);
}

TEST_F(HelpViewerTest, ContentsAndLinksMoveBetweenPagesAndOutsideLinksGoToTheShell) {
    library.htmlHelp(helpFile("clvra-e.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    HelpViewerWindow* window = library.window(helpFile("clvra-e.chm"));
    ASSERT_NE(window, nullptr);
    QTreeWidget* tree = contents(window);
    // Item 6 is the seventh contents entry, the troubleshooting page in kTopics order.
    QTreeWidgetItem* troubleshooting = tree->topLevelItem(6);
    // Emitting the signal runs the window's slot at once, without any mouse event.
    emit tree->itemClicked(troubleshooting, 0);
    EXPECT_TRUE(browser(window)->toPlainText().contains(QStringLiteral("Drive In Use")));

    // The link is resolved against the current "chm:" source, so the report page is read from the
    // same archive.
    emit browser(window)->anchorClicked(
        browser(window)->source().resolved(QUrl(QStringLiteral("report.html"))));
    EXPECT_TRUE(browser(window)->toPlainText().contains(QStringLiteral("USB DISK REPORT")));
    // Going back must return to the troubleshooting page, which shows that contents clicks enter
    // the browser's history.
    browser(window)->backward();
    EXPECT_TRUE(browser(window)->toPlainText().contains(QStringLiteral("Drive In Use")));

    // A web address is handed to the shell once and is not shown in the browser.
    emit browser(window)->anchorClicked(QUrl(QStringLiteral("https://www.calvora.example/")));
    EXPECT_EQ(shell.opened, std::vector<std::string>{"https://www.calvora.example/"});
}

TEST_F(HelpViewerTest, TheHungarianFileShowsItsAccentedTexts) {
    // Captions are set before the first display, so this window is built with them.
    library.setTexts([] {
        return HelpViewerTexts{QStringLiteral("< Vissza"), QString::fromUtf8("Előre >"),
                               QString::fromUtf8("Kezdőlap")};
    });
    library.htmlHelp(helpFile("clvra-h.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    HelpViewerWindow* window = library.window(helpFile("clvra-h.chm"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Calvora súgó"));
    EXPECT_EQ(contents(window)->topLevelItem(0)->text(0), QString::fromUtf8("Üdvözli a Calvora"));
    EXPECT_TRUE(
        browser(window)->toPlainText().contains(QString::fromUtf8("A formázás a meghajtó")));
    EXPECT_EQ(buttons(window), QString::fromUtf8("< Vissza|Előre >|Kezdőlap"));
    // Opens the seventh contents entry before the screenshot, so the saved picture shows that
    // page.
    emit contents(window)->itemClicked(contents(window)->topLevelItem(6), 0);
    window->grab().save(QStringLiteral(SCREENSHOT_DIR "/help_viewer_hu.png"));
}

// The buttons' captions are asked at each showing: the language may have changed meanwhile.
TEST_F(HelpViewerTest, TheButtonsSpeakTheProgramsLanguageAsItIsWhenShown) {
    library.htmlHelp(helpFile("clvra-e.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    HelpViewerWindow* window = library.window(helpFile("clvra-e.chm"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(buttons(window), QStringLiteral("< Back|Forward >|Home"));
    library.setTexts([] {
        return HelpViewerTexts{QStringLiteral("< Vissza"), QString::fromUtf8("Előre >"),
                               QString::fromUtf8("Kezdőlap")};
    });
    library.htmlHelp(helpFile("clvra-e.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    // The same window gets new captions when it is shown again.
    EXPECT_EQ(buttons(window), QString::fromUtf8("< Vissza|Előre >|Kezdőlap"));
}

TEST_F(HelpViewerTest, NothingOpensWithoutTheLibraryForOtherCommandsOrForFilesThatAreNotHelp) {
    const fs::path notHelp = fs::path(SCREENSHOT_DIR) / "not-help.chm";
    fs::create_directories(notHelp.parent_path());
    // A text file with the help extension, which the library must refuse to show.
    FILE* out = std::fopen(notHelp.c_str(), "w");
    std::fputs("not compiled help", out);
    std::fclose(out);

    library.htmlHelp(notHelp.string(), platform::HelpLibrary::kDisplayTopic, 0);
    EXPECT_EQ(library.window(notHelp.string()), nullptr);
    // A command other than kDisplayTopic opens no window, even for a valid file.
    library.htmlHelp(helpFile("clvra-e.chm"), 1, 0);
    EXPECT_EQ(library.window(helpFile("clvra-e.chm")), nullptr);
    // After unload, even a valid display request opens nothing.
    library.unload();
    library.htmlHelp(helpFile("clvra-e.chm"), platform::HelpLibrary::kDisplayTopic, 0);
    EXPECT_EQ(library.window(helpFile("clvra-e.chm")), nullptr);
}

TEST_F(HelpViewerTest, TheProgramsRelativeNameFindsTheFileFromItsFolder) {
    const fs::path before = fs::current_path();
    // Moves into the parent of HELP_DIR so that "./help/..." names the built file; the old folder
    // is restored at the end.
    fs::current_path(fs::path(HELP_DIR).parent_path());
    // The Windows-style relative name, with backslashes, must still find the file.
    library.htmlHelp(".\\help\\clvra-e.chm", platform::HelpLibrary::kDisplayTopic, 0);
    EXPECT_NE(library.window("./help/clvra-e.chm"), nullptr);
    // The relative and absolute names give one window, so windows are kept per file, not per
    // spelling.
    EXPECT_EQ(library.window("./help/clvra-e.chm"), library.window(helpFile("clvra-e.chm")));
    fs::current_path(before);
}

}  // namespace
}  // namespace calvora::services::help_viewer
