// The format workflow from the click on "Format Disk" to the report, on the fake platform.
#include <filesystem>
#include <fstream>

#include "workflow_fixture.h"

namespace calvora::app::testing {
namespace {

using platform::fake::CallbackStep;

// The engine writes the drive block a second time after the library has returned.
bool inClosingBlock(const RecordingView& view) {
    // Counts report lines that equal the drive block header exactly. The result is true only when
    // there are exactly two, which is the moment the engine has written the block again after the
    // library returned. A third copy would make it false again.
    return std::count(view.report.begin(), view.report.end(), u"<<   Drive   >>") == 2;
}

// The line ends of the day log, so a test can compare it with the report buffer.
std::string joinedWithCrLf(const std::vector<std::string>& lines) {
    // Every line gets "\r\n", the last one too, so {"a", "b"} gives "a\r\nb\r\n" and an empty
    // vector gives an empty string. This matches a day log file written line by line.
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\r\n";
    }
    return text;
}

// Runs the click once for an OK answer and once for a refusal, on the same fixture. The answer
// only decides the auto-update flag. The earlier log, report and memo must survive either way.
TEST_F(WorkflowTest, WithoutADriveItBeepsWarnsAndTouchesNothing) {
    for (bool answeredOk : {true, false}) {
        SCOPED_TRACE(answeredOk);
        // Seeds earlier content so that the checks below can prove the click neither clears nor
        // writes any log when no drive is chosen.
        files.writeFile(dayLogPath(), "earlier run\r\n");
        view.report = {u"earlier line"};
        view.logMemo = u"earlier memo";
        // A drive index of -1 means no drive is selected in the list.
        view.driveIndex = -1;
        view.autoUpdate = false;
        view.answerOk = answeredOk;
        view.boxes.clear();

        workflow.doFrmtDskClick();

        EXPECT_EQ(view.boxes, std::vector<std::string>{"warning: USB device no connecting!"});
        EXPECT_EQ(view.autoUpdate, answeredOk);
        EXPECT_EQ(dayLog(), "earlier run\r\n");
        EXPECT_EQ(view.report, std::vector<std::u16string>{u"earlier line"});
        EXPECT_EQ(view.logMemo, u"earlier memo");
    }
    // The beep count is never reset inside the loop, so 2 means exactly one beep per click. Zero
    // rights queries shows the click ends before the administrator check.
    EXPECT_EQ(view.beeps, 2);
    EXPECT_EQ(rights.queries, 0);
}

// What a click that ends before the format leaves behind.
struct EarlyEnd {
    const char* name;
    std::u16string label;
    std::deque<bool> answers;
    std::vector<std::string> boxes;
    bool labelFocused;
    // Index 2 is FAT32, as the comment says. The cases below use 1 for FAT and 0 for NTFS, as
    // their expected messages and names show.
    int fileSystem = 2;  // FAT32
};

// Unlike the no-drive click, every case here expects the report, memo and day log to be empty
// afterwards. The logs are therefore cleared before the label is checked or the question is asked.
// No config is written and the library is never called.
TEST_F(WorkflowTest, AnEmptyLabelOrARefusalEndsTheClickWithTheLogsClearedAndNoConfig) {
    const std::string question =
        "question: All Data on the device will be lost !\r\nDo you want to proceed with this "
        "format? | Information";
    const std::vector<EarlyEnd> cases = {
        {"no label", u"", {}, {"information: Specify volume label to format a data medium!"}, true},
        {"blanks and tabs",
         u"  \t ",
         {},
         {"information: Specify volume label to format a data medium!"},
         true},
        {"refused", u"DATA", {false}, {question}, false},
        // A label the file system cannot hold is refused before the question.
        {"FAT32 and a star",
         u"A*B",
         {},
         {"information: A FAT32 volume label cannot hold the character \"*\"!"},
         true},
        {"FAT and a plus, the first forbidden character named",
         u"A+B?",
         {},
         {"information: A FAT volume label cannot hold the character \"+\"!"},
         true,
         1},
        {"a control character, named by its code",
         u"A\tB",
         {},
         {"information: A FAT32 volume label cannot hold the character \"U+0009\"!"},
         true},
        {"too long for FAT",
         u"ABCDEFGHIJKL",
         {},
         {"information: A FAT volume label holds at most 11 characters!"},
         true,
         1},
        {"NTFS takes the star, so the question comes", u"A*B", {false}, {question}, false, 0},
    };
    // The fixture is shared by all cases, so each iteration reseeds the earlier logs and resets
    // focus and boxes before clicking.
    for (const EarlyEnd& c : cases) {
        SCOPED_TRACE(c.name);
        files.writeFile(dayLogPath(), "earlier run\r\n");
        view.report = {u"earlier line"};
        view.logMemo = u"earlier memo";
        view.volumeLabel = c.label;
        view.fileSystem = c.fileSystem;
        view.questionAnswers = c.answers;
        // Starting with focus off the label lets a true result prove that the click itself moved
        // focus there, which happens for each label refusal but not for a refused question.
        view.labelFocused = false;
        view.boxes.clear();

        workflow.doFrmtDskClick();

        EXPECT_EQ(view.boxes, c.boxes);
        EXPECT_EQ(view.labelFocused, c.labelFocused);
        // The day log seeded above is expected to be gone after the click.
        EXPECT_EQ(dayLog(), "<missing>");
        EXPECT_TRUE(view.report.empty());
        EXPECT_TRUE(view.logMemo.empty());
        EXPECT_TRUE(profile.writes.empty());
        EXPECT_TRUE(library.formatExCalls.empty());
        // The controls stay as they were and no page is shown, because the run never starts.
        EXPECT_TRUE(view.formatDiskEnabled);
        EXPECT_TRUE(view.navigationEnabled);
        EXPECT_TRUE(view.recommendationsFlashing);
        EXPECT_EQ(view.pagesShown, std::vector<int>{});
    }
}

// A whole run through the default fake library, from the click to the conclusion page. It also
// checks the snapshot of the controls taken while the run was busy.
TEST_F(WorkflowTest, ASuccessfulRunWritesTheReportTheConfigAndLeadsToTheConclusion) {
    clock.date = "12/11/2026";  // also shows the day log's name is safe with "/"
    // The blanks and lower case check two things: the engine gets "DATA", trimmed and upper-cased,
    // while config.ini keeps " data " exactly as typed.
    view.volumeLabel = u" data ";
    view.progressText = u"Format Disk Failed ...";  // left from an earlier run
    struct Running {
        bool formatDisk, abort, navigation, flashing, recommendations;
        std::u16string progressText;
    };
    std::optional<Running> whileRunning;
    // Takes only the first pending-events call, which is the state just after the run has locked
    // the controls. Later calls would show the state further into the run.
    view.onPendingEvents = [&] {
        if (!whileRunning) {
            whileRunning = Running{view.formatDiskEnabled,      view.abortEnabled,
                                   view.navigationEnabled,      view.recommendationsFlashing,
                                   view.recommendationsEnabled, view.progressText};
        }
    };

    workflow.doFrmtDskClick();

    ASSERT_TRUE(whileRunning);
    EXPECT_FALSE(whileRunning->formatDisk);
    EXPECT_TRUE(whileRunning->abort);
    EXPECT_FALSE(whileRunning->navigation);
    EXPECT_FALSE(whileRunning->flashing);
    EXPECT_FALSE(whileRunning->recommendations);
    // Two blanks are the cleared progress text. The failure text left from the earlier run must
    // already be gone when the run starts.
    EXPECT_EQ(whileRunning->progressText, u"  ");

    // The engine's arguments: the trimmed label, FAT32, quick, a hard-disk medium.
    ASSERT_EQ(library.formatExCalls.size(), 1u);
    EXPECT_EQ(library.formatExCalls[0].root, u"E:\\");
    EXPECT_EQ(library.formatExCalls[0].fileSystemName, u"FAT32");
    EXPECT_EQ(library.formatExCalls[0].label, u"DATA");
    EXPECT_EQ(library.formatExCalls[0].mediaFlag, platform::kMediaHardDisk);

    // config.ini in the order of the run, the label untrimmed.
    const std::string file = config.configFile();
    // Each entry reads as file|section|key=value. LastApply comes first, then the drive letter,
    // the label as typed and the time of the run.
    EXPECT_EQ(profile.writes,
              (std::vector<std::string>{file + "|LastApply|LA=12/11/2026 14:03:22",
                                        file + "|USB Format Disk|Disk=E",
                                        file + "|USB Format Disk|DiskName= data ",
                                        file + "|USB Format Disk|DateTime=12/11/2026 14:03:22"}));

    // The report: the engine's lines, in the buffer and in the day log.
    const std::vector<std::string> report = view.reportText();
    ASSERT_GE(report.size(), 12u);
    EXPECT_EQ(report[3], "Date: 12/11/2026");
    EXPECT_NE(std::find(report.begin(), report.end(), "Writing FAT"), report.end());
    EXPECT_NE(std::find(report.begin(), report.end(), "14:03:22: Finished : OK  "), report.end());
    EXPECT_EQ(dayLogPath(), location.base + "log/12-11-2026log");
    // The day log must equal the report buffer line for line, with CRLF endings.
    EXPECT_EQ(dayLog(), joinedWithCrLf(report));

    // Waiting on the Finish page.
    EXPECT_EQ(view.page, kPageFinish);
    EXPECT_TRUE(view.formatDiskEnabled);
    EXPECT_FALSE(view.abortEnabled);
    EXPECT_FALSE(view.navigationEnabled);
    EXPECT_FALSE(view.recommendationsFlashing);
    EXPECT_FALSE(view.conclusionVisible);
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_EQ(view.percentText, u"0%");
    EXPECT_EQ(view.progressText, u"  ");
    // Both waiting animations run and are visible on the Finish page, even the Aborting one, until
    // the next timer tick.
    for (WaitingAnimation animation : {WaitingAnimation::Finish, WaitingAnimation::Aborting}) {
        EXPECT_TRUE(view.animationRunning[animation]);
        EXPECT_TRUE(view.animationVisible[animation]);
    }
    EXPECT_NE(std::find(view.percentsShown.begin(), view.percentsShown.end(), 50),
              view.percentsShown.end());

    // Concluding at the next tick, then the report.
    workflow.Timer1Timer();
    EXPECT_TRUE(view.conclusionVisible);
    EXPECT_FALSE(view.abortConclusionVisible);
    EXPECT_FALSE(view.animationVisible[WaitingAnimation::Finish]);
    EXPECT_FALSE(view.animationRunning[WaitingAnimation::Aborting]);

    // A non-zero position is planted so the reset to 0 by the conclusion click can be seen.
    view.progressPosition = 70;
    workflow.btnConclusionClick();
    EXPECT_EQ(view.page, kPageFormatInfo);
    EXPECT_EQ(narrow(view.logMemo), joinedWithCrLf(report));
    EXPECT_EQ(view.progressPosition, 0);
    EXPECT_TRUE(view.navigationEnabled);
    // Only the proceed question was shown. No warning or error box appeared during the whole run.
    EXPECT_TRUE(view.boxes.size() == 1u);  // only the question
}

TEST_F(WorkflowTest, TheTimerSetsItsIntervalByLanguageAndShowsThePagesButton) {
    struct Tick {
        int language;
        int page;
        int interval;
        bool conclusion;
        bool abortConclusion;
    };
    // Language 0 and 1 each set their own interval. Any other value, including -1, leaves the
    // planted 12345 untouched. The conclusion button appears only on the Finish page and the abort
    // conclusion only on the Aborting page.
    const Tick ticks[] = {
        {0, kPageFinish, kTimerIntervalEnglish, true, false},
        {1, kPageAborting, kTimerIntervalFirstLanguage, false, true},
        {2, kPageFormatter, 12345, false, false},
        {-1, kPageHome, 12345, false, false},
    };
    for (const Tick& tick : ticks) {
        SCOPED_TRACE(tick.language);
        view.language = tick.language;
        view.page = tick.page;
        view.interval = 12345;
        view.conclusionVisible = view.abortConclusionVisible = false;
        // The maps are emptied so that the at() calls below throw unless the tick writes an entry
        // for both animations on every page.
        view.animationVisible.clear();
        view.animationRunning.clear();
        workflow.Timer1Timer();
        EXPECT_EQ(view.interval, tick.interval);
        EXPECT_EQ(view.conclusionVisible, tick.conclusion);
        EXPECT_EQ(view.abortConclusionVisible, tick.abortConclusion);
        // Both animations stop whatever page is on show.
        for (WaitingAnimation animation : {WaitingAnimation::Finish, WaitingAnimation::Aborting}) {
            EXPECT_FALSE(view.animationRunning.at(animation));
            EXPECT_FALSE(view.animationVisible.at(animation));
        }
    }
}

TEST_F(WorkflowTest, AFailedFormatShowsTheFailureTextUntilTheNextRunStarts) {
    // A failure at 10 % must leave the failure text in the progress label and still reach the
    // Finish page, with the day log written.
    library.script = {CallbackStep::progress(10), CallbackStep::finished(false)};
    workflow.doFrmtDskClick();
    EXPECT_EQ(view.progressText, u"Format Disk Failed ...");
    EXPECT_EQ(view.page, kPageFinish);
    EXPECT_EQ(dayLog(), joinedWithCrLf(view.reportText()));

    library.script = {CallbackStep::finished(true)};
    std::u16string textWhileRunning;
    // The handler overwrites on each call, so the value kept is the one seen at the last
    // pending-events call of the second run.
    view.onPendingEvents = [&] { textWhileRunning = view.progressText; };
    workflow.doFrmtDskClick();
    // The failure text from the first run is cleared at the start of the next run and is not
    // brought back by its success.
    EXPECT_EQ(textWhileRunning, u"  ");
    EXPECT_EQ(view.progressText, u"  ");
}

TEST_F(WorkflowTest, AbortConfirmedDuringProgressStopsTheLibraryAndShowsTheAbortingPage) {
    library.script = {CallbackStep::progress(10), CallbackStep::progress(50),
                      CallbackStep::progress(90), CallbackStep::finished(true)};
    // Starting visible lets the test show that the aborting path hides the abort conclusion until
    // the timer tick.
    view.abortConclusionVisible = true;
    view.onPendingEvents = [&] {
        // The AbortRequested() guard makes the abort click happen once, at 10 %. It is asked and
        // confirmed while the library is still inside its callback.
        if (view.progressPosition == 10 && !workflow.AbortRequested()) {
            workflow.doAbortClick();
        }
    };
    workflow.doFrmtDskClick();

    EXPECT_TRUE(library.stoppedByCallback);
    // Fewer steps than the four scripted show that the callback stopped the library before the
    // finished step.
    EXPECT_LT(library.stepsPlayed, library.script.size());
    EXPECT_EQ(view.page, kPageAborting);
    EXPECT_FALSE(view.abortConclusionVisible);
    EXPECT_EQ(view.boxes.back(), "question: Are you sure, you want to abort? | Information");
    EXPECT_EQ(dayLog(), joinedWithCrLf(view.reportText()));

    workflow.Timer1Timer();
    EXPECT_TRUE(view.abortConclusionVisible);
    EXPECT_FALSE(view.conclusionVisible);
}

// The first answer proceeds with the format and the second declines the abort.
TEST_F(WorkflowTest, AbortAnsweredNoLetsTheFormatFinish) {
    view.questionAnswers = {true, false};  // proceed, then do not abort
    view.onPendingEvents = [&] {
        // The box count of 1 limits the abort click to a single time. After the abort question is
        // shown the count is 2, so later events at 50 % do nothing.
        if (view.progressPosition == 50 && view.boxes.size() == 1) {
            workflow.doAbortClick();
        }
    };
    workflow.doFrmtDskClick();
    EXPECT_EQ(view.boxes.size(), 2u);
    EXPECT_FALSE(library.stoppedByCallback);
    EXPECT_EQ(view.page, kPageFinish);
}

// Here the abort comes while the engine writes its closing drive block. The library has already
// returned, so nothing stops it through the callback, yet the run still ends on the Aborting page.
TEST_F(WorkflowTest, AbortConfirmedAfterTheLibraryReturnedStillShowsTheAbortingPage) {
    bool abortedInClosingBlock = false;
    view.onPendingEvents = [&] {
        if (inClosingBlock(view) && !workflow.AbortRequested()) {
            abortedInClosingBlock = true;
            workflow.doAbortClick();
        }
    };
    workflow.doFrmtDskClick();
    ASSERT_TRUE(abortedInClosingBlock);
    EXPECT_FALSE(library.stoppedByCallback);
    EXPECT_EQ(view.page, kPageAborting);
}

// With the drive marked in use, the engine refuses before calling the library. The run still ends
// like a failed format, with a report and a day log, and the controls are unlocked.
TEST_F(WorkflowTest, ADriveInUseEndsAsAFailedFormatWithTheEnginesMessage) {
    volumes.drives['E'].inUse = true;
    workflow.doFrmtDskClick();
    EXPECT_TRUE(library.formatExCalls.empty());
    const std::vector<std::string> report = view.reportText();
    ASSERT_FALSE(report.empty());
    // rfind with position 0 can match only at the start, so this checks that the last report line
    // begins with the file system label.
    EXPECT_EQ(report.back().rfind("File System  : ", 0), 0u) << report.back();
    EXPECT_EQ(view.page, kPageFinish);
    // The engine's message, without the blanks that align it in the report.
    EXPECT_EQ(narrow(view.progressText), "Drive In Use : E:\\");
    EXPECT_EQ(dayLog(), joinedWithCrLf(report));
    EXPECT_TRUE(view.formatDiskEnabled);
    EXPECT_FALSE(view.abortEnabled);
    EXPECT_FALSE(workflow.running());
}

// Letters A and B, in either case, get the floppy media flag and every other letter gets the
// hard-disk flag. The lower-case 'b' is given to the view as is, while the drive is added under
// 'B'.
TEST_F(WorkflowTest, DrivesAAndBAreFormattedAsFloppies) {
    const std::pair<char, std::uint32_t> cases[] = {{'A', platform::kMediaFloppy},
                                                    {'b', platform::kMediaFloppy},
                                                    {'C', platform::kMediaHardDisk},
                                                    {'Z', platform::kMediaHardDisk}};
    for (const auto& [letter, flag] : cases) {
        SCOPED_TRACE(letter);
        addDrive(static_cast<char>(std::toupper(letter)));
        library.formatExCalls.clear();
        view.letter = letter;
        workflow.doFrmtDskClick();
        ASSERT_EQ(library.formatExCalls.size(), 1u);
        EXPECT_EQ(library.formatExCalls[0].mediaFlag, flag);
    }
}

// Each swap runs while the proceed question is open. A different serial, size or device, or a
// removed drive, must produce the warning as the second box. Then nothing is opened, formatted or
// written to the config.
TEST_F(WorkflowTest, AnotherMediumAfterTheQuestionIsWarnedAboutAndNothingIsTouched) {
    const platform::DriveIdentity original = drives.drives['E'];
    struct Swap {
        const char* name;
        std::function<void()> change;
    };
    const Swap swaps[] = {
        {"other serial", [&] { drives.drives['E'].serial = "serial-other"; }},
        {"other size", [&] { drives.drives['E'].sizeBytes = 128 * kMiB; }},
        {"other device", [&] { drives.drives['E'].device = "/dev/sdc"; }},
        {"pulled out", [&] { drives.drives.erase('E'); }},
    };
    for (const Swap& swap : swaps) {
        SCOPED_TRACE(swap.name);
        // Restores the identity before each case, which also brings the drive back after the
        // "pulled out" case erased it.
        drives.drives['E'] = original;
        view.boxes.clear();
        view.whileQuestionOpen = [&](const std::u16string&) { swap.change(); };

        workflow.doFrmtDskClick();

        ASSERT_EQ(view.boxes.size(), 2u);
        EXPECT_EQ(view.boxes[1],
                  "warning: Another data medium is in the drive now!\r\nNothing has been "
                  "formatted.");
        EXPECT_TRUE(library.formatExCalls.empty());
        EXPECT_TRUE(volumes.openedDevices.empty());
        EXPECT_TRUE(profile.writes.empty());
        EXPECT_TRUE(view.formatDiskEnabled);
        EXPECT_TRUE(view.navigationEnabled);
        EXPECT_EQ(view.pagesShown, std::vector<int>{});
    }
}

// Compression must follow only a successful NTFS run (index 0) with the box ticked and no abort.
// Each other case varies exactly one of these conditions and expects no call.
TEST_F(WorkflowTest, CompressionFollowsOnlyASuccessfulNtfsFormatWithTheBoxTicked) {
    struct Case {
        const char* name;
        int fileSystem;
        bool ticked;
        bool succeeds;
        bool aborted;
        std::size_t compressionCalls;
    };
    const Case cases[] = {
        {"ntfs ticked", 0, true, true, false, 1},  {"ntfs not ticked", 0, false, true, false, 0},
        {"fat32 ticked", 2, true, true, false, 0}, {"failed", 0, true, false, false, 0},
        {"aborted", 0, true, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        library.compressionCalls.clear();
        library.script = {CallbackStep::progress(50), CallbackStep::finished(c.succeeds)};
        view.fileSystem = c.fileSystem;
        view.compression = c.ticked;
        view.onPendingEvents = [&] {
            // Aborting only in the closing block means the library has already returned success,
            // so the abort alone has to block the compression.
            if (c.aborted && inClosingBlock(view) && !workflow.AbortRequested()) {
                workflow.doAbortClick();
            }
        };
        workflow.doFrmtDskClick();
        EXPECT_EQ(library.compressionCalls.size(), c.compressionCalls);
        if (c.compressionCalls == 1) {
            EXPECT_EQ(library.compressionCalls[0].first, u"E:\\");
            // The compression call targets the formatted root with a non-zero second argument.
            EXPECT_NE(library.compressionCalls[0].second, 0u);
        }
    }
}

// The check for bad and fake capacity is chosen for each run, before the library formats; with
// Quick Format the library's probe is the check.
TEST_F(WorkflowTest, TheCapacityCheckGoesWithEveryFormatWithTheBoxTicked) {
    struct Case {
        const char* name;
        bool quick;
        bool ticked;
        bool checks;
    };
    const Case cases[] = {
        {"full, ticked", false, true, true},
        {"full, not ticked", false, false, false},
        {"quick, ticked", true, true, true},
        {"quick, not ticked", true, false, false},
        // The choice of the run before does not stay.
        {"full, not ticked after a ticked one", false, false, false},
    };
    std::vector<bool> checkedAtFormat;
    // Records the capacity-check flag as it stands when the library formats. Each run must push
    // exactly one value, and it must equal the box.
    library.onFormatted = [&](const platform::FormatExArguments&) {
        checkedAtFormat.push_back(capacityCheck.check);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        checkedAtFormat.clear();
        library.script = {CallbackStep::progress(50), CallbackStep::finished(true)};
        view.quickFormat = c.quick;
        view.capacityCheck = c.ticked;
        workflow.doFrmtDskClick();
        EXPECT_EQ(checkedAtFormat, std::vector<bool>{c.checks});
    }
}

// Without administrator rights, an OK answer to the warning terminates the program. A refusal lets
// the click go on to a normal format.
TEST_F(WorkflowTest, WithoutAdministratorRightsOkEndsTheProgramAndClosingGoesOn) {
    rights.administrator = false;
    workflow.doFrmtDskClick();
    EXPECT_TRUE(view.terminated);
    EXPECT_EQ(view.boxes, std::vector<std::string>{
                              "warning: Administrator rights needed to use this program!"});
    EXPECT_TRUE(library.formatExCalls.empty());

    // Resets the flag so that a false result shows the second click did not terminate.
    view.terminated = false;
    view.answerOk = false;
    workflow.doFrmtDskClick();
    EXPECT_FALSE(view.terminated);
    EXPECT_EQ(library.formatExCalls.size(), 1u);
}

// An error from the rights query is shown in an error box that starts with the query's name. The
// click then ends before anything is written to the config.
TEST_F(WorkflowTest, AFailingRightsTestShowsTheErrorAndEndsTheClick) {
    rights.systemError = true;
    workflow.doFrmtDskClick();
    ASSERT_EQ(view.boxes.size(), 1u);
    EXPECT_EQ(view.boxes[0].rfind("error: token query", 0), 0u) << view.boxes[0];
    EXPECT_TRUE(profile.writes.empty());
}

// A file system index of -1 is passed on, and the engine's refusal stops the library call. The
// Finish page still follows.
TEST_F(WorkflowTest, NoFileSystemChosenLetsTheEngineRefuseAndTheFinishPageFollows) {
    view.fileSystem = -1;
    workflow.doFrmtDskClick();
    EXPECT_TRUE(library.formatExCalls.empty());
    EXPECT_EQ(view.page, kPageFinish);
}

// Language 1 rewrites the day log after the run. The date 12/11/2026 becomes 2026.12.11., and the
// accented letters are expected as single bytes, not as UTF-8 pairs.
TEST_F(WorkflowTest, WithTheFirstLanguageFileTheDayLogIsRewrittenIntoHungarian) {
    view.language = 1;
    workflow.doFrmtDskClick();
    const std::string log = dayLog();
    EXPECT_NE(log.find("D\xE1tum 2026.12.11."), std::string::npos) << log;
    EXPECT_NE(log.find("Befejez\xE9s : OK "), std::string::npos) << log;
}

TEST_F(WorkflowTest, ADayLogThatCannotBeWrittenIsReportedAndTheConclusionStillUnlocks) {
    // A plain file named "log" takes the folder's place, so the day log cannot be created inside
    // it.
    std::filesystem::remove_all(temp.path() / "log");
    std::ofstream(temp.path() / "log") << "a file where the folder should be";
    workflow.doFrmtDskClick();
    ASSERT_EQ(view.boxes.size(), 2u);
    // The second box comes after the proceed question and names the full day log path.
    EXPECT_EQ(view.boxes[1], "error: Cannot create file \"" + dayLogPath() + "\".");

    workflow.Timer1Timer();
    workflow.btnConclusionClick();
    // Reading the log for the memo fails as well. The memo stays empty, but navigation is unlocked
    // anyway.
    EXPECT_EQ(view.boxes.back(), "error: Cannot open file \"" + dayLogPath() + "\".");
    EXPECT_TRUE(view.logMemo.empty());
    EXPECT_TRUE(view.navigationEnabled);
}

// A full format shows its speed and time left while it runs, in the progress label, and the
// failure text replaces it; a quick format shows none.
TEST_F(WorkflowTest, AFullFormatShowsSpeedAndTimeLeftAQuickOneNone) {
    // The estimate needs a previous progress step. Steps 10 and 20 give estimates, and the
    // finished step clears the label, which gives three entries.
    library.script = {CallbackStep::progress(0), CallbackStep::progress(10),
                      CallbackStep::progress(20), CallbackStep::finished(true)};
    view.fileSystem = 0;  // NTFS over FAT32: a full format whatever the box says
    workflow.doFrmtDskClick();
    // 10 % of 64 MiB a second; 80 % left is 8 s.
    EXPECT_EQ(view.estimates,
              (std::vector<std::u16string>{u"6.7 MB/s, less than a minute left",
                                           u"6.7 MB/s, less than a minute left", u""}));
    EXPECT_EQ(view.progressText, u"  ");

    view.estimates.clear();
    // FAT32 over the existing FAT32 with quick format on gives no estimate at all.
    view.fileSystem = 2;  // FAT32 over FAT32, quick
    workflow.doFrmtDskClick();
    EXPECT_TRUE(view.estimates.empty());

    // Minutes on a large stick; a failure text after the estimate.
    drives.drives['E'].sizeBytes = 64LL * 1000 * 1000 * 1000;
    view.quickFormat = false;
    library.script = {CallbackStep::progress(0), CallbackStep::progress(1),
                      CallbackStep::finished(false)};
    workflow.doFrmtDskClick();
    ASSERT_EQ(view.estimates.size(), 2u);
    EXPECT_EQ(view.estimates[0], u"640.0 MB/s, about 2 min left");  // 99 s
    // The empty estimate from the finished step lets the failure text take the progress label.
    EXPECT_EQ(view.estimates[1], u"");
    EXPECT_EQ(view.progressText, u"Format Disk Failed ...");
}

TEST_F(WorkflowTest, TheEndOfEveryRunIsAnnounced) {
    workflow.doFrmtDskClick();
    library.script = {CallbackStep::progress(10), CallbackStep::finished(false)};
    workflow.doFrmtDskClick();
    library.script = {CallbackStep::progress(10), CallbackStep::progress(20),
                      CallbackStep::finished(true)};
    // The abort handler fires at every pending event of the third run only, so only that run ends
    // aborted.
    view.onPendingEvents = [&] { workflow.doAbortClick(); };
    workflow.doFrmtDskClick();
    EXPECT_EQ(view.announcements,
              (std::vector<std::u16string>{u"Calvora: The format of drive E: is done.",
                                           u"Calvora: The format of drive E: has failed.",
                                           u"Calvora: The format of drive E: was aborted."}));
}

TEST_F(WorkflowTest, SafelyRemovePowersOffTheDriveJustFormattedAndSaysSo) {
    workflow.doFrmtDskClick();
    // Safely remove must use the drive the run formatted, E, not the current list selection.
    view.letter = 'F';  // the list moved on; the stick formatted is still E
    workflow.btnSafelyRemoveClick();
    // The second request is answered with a refusal and its reason, and that reason is quoted in
    // the box.
    powerOff.answer = {false, "/dev/loop3 is not a USB drive"};
    workflow.btnSafelyRemoveClick();
    EXPECT_EQ(powerOff.requests, (std::vector<char>{'E', 'E'}));
    ASSERT_GE(view.boxes.size(), 2u);
    EXPECT_EQ(view.boxes[view.boxes.size() - 2], "information: Drive E: can be removed now.");
    EXPECT_EQ(view.boxes.back(),
              "information: Drive E: cannot be powered off: /dev/loop3 is not a USB drive.");
}

// Each way a run ends, as its page says it: what became of the drive, the failure and its reason
// in the failure colour, and "Safely remove" only for a drive the run left formatted.
TEST_F(WorkflowTest, ThePageAtTheEndSaysWhatBecameOfTheDriveAndWhy) {
    // Each case sets a library script, whether the drive is in use, and whether to abort at 10 %.
    // It then states what the drive holds afterwards, the page, the notice, the failure colour,
    // the progress text and whether "Safely remove" is offered.
    struct Case {
        const char* name;
        std::vector<CallbackStep> script;
        bool inUse;
        bool abortAtFirstProgress;
        bool fileSystemLeft;  // what the drive holds after the run
        int page;
        std::u16string notice;
        bool failure;
        std::u16string progress;
        bool safelyRemove;
    };
    const Case cases[] = {
        {"done",
         {CallbackStep::progress(50), CallbackStep::finished(true)},
         false,
         false,
         true,
         kPageFinish,
         u"The format of drive E: is done.",
         false,
         u"  ",
         true},
        {"refused with a reason",
         {CallbackStep::output("E: is in use by another program: nothing was written."),
          CallbackStep::finished(false)},
         false,
         false,
         true,
         kPageFinish,
         u"The format of drive E: has failed.\r\nFormat Disk Failed ... E: is in use by another "
         u"program: nothing was written.",
         true,
         u"Format Disk Failed ... E: is in use by another program: nothing was written.",
         false},
        {"failed without a word",
         {CallbackStep::finished(false)},
         false,
         false,
         true,
         kPageFinish,
         u"The format of drive E: has failed.\r\nFormat Disk Failed ...",
         true,
         u"Format Disk Failed ...",
         false},
        {"the engine's refusal",
         {},
         true,
         false,
         true,
         kPageFinish,
         u"The format of drive E: has failed.\r\nDrive In Use : E:\\",
         true,
         u"Drive In Use : E:\\",
         false},
        {"stopped, the drive usable",
         {CallbackStep::progress(10), CallbackStep::progress(20), CallbackStep::finished(true)},
         false,
         true,
         true,
         kPageAborting,
         u"The format of drive E: was aborted.\r\nDrive E: holds a usable FAT32 file system.",
         false,
         u"Drive E: holds a usable FAT32 file system.",
         false},
        {"stopped, nothing usable left",
         {CallbackStep::progress(10), CallbackStep::progress(20), CallbackStep::finished(true)},
         false,
         true,
         false,
         kPageAborting,
         u"The format of drive E: was aborted.\r\nFormat Disk Failed ...",
         true,
         u"Format Disk Failed ...",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        volumes.drives['E'].inUse = c.inUse;
        library.script = c.script;
        bool noticeWhileRunning = true;
        // The notice must stay empty at every pending event. It is filled only once the run has
        // ended.
        view.onPendingEvents = [&] {
            noticeWhileRunning = noticeWhileRunning && view.runEndNotice.empty();
            if (c.abortAtFirstProgress && view.progressPosition == 10 &&
                !workflow.AbortRequested()) {
                workflow.doAbortClick();
                if (!c.fileSystemLeft) {
                    // Dropping the volume information makes the drive show no readable file system
                    // after the abort.
                    volumes.drives['E'].information.reset();
                }
            }
        };
        // Starts with the opposite of the expected value, so the run itself must set the offer.
        view.safelyRemoveOffered = !c.safelyRemove;
        workflow.doFrmtDskClick();
        EXPECT_TRUE(noticeWhileRunning) << "the waiting notice stays until the run has ended";
        EXPECT_EQ(view.page, c.page);
        EXPECT_EQ(narrow(view.runEndNotice), narrow(c.notice));
        EXPECT_EQ(view.runEndFailure, c.failure);
        EXPECT_EQ(narrow(view.progressText), narrow(c.progress));
        // One failure flag drives both the notice colour and the progress colour.
        EXPECT_EQ(view.progressFailure, c.failure);
        EXPECT_EQ(view.safelyRemoveOffered, c.safelyRemove);
        // Restores a FAT32 volume after every case, undoing the reset done by the "nothing usable
        // left" case.
        volumes.drives['E'].information = platform::VolumeInformation{u"OLDNAME", u"FAT32"};
    }
}

// The check for bad and fake capacity goes over the stick three times in the run's 0 to 100 %
// (its pattern written and read back, then the zeros): the speed shown is of the bytes moved,
// as the report's passes measure it, not a third of it.
TEST_F(WorkflowTest, WithTheCapacityCheckTheSpeedCountsEveryPass) {
    // A full format of 1,000,000,000 bytes with one step a second would show 100.0 MB/s at 10 %
    // without the check. With the check's three passes it would show 300.0 MB/s.
    drives.drives['E'].sizeBytes = 1'000'000'000;
    view.quickFormat = false;
    const auto firstSpeed = [&](bool check) {
        view.capacityCheck = check;
        view.estimates.clear();
        library.script = {CallbackStep::progress(0), CallbackStep::progress(10),
                          CallbackStep::progress(20), CallbackStep::progress(30),
                          CallbackStep::finished(true)};
        workflow.doFrmtDskClick();
        EXPECT_FALSE(view.estimates.empty());
        // An empty list returns 0.0 instead of calling stod, which throws std::invalid_argument on
        // an empty string. stod reads only the leading number of "x MB/s".
        return view.estimates.empty() ? 0.0 : std::stod(narrow(view.estimates.front()));
    };
    const double without = firstSpeed(false);
    // The run reads the box each time, so the check flag follows the box of the last run.
    EXPECT_TRUE(capacityCheck.check == false);
    const double with = firstSpeed(true);
    EXPECT_TRUE(capacityCheck.check);
    // The tolerance of 0.2 allows for the rounding to one decimal in the shown speed.
    EXPECT_NEAR(with, 3 * without, 0.2);
}

}  // namespace
}  // namespace calvora::app::testing
