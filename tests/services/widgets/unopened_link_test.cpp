// An address that nothing could open: the message with the address to copy, reached from a link
// through a shell that fails at once and through xdg-open giving up later.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>

#include "platform/fake/fake_help_services.h"
#include "platform/fake/fake_shell_open.h"
#include "services/links/reporting_shell_open.h"
#include "services/widgets/desktop_shell_open.h"
#include "services/widgets/qt_main_window_services.h"
#include "services/widgets/unopened_link_box.h"
#include "temp_folder.h"
#include "widgets_test_support.h"

namespace calvora::services::widgets {
namespace {

namespace fs = std::filesystem;
using namespace platform::fake;

// What the dialog showed, read while it is open; then it is closed with OK.
struct ShownDialog {
    // The message text as the dialog reports it.
    QString text;
    QString address;
    // What is selected in the address field when the dialog opens.
    QString selected;
    bool readOnly = false;
};

// Looks at the modal dialog the next event loop shows, saves its picture, and presses OK.
void answerNextDialog(std::optional<ShownDialog>& shown, const QString& screenshot) {
    // The zero-delay timer runs once the caller has entered the dialog's modal loop. shown is
    // captured by reference, so it must outlive the showing call; the screenshot name is captured
    // by value.
    QTimer::singleShot(0, [&shown, screenshot] {
        auto* dialog = qobject_cast<UnopenedLinkDialog*>(QApplication::activeModalWidget());
        // If no unopened-link dialog is up, shown stays empty, and the caller's ASSERT fails
        // instead of this lambda crashing.
        if (dialog == nullptr) {
            return;
        }
        auto* address = dialog->findChild<QLineEdit*>(QStringLiteral("address"));
        shown = ShownDialog{dialog->text(), dialog->address(), address->selectedText(),
                            address->isReadOnly()};
        testing::saveScreenshot(*dialog, screenshot);
        // Pressing OK ends the modal loop, so the call that showed the dialog returns.
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

TEST(UnopenedLinkBox, ShowsTheMessageInTheCurrentLanguageAndTheAddressSelected) {
    testing::Languages languages;
    const struct {
        std::uint16_t langId;
        QString text;
    } cases[] = {
        {settings::kLangEnglishUs,
         QStringLiteral("No web browser or mail program could open this address.\n"
                        "Copy it and open it yourself:")},
        {settings::kLangHungarian,
         QStringLiteral("Ezt a címet egyetlen webböngésző vagy levelezőprogram sem tudta "
                        "megnyitni.\nMásolja ki, és nyissa meg maga:")},
    };
    // A new box is built after each language switch, and the expected message follows that
    // language.
    for (const auto& c : cases) {
        languages.manager.setCurrentLanguageId(c.langId);
        UnopenedLinkBox box(languages.manager);
        std::optional<ShownDialog> shown;
        // The language id is part of the screenshot name, so each case saves its own picture.
        answerNextDialog(shown, QStringLiteral("unopened_link_%1").arg(c.langId));
        box.showUnopenedLink("mailto:donate@calvora.example?subject=T%C3%A1mogat%C3%A1s");

        ASSERT_TRUE(shown) << c.langId;
        EXPECT_EQ(shown->text, c.text);
        const QString address =
            QStringLiteral("mailto:donate@calvora.example?subject=T%C3%A1mogat%C3%A1s");
        EXPECT_EQ(shown->address, address);
        EXPECT_EQ(shown->selected, address);  // one Ctrl+C copies it
        EXPECT_TRUE(shown->readOnly);
    }
}

TEST(UnopenedLinkBox, ALinkTheShellCannotOpenShowsItsAddress) {
    testing::Languages languages;
    FakeShellOpen desktop;
    // With the inner shell failing, ReportingShellOpen passes the address to the notice set on it,
    // here the box.
    desktop.result = false;  // no browser, no mail program
    links::ReportingShellOpen shell(desktop);
    UnopenedLinkBox box(languages.manager);
    shell.setNotice(&box);
    FakeHelpLibrary library;
    help::HelpBinding binding{library};
    FakeProgramLocation location;
    FakeFilePresence files;
    // An update service that does nothing, because only the link path is under test.
    struct : UpdateService {
        void OfferUpdateEnglish() override {}
        void OfferUpdateHungarian() override {}
        bool updateimgClick() override { return false; }
    } update;
    // These ServiceParts get no information box.
    QtMainWindowServices services{
        ServiceParts{update, languages.manager, shell, binding, location, files},
        std::make_unique<TfrmSplash>(QStringLiteral("1.0.0.0"))};

    std::optional<ShownDialog> shown;
    answerNextDialog(shown, QStringLiteral("unopened_link_from_button"));
    // Index 0 leads to the English donation page, as the expected address shows.
    services.openLink(OutsideLink::btnWeb, 0);

    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->address, QStringLiteral("https://www.calvora.example/donate-e.html"));
}

// Sets PATH (and clears BROWSER) for the length of a test.
class PathOverride {
public:
    // Keeps the old PATH and BROWSER, when set, so the destructor can put them back.
    explicit PathOverride(const std::string& path) {
        if (const char* old = std::getenv("PATH")) {
            m_path = old;
        }
        if (const char* old = std::getenv("BROWSER")) {
            m_browser = old;
        }
        ::setenv("PATH", path.c_str(), 1);
        ::unsetenv("BROWSER");
    }
    // An unset PATH is restored as /usr/bin:/bin; BROWSER is set again only if it had a value
    // before.
    ~PathOverride() {
        ::setenv("PATH", m_path.value_or("/usr/bin:/bin").c_str(), 1);
        if (m_browser) {
            ::setenv("BROWSER", m_browser->c_str(), 1);
        }
    }

private:
    std::optional<std::string> m_path;
    std::optional<std::string> m_browser;
};

// open succeeds as soon as xdg-open starts; the script's exit code 3, after a short pause, reaches
// the late-failure callback afterwards, which the loop waits for.
TEST(DesktopShellOpen, XdgOpenGivingUpIsReportedOnceItEnds) {
    testing::application();
    TempFolder root;
    const fs::path bin = root.path() / "bin";
    fs::create_directories(bin);
    // xdg-open's answer when the desktop has no program for the address.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\nsleep 0.1\nexit 3\n";
    // Without the execute bit the script could not run as xdg-open.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    // The temporary bin comes first, so its script is found before any real xdg-open.
    PathOverride path{bin.string() + ":/usr/bin:/bin"};

    DesktopShellOpen shell;
    std::vector<std::string> late;
    shell.setLateFailure([&late](std::string_view target) { late.emplace_back(target); });
    // Returns true at once, before the script ends, so the failure can only be reported later.
    EXPECT_TRUE(shell.open("https://www.calvora.example/formatter-e.html"));
    // Events are processed for up to ten seconds, stopping as soon as the callback has recorded a
    // target.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (late.empty() && std::chrono::steady_clock::now() < deadline) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(late, std::vector<std::string>{"https://www.calvora.example/formatter-e.html"});
}

TEST(DesktopShellOpen, WithoutXdgOpenOrABrowserOpenFails) {
    testing::application();
    TempFolder root;
    fs::create_directories(root.path() / "empty");
    // PATH holds only an empty folder, so neither xdg-open nor a browser can be found.
    PathOverride path{(root.path() / "empty").string()};
    DesktopShellOpen shell;
    EXPECT_FALSE(shell.open("https://www.calvora.example/"));
    // A text that is not an address fails in the same way.
    EXPECT_FALSE(shell.open("not an address"));
}

}  // namespace
}  // namespace calvora::services::widgets
