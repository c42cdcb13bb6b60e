/*
 * Drives UpdateOffer through scripted fakes that stand between it and the network and the windows.
 * A scripted web update component answers version queries from a queue and records its URL,
 * queries and runs. A recording dialog fake logs each box as a tagged string and returns a preset
 * answer. The fixture rebuilds the offer on every call of offer(), so one test can try several
 * system languages and installers against the same fakes. The cases cover the start-up offers, the
 * update icon's check, calls made while a query waits, packaged copies and the language box at
 * start.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "platform/fake/fake_network.h"
#include "platform/fake/fake_settings_services.h"
#include "platform/linux/language_locale_env.h"
#include "settings/language_manager.h"
#include "update/UpdateOffer.h"
#include "update/language_manager_texts.h"

namespace calvora::services::update {
namespace {

// Answers queries from a script (false once it runs out) and records everything.
class ScriptedWebUpdate final : public WebUpdateComponent {
public:
    // Answers are taken from the front, one per query. An empty queue answers false, which is the
    // path where nothing new is found.
    std::deque<bool> answers;
    // Whether the server gave a valid answer to every query.
    bool reachable = true;
    std::vector<std::string> urls;
    // Counts every query, including those made after the script has run out.
    int queries = 0;
    // One entry per updateRun call, holding its toProgramFolder argument.
    std::vector<bool> runs;
    // Runs inside the next query, as the window's events do while the server is asked.
    std::function<void()> duringQuery;

    void setURL(const std::string& url) override { urls.push_back(url); }
    bool queryNewVersion(bool toProgramFolder) override {
        EXPECT_FALSE(toProgramFolder);
        ++queries;
        if (duringQuery) {
            // The callback is cleared before it runs, so a query made from inside it does not run
            // it a second time.
            const auto run = std::exchange(duringQuery, nullptr);
            run();
        }
        if (answers.empty()) {
            return false;
        }
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    bool lastQueryAnswered() const override { return reachable; }
    // A constant version, which the expected dialog texts below contain.
    std::string newVersionText() const override { return "2.3.0.0"; }
    void updateRun(bool toProgramFolder) override { runs.push_back(toProgramFolder); }
};

class RecordingDialogs final : public UpdateDialogs {
public:
    // No unless a test sets it. The icon test keeps No, so none of its questions leads to a run.
    Answer answer = Answer::No;
    std::vector<std::u16string> shown;  // "question|caption|text", "warning|text", ...
    int broughtToFront = 0;

    Answer askQuestion(const std::u16string& caption, const std::u16string& text) override {
        shown.push_back(u"question|" + caption + u"|" + text);
        return answer;
    }
    void showWarning(const std::u16string& text) override { shown.push_back(u"warning|" + text); }
    void showInformation(const std::u16string& text) override {
        shown.push_back(u"information|" + text);
    }
    void bringMainWindowToFront() override { ++broughtToFront; }
};

const std::u16string kEnglishQuestion =
    u"question|Update Are Available ...|A new version 2.3.0.0 is available!\r\n"
    u"Do you want to install the update ( recommended ) ?";
const std::u16string kHungarianQuestion =
    u"question|Frissítés elérhető ...|A program új verziója 2.3.0.0 elérhető!\r\n"
    u"Frissíti a programot ( ajánlott ) ?";
const std::u16string kNoConnection =
    u"warning|The program updater could connect to the updater server.\r\n"
    u"Please check Internet connection and repeat attempt!";
const std::u16string kNoNewVersion = u"information|No new version available!";
const std::u16string kServerNotReached =
    u"warning|The check for a new version could not reach the update server.\r\n"
    u"Please try again later!";

class UpdateOfferTest : public ::testing::Test {
protected:
    // Each call rebuilds the system language object from m_system, so a defaultLangId set here
    // takes effect. It also destroys the previous offer, so a reference returned by an earlier
    // call must not be used afterwards. A null texts means the fixture's own language-manager
    // texts.
    UpdateOffer& offer(std::uint16_t systemLangId = 1033,
                       UpdateInstaller installer = UpdateInstaller::ThisProgram,
                       ConstantTexts* texts = nullptr) {
        m_system.defaultLangId = systemLangId;
        m_osLang.emplace(m_system);
        // Tests reset the fakes by assigning to these members, not by replacing the members, so
        // every offer built here is handed the same objects.
        m_offer.emplace(UpdateOffer::Parts{m_webUpdate, m_dialogs, m_connection, *m_osLang,
                                           m_decoding, texts ? *texts : m_texts, installer},
                        "http://127.0.0.1:1/update/clvra/clvra_update.inf");
        return *m_offer;
    }

    ScriptedWebUpdate m_webUpdate;
    RecordingDialogs m_dialogs;
    platform::fake::FakeInternetConnection m_connection;
    platform::fake::FakeSystemLanguage m_system;
    // The real Windows-1250 decoding, as the windows get it.
    platform::linux_os::LocaleSystemLanguage m_decoding;
    platform::fake::FakeFolderTree m_tree;
    // Members are initialised in declaration order. m_manager is built from m_tree and m_system,
    // which come before it, and m_texts likewise comes after m_manager.
    settings::LanguageManager m_manager{m_tree, m_system};
    LanguageManagerTexts m_texts{m_manager};
    // Optional because it can only be built in offer(), after the test has set the system
    // language.
    std::optional<settings::Tdorvoslang> m_osLang;
    std::optional<UpdateOffer> m_offer;
};

TEST_F(UpdateOfferTest, TheOffersAskInTheirLanguageAndActOnTheAnswer) {
    const struct {
        void (UpdateOffer::*run)();
        UpdateDialogs::Answer answer;
        std::u16string question;
        std::size_t runs;
        int broughtToFront;
    } cases[] = {
        {&UpdateOffer::OfferUpdateEnglish, UpdateDialogs::Answer::Yes, kEnglishQuestion, 1, 0},
        {&UpdateOffer::OfferUpdateEnglish, UpdateDialogs::Answer::No, kEnglishQuestion, 0, 1},
        {&UpdateOffer::OfferUpdateEnglish, UpdateDialogs::Answer::Other, kEnglishQuestion, 0, 0},
        {&UpdateOffer::OfferUpdateHungarian, UpdateDialogs::Answer::Yes, kHungarianQuestion, 1, 0},
        {&UpdateOffer::OfferUpdateHungarian, UpdateDialogs::Answer::No, kHungarianQuestion, 0, 1},
    };
    for (const auto& c : cases) {
        // Fresh fakes for each case. The single scripted answer true makes the one query find a
        // new version.
        m_webUpdate = ScriptedWebUpdate();
        m_webUpdate.answers = {true};
        m_dialogs = RecordingDialogs();
        m_dialogs.answer = c.answer;
        (offer().*c.run)();

        EXPECT_EQ(m_webUpdate.urls,
                  std::vector<std::string>{"http://127.0.0.1:1/update/clvra/clvra_update.inf"});
        EXPECT_EQ(m_dialogs.shown, std::vector<std::u16string>{c.question});
        EXPECT_EQ(m_webUpdate.runs.size(), c.runs);
        if (c.runs == 1) {
            // The run moves into the program folder first.
            EXPECT_TRUE(m_webUpdate.runs[0]);
        }
        // Only No brings the main window forward. Other leads to neither a run nor the window
        // coming forward.
        EXPECT_EQ(m_dialogs.broughtToFront, c.broughtToFront);
    }
}

TEST_F(UpdateOfferTest, WithoutANewVersionTheOffersShowNothing) {
    offer().OfferUpdateEnglish();
    offer().OfferUpdateHungarian();
    // With no scripted answers, each offer makes its one query, gets false and shows nothing.
    EXPECT_EQ(m_webUpdate.queries, 2);
    EXPECT_TRUE(m_dialogs.shown.empty());
    EXPECT_TRUE(m_webUpdate.runs.empty());
}

TEST_F(UpdateOfferTest, TheIconChecksInTheSystemsLanguageAfterTheConnectionTest) {
    // reachable and checked default to true, so only the offline and unreachable cases spell them
    // out.
    const struct {
        const char* what;
        bool online;
        std::uint16_t systemLangId;
        std::deque<bool> answers;
        std::vector<std::u16string> shown;
        int queries;
        bool reachable = true;
        bool checked = true;
    } cases[] = {
        {"offline", false, 1033, {true}, {kNoConnection}, 0, true, false},
        // A way out, but no valid answer from the server: not reported as "no new version".
        {"English, server not reached", true, 1033, {}, {kServerNotReached}, 1, false},
        {"Hungarian, server not reached", true, 1038, {}, {kServerNotReached}, 1, false},
        {"Hungarian, nothing new", true, 1038, {}, {kNoNewVersion}, 2},
        {"Hungarian, new version", true, 1038, {true, true, true}, {kHungarianQuestion}, 3},
        {"English, nothing new", true, 1033, {}, {kNoNewVersion}, 2},
        {"English, new version", true, 1033, {true, true, true}, {kEnglishQuestion}, 3},
        // The server changed between the queries: both boxes, as the steps run in order.
        {"English, new on the second query",
         true,
         1033,
         {false, true, true},
         {kNoNewVersion, kEnglishQuestion},
         3},
        {"English (United Kingdom)", true, 2057, {true, true, true}, {}, 0},
        {"German", true, 1031, {true, true, true}, {}, 0},
        {"German, offline", false, 1031, {}, {kNoConnection}, 0, true, false},
    };
    // As the cases show: offline stops before any query and returns false. An unanswered first
    // query ends with the server warning. Otherwise, nothing new takes two queries and a new
    // version takes three before the question. Other system languages (2057 and 1031 here) make no
    // query and show nothing, yet still return true.
    for (const auto& c : cases) {
        m_webUpdate = ScriptedWebUpdate();
        m_webUpdate.answers = c.answers;
        m_dialogs = RecordingDialogs();
        m_webUpdate.reachable = c.reachable;
        m_connection.online = c.online;
        EXPECT_EQ(offer(c.systemLangId).updateimgClick(), c.checked) << c.what;

        EXPECT_EQ(m_dialogs.shown, c.shown) << c.what;
        EXPECT_EQ(m_webUpdate.queries, c.queries) << c.what;
        // The dialog answer stays No, so no case ever runs the update.
        EXPECT_TRUE(m_webUpdate.runs.empty()) << c.what;
    }
}

TEST_F(UpdateOfferTest, AClickOrOfferWhileACheckWaitsForTheServerIsDropped) {
    UpdateOffer& update = offer(1033);
    bool clickChecked = true;
    // Runs in the middle of the English offer's only query, as events handled while the server is
    // being asked would.
    m_webUpdate.duringQuery = [&] {
        clickChecked = update.updateimgClick();
        update.OfferUpdateHungarian();
    };
    update.OfferUpdateEnglish();

    EXPECT_FALSE(clickChecked);  // the window leaves its items as they are
    // Only the English offer's own query was made, because the nested click and the nested
    // Hungarian offer returned at once. The queue was empty, so that query found nothing and no
    // box appeared.
    EXPECT_EQ(m_webUpdate.queries, 1);
    EXPECT_TRUE(m_dialogs.shown.empty());
    // Once the check has ended, the next one runs.
    EXPECT_TRUE(update.updateimgClick());
    // The queue is still empty, so this click follows the nothing-new path and adds its two
    // queries to the earlier one.
    EXPECT_EQ(m_webUpdate.queries, 3);
}

const std::u16string kUsePackageManager =
    u"information|A new version 2.3.0.0 is available!\r\n"
    u"Please install it with your system's package manager.";

// A packaged copy's files belong to the package manager: every way to a new version ends at the
// notice, and nothing is downloaded or installed.
TEST_F(UpdateOfferTest, APackagedCopyOnlyTellsToUseThePackageManager) {
    const struct {
        const char* what;
        std::function<void(UpdateOffer&)> run;
        std::deque<bool> answers;
        std::vector<std::u16string> shown;
    } cases[] = {
        {"start, English",
         [](UpdateOffer& u) { u.OfferUpdateEnglish(); },
         {true},
         {kUsePackageManager}},
        {"start, Hungarian",
         [](UpdateOffer& u) { u.OfferUpdateHungarian(); },
         {true},
         {kUsePackageManager}},
        {"start, nothing new", [](UpdateOffer& u) { u.OfferUpdateEnglish(); }, {}, {}},
        {"icon, new version",
         [](UpdateOffer& u) { u.updateimgClick(); },
         {true, true, true},
         {kUsePackageManager}},
        {"icon, nothing new", [](UpdateOffer& u) { u.updateimgClick(); }, {}, {kNoNewVersion}},
    };
    // As with an installed copy, the start offers stay silent when there is no new version, while
    // the icon still reports that none is available.
    for (const auto& c : cases) {
        m_webUpdate = ScriptedWebUpdate();
        m_webUpdate.answers = c.answers;
        m_dialogs = RecordingDialogs();
        // Yes would start a run after any question, so the empty runs list below shows that no
        // question led into a run.
        m_dialogs.answer = UpdateDialogs::Answer::Yes;
        c.run(offer(1033, UpdateInstaller::PackageManager));

        EXPECT_EQ(m_dialogs.shown, c.shown) << c.what;
        EXPECT_TRUE(m_webUpdate.runs.empty()) << c.what;
        EXPECT_EQ(m_dialogs.broughtToFront, 0) << c.what;
    }
}

TEST_F(UpdateOfferTest, ThePackageManagerNoticeComesFromTheLanguageFile) {
    // The language file is read from the source tree this variable names; the test stops if it is
    // not set.
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    std::ifstream file(std::string(source) + "/resources/languages/magyar.lng", std::ios::binary);
    // The real file's bytes are placed in the fake folder tree, where the manager's scan finds
    // them.
    m_tree.files["/languages/magyar.lng"] = {std::istreambuf_iterator<char>(file), {}};
    // Decoded as the windows decode Windows-1250.
    settings::LanguageManager hungarian{m_tree, m_decoding};
    ASSERT_EQ(hungarian.scanForLangFiles("/languages/", "*.lng"), 1);
    hungarian.setCurrentLanguageId(settings::kLangHungarian);
    LanguageManagerTexts texts{hungarian};
    m_webUpdate.answers = {true};

    offer(1038, UpdateInstaller::PackageManager, &texts).OfferUpdateHungarian();

    // The parentheses around the version and the Hungarian wording come from the language file,
    // not from the English notice defined earlier.
    EXPECT_EQ(m_dialogs.shown,
              std::vector<std::u16string>{u"information|A program új verziója (2.3.0.0) elérhető!"
                                          u"\r\nKérem, telepítse a rendszer csomagkezelőjével!"});
}

// Records which UpdateService entry point offerUpdateAtStart calls, so the dispatch is tested
// without any UpdateOffer.
class RecordingUpdateService final : public UpdateService {
public:
    std::vector<std::string> calls;
    void OfferUpdateEnglish() override { calls.push_back("English"); }
    void OfferUpdateHungarian() override { calls.push_back("Hungarian"); }
    bool updateimgClick() override {
        calls.push_back("click");
        return true;
    }
};

TEST(UpdateAtStart, TheLanguageBoxIndexChoosesTheOffer) {
    const struct {
        int index;
        std::vector<std::string> calls;
    } cases[] = {{0, {"English"}}, {1, {"Hungarian"}}, {2, {}}, {-1, {}}};
    for (const auto& c : cases) {
        RecordingUpdateService service;
        offerUpdateAtStart(service, c.index);
        EXPECT_EQ(service.calls, c.calls) << c.index;
    }
}

TEST(UpdateAddress, IsTheControlFileOnTheUpdateServer) {
    // Pins the address from which the control file is fetched.
    EXPECT_EQ(updateDescriptionUrl(),
              "https://update.calvora.example/update/clvra/clvra_update.inf");
}

}  // namespace
}  // namespace calvora::services::update
