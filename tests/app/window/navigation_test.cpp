/*
 * Tests of the main window's navigation bar and what hangs on it, all built on the MainWindowTest
 * fixture: each test calls start() to build the window, then clicks items or calls handlers
 * directly and checks the page on show, which items are bold, the flashing label, and what the
 * fake services, dialogs and profile recorded. One table-driven test gives every item a
 * NavigationRow of expected effects. Other tests check that each caption has a translation entry,
 * which items depend on the system language, the exit and close paths, and that a second start
 * restores a minimized window.
 */
#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <set>

#include "controls/dorvflashinglabel.h"
#include "main_window_fixture.h"
#include "settings/translatable_lists.h"
#include "settings/widgets/TDKLanguageController.h"
#include "window/group_bar.h"
#include "window/single_instance.h"

namespace calvora::window::testing {
namespace {

using Nav = TfrmMain::NavItem;

// Seven items; License is not among them, so the bold checks never look at it (it starts hidden).
constexpr Nav kAllItems[] = {Nav::Start, Nav::Donate, Nav::Formatting, Nav::Settings,
                             Nav::Help,  Nav::About,  Nav::Exit};

// Unchanged means the click must leave the flashing label exactly as the test set it beforehand.
enum class Flash { On, Off, Unchanged };

// Expected effects of clicking one item.
struct NavigationRow {
    Nav item;
    int page;  // -1: the page stays
    // Items expected to end non-bold; every other item of kAllItems must keep the bold set just
    // before the click.
    std::vector<Nav> normal;
    Flash flash;
};

class NavigationTest : public MainWindowTest {};

// The Help page's lines read as the program has always written them; only the Settings line
// leaves out a setting the program does not have (a user name).
TEST_F(NavigationTest, TheHelpPageDescribesEachGroupInItsOwnWords) {
    start();
    // Object name of each label paired with the exact text it must show.
    const std::pair<const char*, const char*> lines[] = {
        {"lblhome", "Home"},
        {"dorvlabel1", "Information about the program."},
        {"dorvlabel2", "Actions"},
        {"dorvlabel3", "He selected format of  usb data medium according to settings."},
        {"dorvlabel4", "Settings"},
        {"dorvlabel5", "Language and other facilities."},
        {"Label11", "Help"},
        {"Label12", "Supporting the program development.\nInformation about the  program."},
        {"Label13", "Exit"},
        {"Label14", "Close application."},
    };
    // ASSERT_NE ends the test at the first label not found, naming it in the message.
    for (const auto& [name, text] : lines) {
        const QObject* label = window->findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        // A label with a Caption property is read through it; for any other object the property is
        // invalid and Qt's text property is read instead.
        const QVariant caption = label->property("Caption");
        EXPECT_EQ((caption.isValid() ? caption : label->property("text")).toString(),
                  QString::fromLatin1(text))
            << name;
    }
}

TEST_F(NavigationTest, EveryItemDoesTheStepsOfItsRowAndNothingElse) {
    // Rows differ in what they leave alone: Formatting and Donate do not list About, so About
    // keeps its bold through those clicks.
    const NavigationRow rows[] = {
        {Nav::Start,
         TfrmMain::TabSheet1,
         {Nav::Formatting, Nav::Settings, Nav::Donate, Nav::Help, Nav::About},
         Flash::On},
        {Nav::Formatting,
         TfrmMain::TabSheet2,
         {Nav::Start, Nav::Settings, Nav::Donate, Nav::Help},
         Flash::On},
        {Nav::Settings,
         TfrmMain::TabSheet6,
         {Nav::Start, Nav::Formatting, Nav::Donate, Nav::Help, Nav::About},
         Flash::Off},
        {Nav::Donate,
         TfrmMain::TabSheet8,
         {Nav::Start, Nav::Formatting, Nav::Settings, Nav::Help},
         Flash::On},
        {Nav::Help,
         TfrmMain::TabSheet11,
         {Nav::Start, Nav::Formatting, Nav::Settings, Nav::Donate, Nav::About},
         Flash::On},
        {Nav::About,
         TfrmMain::TabSheet7,
         {Nav::Start, Nav::Formatting, Nav::Settings, Nav::Donate, Nav::Help},
         Flash::On},
        // Answered No: the Exit item is drawn normal again as well.
        {Nav::Exit,
         -1,
         {Nav::Start, Nav::Formatting, Nav::Settings, Nav::Donate, Nav::Help, Nav::About,
          Nav::Exit},
         Flash::Unchanged},
    };
    start();
    auto* flashing = child<controls::Tdorvflashinglabel>("lblrecflshng");
    for (const NavigationRow& row : rows) {
        // Each failure message names the item of the row being run.
        SCOPED_TRACE(window->navItem(row.item)->objectName().toStdString());
        // Every item bold first, so that a style the row does not touch shows as kept; the
        // flashing label opposite to what the row sets.
        for (Nav item : kAllItems) {
            // The previous row's click changed the styles, so all items are set bold again before
            // each row.
            window->navItem(item)->setBold(true);
        }
        // For Flash::On the label starts off; for Off and Unchanged it starts on, so a row that
        // must change it has something to change.
        const bool flashBefore = row.flash != Flash::On;
        flashing->setFlashing(flashBefore);
        flashing->setEnabled(flashBefore);
        const int pageBefore = window->activePage();
        // Queued so that the Exit row's question is answered No and the window stays.
        dialogs.answers = {false};

        clickNav(row.item);

        // For the Exit row page is -1, so the page must be whatever was on show before the click.
        EXPECT_EQ(window->activePage(), row.page < 0 ? pageBefore : row.page);
        for (Nav item : kAllItems) {
            // An item is expected normal only if the row lists it.
            const bool normal =
                std::find(row.normal.begin(), row.normal.end(), item) != row.normal.end();
            // Checked against the bold set at the start of the row: listed items must now be
            // non-bold, all others still bold.
            EXPECT_EQ(window->navItem(item)->bold(), !normal)
                << window->navItem(item)->objectName().toStdString();
        }
        // Worked case, Exit row: Unchanged gives flashBefore, which was true, so the label must
        // still flash and be enabled.
        const bool flashAfter =
            row.flash == Flash::Unchanged ? flashBefore : row.flash == Flash::On;
        EXPECT_EQ(flashing->Flashing(), flashAfter);
        EXPECT_EQ(flashing->isEnabled(), flashAfter);
    }
}

// A second start finds the window minimized: it comes back, not only raised behind the task bar.
TEST_F(NavigationTest, ASecondStartRestoresAMinimizedWindow) {
    // Minimizing first makes the restore observable: the window state must lose WindowMinimized,
    // not only become visible.
    start();
    window->showMinimized();
    ASSERT_TRUE(window->windowState() & Qt::WindowMinimized);
    bringToFront(*window);
    EXPECT_FALSE(window->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(window->isVisible());
}

// About is clicked before Formatting so that Formatting's click, which does not reset About,
// leaves both bold.
TEST_F(NavigationTest, StartsOnHomeWithStartBoldAndAboutThenFormattingLeavesBothBold) {
    start();
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet1);
    EXPECT_TRUE(window->navItem(Nav::Start)->bold());
    EXPECT_FALSE(window->navItem(Nav::License)->isVisible());

    clickNav(Nav::About);
    clickNav(Nav::Formatting);
    EXPECT_TRUE(window->navItem(Nav::About)->bold());
    EXPECT_TRUE(window->navItem(Nav::Formatting)->bold());
    EXPECT_FALSE(window->navItem(Nav::Start)->bold());
}

TEST_F(NavigationTest, TheUpdateIconSetsTheItemsNormalOnlyAfterACheck) {
    // The test runs twice, once with a connection and once without, each on a freshly started
    // window.
    for (const bool connected : {true, false}) {
        SCOPED_TRACE(connected ? "connected" : "no connection");
        start();
        // Set after start(), so only the click sees the chosen connection state.
        services.connected = connected;
        services.calls.clear();

        window->updateimgClick();

        // The click reaches the services exactly once, whether or not there is a connection.
        EXPECT_EQ(services.calls, std::vector<std::string>{"updateimgClick"});
        // Without a connection the click ended at the warning; the page on show stays marked.
        EXPECT_EQ(window->navItem(Nav::Start)->bold(), !connected);
        // Destroying the window lets the next pass's start() build a new one.
        window.reset();
    }
}

TEST_F(NavigationTest, FormattingHidesTheConclusionAndClosesTheRecommendation) {
    start();
    auto* conclusion = child<QPushButton>("btnConclusion");
    // Shown first, so the click's hiding of it is observable.
    conclusion->setVisible(true);
    services.calls.clear();
    clickNav(Nav::Formatting);
    EXPECT_TRUE(conclusion->isHidden());
    // The only service call the Formatting click makes is closing the recommendation.
    EXPECT_EQ(services.calls, std::vector<std::string>{"closeRecommendation"});
}

TEST_F(NavigationTest, TheDirectButtonAndTheDonateItemFollowTheSystemLanguage) {
    struct Case {
        std::uint16_t langId;
        bool shown;
    };
    // The first two language ids show both controls; 1038 hides them.
    for (const Case& c : {Case{1033, true}, Case{1031, true}, Case{1038, false}}) {
        SCOPED_TRACE(c.langId);
        // Set before start(), since the window reads the system language while starting.
        systemLanguage.defaultLangId = c.langId;
        start();
        EXPECT_EQ(window->navItem(Nav::Donate)->isVisible(), c.shown);
        // Called directly; btndirect must then follow the same flag as the Donate item.
        window->RzGroup4Items0Click();
        EXPECT_EQ(child<QPushButton>("btndirect")->isVisible(), c.shown);
        window.reset();
    }
}

TEST_F(NavigationTest, ExitAnsweredYesSavesOnceAndClosesWithoutTheCloseSteps) {
    start();
    profile.writes.clear();
    // Yes to the exit question.
    dialogs.answers = {true};
    clickNav(Nav::Exit);
    // Exactly one dialog appears, and it carries this question text.
    ASSERT_EQ(dialogs.shown.size(), 1u);
    EXPECT_EQ(dialogs.shown[0],
              "question: Calvora: Are you sure, you want to close the application?");
    EXPECT_FALSE(window->isVisible());
    // SaveSettings: the language and the four LastChoice keys, written once.
    EXPECT_EQ(profile.writes.size(), 5u);
}

TEST_F(NavigationTest, ClosingByTheCloseBoxAsksNothingAndSavesTheSettings) {
    start();
    profile.writes.clear();
    // Closing without the Exit item must show no dialog but still save the settings.
    window->close();
    EXPECT_TRUE(dialogs.shown.empty());
    // The fixture's configuration holds the skin choice as "1" after saving.
    EXPECT_EQ(configValue("LastChoice", "Skin"), "1");
    EXPECT_EQ(profile.writes.size(), 5u);
}

// The trailing 0 in both calls is the language index passed on with the call.
TEST_F(NavigationTest, LinksAndTheHelpButtonGoToTheServicesWithTheLanguageIndex) {
    start();
    services.calls.clear();
    clickNav(Nav::Donate);
    click("btnWeb");
    clickNav(Nav::Help);
    click("bitbtnhelp");
    EXPECT_EQ(
        services.calls,
        (std::vector<std::string>{
            "openLink " + std::to_string(static_cast<int>(services::OutsideLink::btnWeb)) + " 0",
            "bitbtnhelpClick 0"}));
}

TEST_F(NavigationTest, TheLanguageControllerFindsEveryComponent) {
    start();
    // The controller reports names of components it could not find; joined, they form the failure
    // message.
    EXPECT_TRUE(window->languageController().missingComponents().isEmpty())
        << window->languageController().missingComponents().join(", ").toStdString();
}

TEST_F(NavigationTest, EveryCaptionOfTheWindowHasAnEntryInTheControllersList) {
    start();
    std::set<QString> listed;
    // Collects the object names that the main window's translation list covers.
    for (const settings::TranslatableEntry& entry : settings::frmMainTranslatables().entries) {
        // Built from the data pointer and size, so no terminating character is relied on.
        listed.insert(QString::fromLatin1(entry.objectName.data(),
                                          static_cast<qsizetype>(entry.objectName.size())));
    }
    // Not translated by any list: the version, the last use and the progress.
    const std::set<QString> fixed = {"lblver", "lblpanTopVer", "lbllatime", "lblprogress",
                                     "lblpercent"};
    QStringList untranslated;
    // Every widget under the window; only labels, buttons and group boxes yield text, the rest
    // give empty text and are skipped.
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        QString text;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
        } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
            text = box->title();
        }
        const QString name = widget->objectName();
        // Skipped: empty or whitespace text, unnamed widgets, names the list covers, the fixed
        // labels, and Qt's own internal widgets named with "qt_".
        if (text.trimmed().isEmpty() || name.isEmpty() || listed.count(name) || fixed.count(name) ||
            name.startsWith(QLatin1String("qt_"))) {
            continue;
        }
        // Name and text are both kept so a failure shows which caption lacks an entry.
        untranslated << name + " \"" + text + "\"";
    }
    EXPECT_TRUE(untranslated.isEmpty()) << untranslated.join(", ").toStdString();
}

TEST_F(NavigationTest, TheWindowsTextsHaveNoMisspelledNames) {
    start();
    // Each label's text is checked for this spelling, and the label is named on failure.
    for (QLabel* label : window->findChildren<QLabel*>()) {
        EXPECT_FALSE(label->text().contains(QLatin1String("NTSF")))
            << label->objectName().toStdString();
    }
}

}  // namespace
}  // namespace calvora::window::testing
