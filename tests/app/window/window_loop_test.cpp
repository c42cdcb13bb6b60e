// The whole main window on the real Linux platform, formatting a loop device. Root only.
#include <unistd.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "app/log_files.h"
#include "app/report_translation.h"
#include "drives/Tdorvdrivescombox.h"
#include "drives/drive_types.h"
#include "format_library_fixture.h"
#include "language_file_texts.h"
#include "loop_sticks.h"
#include "main_window_fixture.h"
#include "platform/linux/folder_tree_posix.h"
#include "platform/linux/linux_drive_shell.h"
#include "platform/linux/linux_log_location.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/profile_ini_file.h"
#include "platform/linux/special_folders_xdg.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/linux_drive_identity.h"
#include "storage/format/linux_format_library.h"
#include "temp_folder.h"
#include "window/linux_platform.h"

namespace calvora::window::testing {
namespace {

namespace fs = std::filesystem;
namespace lx = platform::linux_os;
using storage::testing::haveTool;
using storage::testing::probe;
using storage::testing::runCommand;

// Builds the main window from real Linux parts (drive table, format library, log location, code
// pages) and fakes (notifications, registries, restart, system language, program location), then
// formats a 64 MiB loop stick through it. The members below are built in declaration order, and
// several take earlier members by name, so that order has to be kept when a member is added or
// moved.
class WindowLoopTest : public calvora::testing::LoopStickTest<> {
protected:
    // The base is given the fixture's name and the command-line tools blkid, mkfs.fat and mount;
    // whether a test runs is decided there, and SetUp checks IsSkipped before touching any device.
    WindowLoopTest() : LoopStickTest("calvora-window-loop", {"blkid", "mkfs.fat", "mount"}) {}
    void SetUp() override {
        application();
        LoopStickTest::SetUp();
        // A skipped test attaches no loop device, so `loop` stays empty and the test bodies must
        // not be reached.
        if (IsSkipped()) {
            return;
        }
        // 64 * 1024 * 1024 = 67,108,864 bytes of image; the attach must come back as a /dev/loop
        // path, or every test after it would format something else.
        loop = sticks().attach(sticks().image("stick.img", 64 * 1024 * 1024));
        ASSERT_TRUE(loop.starts_with("/dev/loop")) << loop;
        // Set before any window exists, because createWindow hands `program` to the platform and
        // logLocation is built on this same member.
        program.path = temp.file("clvra");
    }
    void TearDown() override {
        // The window goes first, so it no longer uses the stick or the table when the unmount and
        // the base's teardown run.
        window.reset();
        // An empty mountPoint means nothing was mounted, and no umount is run.
        if (!mountPoint.empty()) {
            runCommand("umount " + mountPoint);
        }
        LoopStickTest::TearDown();
    }

    // The main window on the platform above.
    void createWindow() {
        // The braced values fill MainWindowPlatform in the order of its members, so a reordered or
        // added member there must be matched here; `identities` fills two places, and the inner
        // braces group the settings parts.
        MainWindowPlatform platform{table,          driveShell,
                                    notifications,  machineRegistry,
                                    binding,        clock,
                                    codePages,      {profile, folders, tree, userRegistry, restart},
                                    systemLanguage, program,
                                    rights,         identities,
                                    identities,     localFiles,
                                    logLocation,    byteFiles,
                                    fileOperations, std::chrono::milliseconds(0)};
        // The capacity check is set after construction and goes to the same library that formats,
        // so optCheckCapacity in the Hungarian test runs against the real device.
        platform.capacityCheck = &library;
        window = std::make_unique<TfrmMain>(platform,
                                            MainWindowParts{languages, services, dialogs, frmInfo});
    }
    // The window shown on its Formatter page; its drive list.
    drives::Tdorvdrivescombox* openFormatter() {
        // A new TfrmMain replaces any earlier one each call, and it is built with the language,
        // drive and log parts as they stand at this moment.
        createWindow();
        window->show();
        // Switches to the Formatter page before the drive list is looked up by its object name
        // "DriveBox".
        window->RzGroup2Items0Click();
        return window->findChild<drives::Tdorvdrivescombox*>("DriveBox");
    }

    // Being the first member, it is also destroyed last, so the QApplication outlives frmInfo and
    // the window.
    QApplication& app = application();  // before the windows below
    TempFolder temp;
    std::string loop;
    std::string mountPoint;
    // Relies on `temp` being declared above it; declared below, the folder would not yet exist
    // when its file name is taken.
    std::string configHome = temp.file("config");

    // One table is shared by the library, the drive shell and the identities; the tests attach the
    // loop device into it, and that is how the window comes to list the stick.
    storage::discovery::DriveTable table;
    lx::LinuxSystemInfo system;
    lx::LinuxClock clock;
    // Must come before `library`, which is built with its OEM code page; the same object converts
    // the expected day-log bytes in the first test.
    lx::LinuxCodePages codePages = lx::LinuxCodePages::forUserLocale();
    storage::format::LinuxFormatLibrary library{
        table, storage::format::LinuxFormatOptions::defaults(codePages.oemCodePage())};
    engine::FmifsBinding binding{library, system};
    lx::LinuxDriveShell driveShell{table};
    platform::fake::FakeDeviceNotifications notifications;
    platform::fake::FakeMachineRegistry machineRegistry;
    lx::LinuxProfile profile;
    // Only XDG_CONFIG_HOME and HOME are answered, both inside the temp folder; every other
    // variable reads as unset.
    lx::XdgSpecialFolders folders{[this](const std::string& name) -> std::optional<std::string> {
        if (name == "XDG_CONFIG_HOME") {
            return configHome;
        }
        if (name == "HOME") {
            return temp.path().string();
        }
        return std::nullopt;
    }};
    lx::PosixFolderTree tree;
    platform::fake::FakeUserRegistry userRegistry;
    platform::fake::FakeInstanceRestart restart;
    platform::fake::FakeSystemLanguage systemLanguage;
    platform::fake::FakeProgramLocation program;
    lx::LinuxAdministratorRights rights;
    // As the program wires it: nothing is mounted to reach a drive's files.
    storage::discovery::LinuxDriveIdentities identities{table};
    lx::LinuxLocalFiles localFiles;
    // Declared after `program` and `localFiles`, both of which it is built from.
    lx::LinuxLogLocation logLocation{program, localFiles};
    lx::LinuxByteFiles byteFiles;
    lx::LinuxFileOperations fileOperations;
    // Takes `tree` and `systemLanguage` by name, so a test that changes defaultLangId must do so
    // before openFormatter builds the window.
    settings::LanguageManager languages{tree, systemLanguage};
    RecordingServices services;
    ScriptedDialogs dialogs;
    TfrmInfo frmInfo;
    // Stays empty until openFormatter is called; TearDown resets it before the base's teardown
    // runs.
    std::unique_ptr<TfrmMain> window;
};

// The full path a user takes: pick the stick, FAT32, quick format, label "demo", click Format. The
// report must say OK, the day log must hold the same text byte for byte, and blkid must read the
// volume.
TEST_F(WindowLoopTest, TheWindowFormatsTheStickAsFat32DemoAndTheDayLogHoldsTheReport) {
    // The letter the table gives the loop device is the one the drive box is later set to.
    const storage::discovery::AttachResult attached = table.attach(loop);
    ASSERT_TRUE(attached.ok()) << attached.error;
    auto* driveBox = openFormatter();
    driveBox->UpdateDrives();
    driveBox->setDrive(QChar::fromLatin1(attached.letter));
    ASSERT_EQ(driveBox->Drive(), QChar::fromLatin1(attached.letter));
    // Index 2 is the FAT32 entry of the FileSystem box.
    window->findChild<QComboBox*>("FileSystem")->setCurrentIndex(2);
    window->findChild<QCheckBox*>("OptQuickFmt")->setChecked(true);
    QTest::keyClicks(window->findChild<QLineEdit*>("VolumeLabel"), "demo");
    QTest::mouseClick(window->findChild<QPushButton*>("doFrmtDsk"), Qt::LeftButton);

    // After a format the window shows TabSheet5, the page that holds frmInfo's log.
    EXPECT_EQ(window->activePage(), TfrmMain::TabSheet5);
    const QString report = frmInfo.Log()->toPlainText();
    EXPECT_TRUE(report.contains("Finished : OK")) << report.toStdString();
    const std::string dayLog = logLocation.logFolder() + app::dayLogName(clock.shortDate());
    std::ifstream saved(dayLog, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(saved)), {});
    std::string expected;
    // Every line gets CRLF, the last one included. For example, "A\nB\n" splits into "A", "B" and
    // "", which gives "A\r\nB\r\n\r\n".
    for (const QString& line : report.split('\n')) {
        expected += codePages.utf16ToAnsi(line.toStdU16String()) + "\r\n";
    }
    EXPECT_EQ(bytes, expected);
    const auto probed = probe(loop);
    // count() before at() makes a missing key compare as "" rather than throw. The label is typed
    // as "demo" and read back as "DEMO".
    EXPECT_EQ(probed.count("LABEL") ? probed.at("LABEL") : "", "DEMO");
    EXPECT_EQ(probed.count("VERSION") ? probed.at("VERSION") : "", "FAT32");

    // Closing leaves the stick the format left unmounted as it is: nothing is mounted (nor
    // the disk service started) to copy the logs onto it.
    table.refresh();
    // Called directly so the timer's work runs now, on the refreshed table, and not at some later
    // time.
    window->Timer1Timer();
    QTest::mouseClick(window->findChild<QPushButton*>("btnConclusion"), Qt::LeftButton);
    window->close();
    // The check mounts the stick privately in its own folder, since nothing else leaves it mounted
    // to look into.
    storage::format::PrivateMounter check({0, 0}, temp.file("check"));
    const std::optional<std::string> root = check.mount(loop);
    ASSERT_TRUE(root) << check.lastError();
    EXPECT_FALSE(fs::exists(*root + "/" + std::string(app::kDriveLogFolder)));
    EXPECT_FALSE(fs::exists(*root + "/$LOG$.DIR"));
}

// A run in Hungarian on a real stick: every line the format library writes into the saved
// report is rewritten from the language file (the lines of mkfs itself stay as the tool wrote
// them), so the library's texts and the file's constants cannot drift apart unnoticed.
TEST_F(WindowLoopTest, InHungarianTheSavedReportOfARealRunHasNoEnglishLineOfTheLibrary) {
    // Without CALVORA_SOURCE_DIR the file is looked for under "."; an empty result stops the test
    // at the next assertion.
    const char* source = std::getenv("CALVORA_SOURCE_DIR");
    std::ifstream in(
        std::string(source != nullptr ? source : ".") + "/resources/languages/magyar.lng",
        std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(file.empty()) << "CALVORA_SOURCE_DIR is not set";
    // Puts the language file in a languages folder inside the temp folder, the same folder SetUp
    // put program.path in.
    fs::create_directories(temp.path() / "languages");
    std::ofstream(temp.path() / "languages/magyar.lng", std::ios::binary) << file;
    systemLanguage.defaultLangId = 1038;
    const storage::discovery::AttachResult attached = table.attach(loop);
    ASSERT_TRUE(attached.ok()) << attached.error;
    auto* driveBox = openFormatter();
    ASSERT_EQ(languages.currentLanguageId(), 1038);
    driveBox->UpdateDrives();
    driveBox->setDrive(QChar::fromLatin1(attached.letter));
    window->findChild<QComboBox*>("FileSystem")->setCurrentIndex(2);
    // A full format with the capacity check on, so the library writes more of its own lines than a
    // quick format does.
    window->findChild<QCheckBox*>("OptQuickFmt")->setChecked(false);
    window->findChild<QCheckBox*>("optCheckCapacity")->setChecked(true);
    QTest::keyClicks(window->findChild<QLineEdit*>("VolumeLabel"), "demo");
    QTest::mouseClick(window->findChild<QPushButton*>("doFrmtDsk"), Qt::LeftButton);
    ASSERT_TRUE(frmInfo.Log()->toPlainText().contains("Finished : OK"))
        << frmInfo.Log()->toPlainText().toStdString();

    // The known texts are the constants of the language file plus the new text of each Hungarian
    // report pair. A line counts as known only if it is built from these.
    LanguageFileTexts texts;
    texts.learnFile(file, languages);
    for (const app::ReportPair& pair : app::hungarianReportPairs()) {
        texts.learnPart(QString::fromStdU16String(languages.decodeText(pair.newText)));
    }
    std::ifstream saved(logLocation.logFolder() + app::dayLogName(clock.shortDate()),
                        std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(saved)), {});
    // The saved bytes are decoded with the language's own code page, then split on the CRLF that
    // the log writer adds.
    const QString report = QString::fromStdU16String(languages.decodeText(bytes));
    int libraryLines = 0;
    for (const QString& line : report.split(QStringLiteral("\r\n"))) {
        // The report's heading is its name, as the rewrite has always left it; the pairs'
        // order rewrites "Volume Label" before "Volume Label  : none " is looked for, which
        // leaves that "none" as it has always been.
        if (line.trimmed() == QStringLiteral("USB DISK REPORT") || line.startsWith("mkfs.") ||
            line.endsWith(QStringLiteral(": none "))) {
            continue;
        }
        EXPECT_TRUE(texts.known(line)) << "the report holds \"" << line.toStdString() << "\"";
        // At least two lines must hold this text, so that the check above has actually seen lines
        // from the library and not passed on an empty or foreign report.
        libraryLines += line.contains(QString::fromUtf8("Tesztminta")) ? 1 : 0;
    }
    EXPECT_GE(libraryLines, 2) << report.toStdString();
}

// The program's own wiring: the drive roots the window copies its logs onto at closing never
// mount a volume, so a stick merely selected gets nothing and no password is asked.
TEST_F(WindowLoopTest, TheProgramReachesOnlyTheFilesOfDrivesAlreadyMounted) {
    // The stick gets a FAT32 volume straight from mkfs.fat, so there is a file system that could
    // be mounted.
    ASSERT_EQ(runCommand("mkfs.fat -F 32 " + sticks().ours(loop)).status, 0);
    // The real wiring, with a service folder that is never created.
    LinuxPlatform program(temp.file("no-service"));
    program.table.refresh();
    char letter = 0;
    // The last entry whose path matches wins; the letter stays 0 when the loop device is not
    // listed.
    for (const storage::VolumeDevice& drive : program.table.drives()) {
        letter = drive.path == loop ? drive.letter : letter;
    }
    ASSERT_NE(letter, 0) << loop << " is not listed";
    MainWindowPlatform wired = program.windowPlatform(std::chrono::milliseconds(0));
    // For an unmounted stick the root is empty, because reaching it would have meant mounting it.
    EXPECT_FALSE(wired.driveRoots.rootFolder(letter));
    wired.driveRoots.releaseRootFolders();
    // findmnt exits with 1 when it finds no mount of that source, so 1 shows that nothing mounted
    // the stick along the way.
    EXPECT_EQ(runCommand("findmnt --source " + loop).status, 1) << loop << " was mounted";
}

TEST_F(WindowLoopTest, TheStickIsListedAndNoFixedDiskOrCdDriveOfTheMachineIs) {
    const storage::discovery::AttachResult attached = table.attach(loop);
    ASSERT_TRUE(attached.ok()) << attached.error;
    auto* driveBox = openFormatter();
    // The box shows only the formattable drive types, compared as the byte form of that type set.
    EXPECT_EQ(driveBox->ViewDrivesType(), drives::kFormattableDrivesType.toByte());

    QString listed;
    // Each item's text is joined into one string, and every character of it is then checked as a
    // drive letter.
    for (int i = 0; i < driveBox->count(); ++i) {
        listed += driveBox->itemText(i);
    }
    EXPECT_TRUE(listed.contains(QChar::fromLatin1(attached.letter))) << listed.toStdString();
    // Other loop devices and mounts of the machine may be listed beside it; a fixed disk or a
    // CD drive never.
    for (const QChar letter : listed) {
        // Builds a root such as "F:\" for each listed character, the form the table's driveType
        // takes.
        const std::string root{letter.toLatin1(), ':', '\\'};
        const platform::DriveTypeCode type = table.driveType(root);
        EXPECT_TRUE(drives::kFormattableDrivesType.contains(static_cast<std::uint32_t>(type)))
            << root << " is listed with type " << static_cast<int>(type);
    }
    driveBox->setDrive(QChar::fromLatin1(attached.letter));
    EXPECT_EQ(driveBox->Drive(), QChar::fromLatin1(attached.letter));
    EXPECT_EQ(driveBox->currentText(), QString(QChar::fromLatin1(attached.letter)));
    // The screenshot goes into a folder fixed when the test is built, and the folder is created
    // first if it is missing.
    QDir().mkpath(QStringLiteral(CALVORA_SCREENSHOT_DIR));
    window->grab().save(QStringLiteral(CALVORA_SCREENSHOT_DIR "/loop-drive-listed.png"));
}

}  // namespace
}  // namespace calvora::window::testing
