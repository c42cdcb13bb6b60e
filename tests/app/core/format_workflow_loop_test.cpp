// The format workflow on a loop device with the real Linux platform, and the hidden attribute
// of the drive's log folder on the file systems that have one. Root only.
#include <fcntl.h>
#include <linux/msdos_fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/format_workflow.h"
#include "app/log_files.h"
#include "format_library_fixture.h"
#include "loop_sticks.h"
#include "platform/fake/fake_log_location.h"
#include "platform/fake/fake_process.h"
#include "platform/fake/fake_settings_services.h"
#include "platform/fake/fake_system.h"
#include "platform/linux/folder_tree_posix.h"
#include "platform/linux/linux_file_operations.h"
#include "platform/linux/linux_local_files.h"
#include "platform/linux/linux_log_location.h"
#include "platform/linux/linux_process.h"
#include "platform/linux/linux_system.h"
#include "platform/linux/profile_ini_file.h"
#include "platform/linux/special_folders_xdg.h"
#include "quiet_settings_view.h"
#include "recording_view.h"
#include "settings/config_store.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/linux_drive_identity.h"
#include "storage/format/private_mounts.h"
#include "temp_folder.h"

namespace calvora::app::testing {
namespace {

namespace fs = std::filesystem;
namespace lx = platform::linux_os;
using storage::testing::haveTool;
using storage::testing::probe;
using storage::testing::runCommand;

// A 64 MiB image on a loop device of the test's own, detached (and unmounted) at the end.
class LoopDeviceTest : public calvora::testing::LoopStickTest<> {
protected:
    LoopDeviceTest() : LoopStickTest("calvora-workflow-loop", {"blkid", "mkfs.fat", "mount"}) {}
    // When the base class skips, the fixture returns before image and loop are set, so neither is
    // used.
    void SetUp() override {
        LoopStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        // A 64 MiB image file, attached below as the test's own loop device.
        image = sticks().image("stick.img", 64 * 1024 * 1024);
        loop = sticks().attach(image);
        ASSERT_TRUE(loop.starts_with("/dev/loop")) << loop;
    }
    void TearDown() override {
        // FUSE mounts and then the kernel mount are undone while the loop device is still
        // attached, before the base class tears it down.
        if (fuseMounts) {
            fuseMounts->unmountAll();
        }
        if (!mountPoint.empty()) {
            runCommand("umount " + mountPoint);
        }
        LoopStickTest::TearDown();
    }
    // Mounts the loop device; its root folder with a trailing '/', or empty with the reason
    // in skipReason when neither this kernel nor a FUSE driver can mount that file system.
    std::string mount(const std::string& options = "") {
        mountPoint = temp.file("mnt");
        fs::create_directories(mountPoint);
        const auto mounted =
            runCommand("mount " + options + " " + sticks().ours(loop) + " " + mountPoint);
        if (mounted.status != 0) {
            // Only an unknown file system type is expected. Any other mount failure fails the test
            // through EXPECT_TRUE, and the FUSE try then runs all the same.
            const bool unknown =
                mounted.output.find("unknown filesystem type") != std::string::npos;
            EXPECT_TRUE(unknown) << mounted.output;
            mountPoint.clear();
            // The FUSE driver, as the program mounts a volume when the kernel has no driver.
            fuseMounts.emplace(storage::format::MountOwner{0, 0}, temp.file("fuse"));
            if (std::optional<std::string> folder = fuseMounts->mount(loop)) {
                // The trailing '/' lets callers append names directly, as in root + "$CLVRA$.DIR".
                return *folder + "/";
            }
            // An empty return with skipReason set lets the caller skip instead of fail.
            skipReason = "no driver mounts it: " + mounted.output + fuseMounts->lastError();
            return "";
        }
        return mountPoint + "/";
    }
    // Whether anything is mounted from the loop device.
    bool loopMounted() const {
        std::ifstream table("/proc/self/mountinfo");
        std::string line;
        // Each line is matched either by the device path or by its major:minor pair. Both are
        // padded with spaces so that "/dev/loop1" does not match "/dev/loop10", nor "8:1" match
        // "8:10".
        const std::string device = " " + loop + " ";
        const std::string number = [this] {
            struct stat status {};
            ::stat(loop.c_str(), &status);
            return " " + std::to_string(major(status.st_rdev)) + ":" +
                   std::to_string(minor(status.st_rdev)) + " ";
        }();
        while (std::getline(table, line)) {
            if (line.find(device) != std::string::npos || line.find(number) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

    TempFolder temp;
    std::string skipReason;
    std::string image;
    std::string loop;
    std::string mountPoint;
    std::optional<storage::format::PrivateMounter> fuseMounts;
};

// The FAT attribute byte of a file or folder.
std::optional<std::uint32_t> fatAttributes(const std::string& path) {
    // The file is opened only to run FAT_IOCTL_GET_ATTRIBUTES. A failed open and a failed ioctl
    // both give none, which HiddenFolderTest turns into a skip.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint32_t attributes = 0;
    const bool ok = fd >= 0 && ::ioctl(fd, FAT_IOCTL_GET_ATTRIBUTES, &attributes) == 0;
    if (fd >= 0) {
        ::close(fd);
    }
    return ok ? std::optional(attributes) : std::nullopt;
}

std::optional<std::uint32_t> ntfsAttributes(const std::string& path) {
    std::uint32_t attributes = 0;
    // Reads the attribute word from the system.ntfs_attrib extended attribute. Any read that is
    // not exactly four bytes, an error included, gives none.
    if (::getxattr(path.c_str(), "system.ntfs_attrib", &attributes, sizeof attributes) !=
        static_cast<ssize_t>(sizeof attributes)) {
        return std::nullopt;
    }
    return attributes;
}

// clvra's objects on the real Linux platform, with its files in the test's folder and a view
// that answers Yes.
struct RealProgram {
    // mounts uses owner {0, 0} and the "private" folder, which the close test later expects to be
    // empty. folders answers only XDG_CONFIG_HOME and HOME, so the configuration stays inside the
    // test's folder.
    explicit RealProgram(TempFolder& temp)
        : mounts({0, 0}, temp.file("private")),
          configHome(temp.file("config")),
          home(temp.path().string()),
          folders([this](const std::string& name) -> std::optional<std::string> {
              if (name == "XDG_CONFIG_HOME") {
                  return configHome;
              }
              if (name == "HOME") {
                  return home;
              }
              return std::nullopt;
          }) {
        // The program path sits in the test folder, which places the log folder at temp/log, as
        // the first test checks.
        program.path = temp.file("clvra");
        config.EnsureConfigFolder();
    }

    storage::format::PrivateMounter mounts;
    std::string configHome;
    std::string home;
    storage::discovery::DriveTable table;
    lx::LinuxCodePages codePages = lx::LinuxCodePages::forUserLocale();
    lx::LinuxClock clock;
    lx::LinuxSystemInfo system;
    // The options are built once, in place, with mounts pointed at the test's mounter, so volumes
    // the library mounts during a run land under the "private" folder.
    storage::format::LinuxFormatLibrary library{
        table, [this] {
            auto options = storage::format::LinuxFormatOptions::defaults(codePages.oemCodePage());
            options.mounts = &mounts;
            return options;
        }()};
    engine::FmifsBinding binding{library, system};
    engine::Tdorvformatcheckdisk engine{engine::EnginePlatform{binding, table, clock, codePages}};
    lx::XdgSpecialFolders folders;
    lx::LinuxProfile profile;
    lx::PosixFolderTree tree;
    platform::fake::FakeUserRegistry registry;
    platform::fake::FakeInstanceRestart restart;
    platform::fake::FakeSystemLanguage systemLanguage;
    settings::LanguageManager languages{tree, systemLanguage};
    QuietSettingsView settingsView;
    settings::ConfigurationStore config{
        {profile, folders, tree, registry, restart}, languages, settingsView};
    lx::LinuxAdministratorRights rights;
    lx::LinuxLocalFiles files;
    platform::fake::FakeProgramLocation program;
    lx::LinuxLogLocation location{program, files};
    lx::LinuxByteFiles byteFiles;
    lx::LinuxFileOperations fileOperations;
    LogFiles logs{{files, location, clock, codePages, byteFiles, fileOperations}};
    // Uses the same table and mounter as the library, so a copy to a drive letter can find and
    // mount the volume the format made.
    storage::discovery::LinuxDriveIdentities identities{table, &mounts};
    RecordingView view;
    // Declared last because it is built from references to the members above, and members are
    // initialised in the order they are declared.
    FormatWorkflow workflow{
        {engine, rights, config, profile, clock, codePages, languages, identities, logs}, view};

    // Formats the drive as "DEMO" (FAT32 unless told otherwise); the report as the day log
    // should hold it.
    std::string formatDemo(char letter, int fileSystem = 2) {
        // The view fields take the place of the user's choices in the window, and quick format is
        // always on. The report lines are joined in the ANSI code page with CRLF, the form in
        // which the day log is compared.
        logs.writeProgramLogHeader("1.0.0.0");
        view.letter = letter;
        view.volumeLabel = u"DEMO";
        view.fileSystem = fileSystem;
        view.quickFormat = true;
        workflow.doFrmtDskClick();
        std::string report;
        for (const std::u16string& line : view.report) {
            report += codePages.utf16ToAnsi(line) + "\r\n";
        }
        return report;
    }
};

TEST_F(LoopDeviceTest, TheWorkflowFormatsTheStickAsFat32WithItsLabelAndSavesTheWholeReport) {
    RealProgram clvra(temp);
    // attach gives the loop device a letter in the program's own table, and that letter is the one
    // the workflow formats.
    const storage::discovery::AttachResult attached = clvra.table.attach(loop);
    ASSERT_TRUE(attached.ok()) << attached.error;

    const std::string report = clvra.formatDemo(attached.letter);

    EXPECT_EQ(clvra.view.page, kPageFinish);
    // Two spaces are what the progress text holds when no failure is shown.
    EXPECT_EQ(clvra.view.progressText, u"  ");
    EXPECT_NE(report.find("Finished : OK"), std::string::npos) << report;
    EXPECT_EQ(clvra.logs.readDayLog().value_or("<none>"), report);
    EXPECT_EQ(fs::path(clvra.logs.dayLogPath()).parent_path(), temp.path() / "log");
    const auto probed = probe(loop);
    EXPECT_EQ(probed.count("LABEL") ? probed.at("LABEL") : "", "DEMO");
    EXPECT_EQ(probed.count("VERSION") ? probed.at("VERSION") : "", "FAT32");
    // The chosen letter is saved under the section "USB Format Disk" with the key "Disk".
    EXPECT_EQ(clvra.profile.getPrivateProfileString("USB Format Disk", "Disk", "",
                                                    clvra.config.configFile()),
              std::string(1, attached.letter));
}

struct CloseCase {
    const char* name;
    int fileSystem;  // the window's index: NTFS, FAT, FAT32, EXFAT
    const char* probedType;
    const char* fuseTool;
};

// Makes gtest name the case in its messages instead of printing its bytes.
void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class CloseAfterFormatTest : public LoopDeviceTest,
                             public ::testing::WithParamInterface<CloseCase> {};

// The normal road: format, then close. The format leaves the stick unmounted; the copy mounts
// it for the moment (the FUSE driver where the kernel has none) and releases it afterwards.
TEST_P(CloseAfterFormatTest, ClosingCopiesTheLogsOntoTheStickTheFormatLeftUnmounted) {
    const CloseCase& c = GetParam();
    // Skips when mkfs.<type> is missing, or when the FUSE tool is found neither by haveTool nor in
    // /usr/bin.
    if (!haveTool(std::string("mkfs.") + c.probedType) ||
        (!haveTool(c.fuseTool) && !fs::exists(std::string("/usr/bin/") + c.fuseTool))) {
        GTEST_SKIP() << c.name << ": the mkfs tool or " << c.fuseTool << " is not installed";
    }
    RealProgram clvra(temp);
    const storage::discovery::AttachResult attached = clvra.table.attach(loop);
    ASSERT_TRUE(attached.ok()) << attached.error;
    const std::string report = clvra.formatDemo(attached.letter, c.fileSystem);
    ASSERT_EQ(probe(loop)["TYPE"], c.probedType) << report;
    // The table is refreshed after the format, so the copy below works from the drive as it is
    // now.
    clvra.table.refresh();
    ASSERT_FALSE(loopMounted()) << "the format leaves the stick unmounted";

    // The copy goes by drive letter through identities, which mount the volume into the "private"
    // folder only for as long as the copy takes.
    clvra.logs.CopyLogsToDrive(clvra.identities, attached.letter);

    EXPECT_FALSE(loopMounted()) << "the mount for the copy is released";
    EXPECT_TRUE(fs::is_empty(temp.file("private"))) << "and its folder removed";
    // The test mounts the stick itself to read back what the copy wrote.
    const std::string root = mount();
    ASSERT_FALSE(root.empty()) << skipReason;
    const fs::path dayLog =
        fs::path(root) / "$CLVRA$.DIR" / fs::path(clvra.logs.dayLogPath()).filename();
    std::ifstream copied(dayLog, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}), report);
    EXPECT_TRUE(fs::exists(fs::path(root) / "$LOG$.DIR" / "clvra.log"));
    // The hidden bit is checked only for NTFS here, since the FUSE drivers of FAT and exFAT offer
    // no attribute call.
    if (std::string(c.name) == "ntfs") {
        EXPECT_NE(ntfsAttributes(root + "$CLVRA$.DIR").value_or(0) & 0x02u, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(FileSystems, CloseAfterFormatTest,
                         ::testing::Values(CloseCase{"ntfs", 0, "ntfs", "ntfs-3g"},
                                           CloseCase{"fat32", 2, "vfat", "fusefat"},
                                           CloseCase{"exfat", 3, "exfat", "mount.exfat-fuse"}),
                         [](const auto& info) { return std::string(info.param.name); });

// "Enable Compression" on a new NTFS volume: its root folder gets the compressed attribute.
TEST_F(LoopDeviceTest, EnableCompressionCompressesTheNewNtfsVolumesRootFolder) {
    // Compression needs ntfs-3g's support as well as the mkfs and ntfsinfo tools; without any of
    // them the test is skipped.
    if (!haveTool("mkfs.ntfs") || !haveTool("ntfsinfo") ||
        !storage::format::ntfsCompressionAvailable()) {
        GTEST_SKIP() << "ntfs-3g is not installed";
    }
    RealProgram clvra(temp);
    const storage::discovery::AttachResult attached = clvra.table.attach(loop);
    ASSERT_TRUE(attached.ok()) << attached.error;
    clvra.view.compression = true;
    const std::string report = clvra.formatDemo(attached.letter, 0);
    ASSERT_NE(report.find("Finished : OK"), std::string::npos) << report;
    // NTFS keeps its root directory in MFT record 5, so this prints the root folder's attributes.
    const auto root = runCommand("ntfsinfo -i 5 " + loop);
    EXPECT_NE(root.output.find("COMPRESSED"), std::string::npos) << root.output;
    EXPECT_EQ(clvra.view.progressText, u"  ") << "no failure shown";
    // The volume is left unmounted even after compression was set on it.
    EXPECT_FALSE(loopMounted());
}

struct HiddenCase {
    const char* name;
    const char* mkfs;
    const char* mountOptions;
    std::optional<std::uint32_t> (*attributes)(const std::string&);
};

void PrintTo(const HiddenCase& c, std::ostream* out) {
    *out << c.name;
}

class HiddenFolderTest : public LoopDeviceTest, public ::testing::WithParamInterface<HiddenCase> {};

TEST_P(HiddenFolderTest, TheDrivesLogFolderIsHiddenWhenMadeAndLeftAsItIsAfterwards) {
    const HiddenCase& c = GetParam();
    // The first word of the mkfs command is the tool that is checked; for example, "mkfs.fat -F
    // 32" gives "mkfs.fat".
    const std::string tool = std::string(c.mkfs).substr(0, std::string(c.mkfs).find(' '));
    if (!haveTool(tool)) {
        GTEST_SKIP() << tool << " is not installed";
    }
    // Here the stick is formatted directly with the tool, not through the workflow.
    const auto made = runCommand(std::string(c.mkfs) + " " + sticks().ours(loop));
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string root = mount(c.mountOptions);
    if (root.empty()) {
        GTEST_SKIP() << c.name << ": " << skipReason;
    }

    lx::LinuxLocalFiles files;
    platform::fake::FakeLogLocation location;
    location.base = temp.path().string() + "/";
    platform::fake::FakeClock clock;
    platform::fake::FakeCodePages codePages;
    lx::LinuxByteFiles byteFiles;
    lx::LinuxFileOperations fileOperations;
    LogFiles logs({files, location, clock, codePages, byteFiles, fileOperations});
    // Both a day log and a program log must exist so that CopyLogsToDrive has something to copy.
    ASSERT_TRUE(logs.saveDayLog({u"report"}));
    ASSERT_TRUE(logs.writeProgramLogHeader("1.0.0.0"));

    // Copies to an already-mounted root path; the program mounts nothing in this test.
    logs.CopyLogsToDrive(root);
    const std::string folder = root + "$CLVRA$.DIR";
    ASSERT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(fs::exists(folder + "/" + dayLogName(clock.date)));
    const auto attributes = c.attributes(folder);
    if (!attributes) {
        GTEST_SKIP() << c.name
                     << ": this driver offers no attribute call (the FUSE drivers of FAT and exFAT "
                        "have none)";
    }
    // Bit 0x02 is the hidden attribute in both the FAT attribute byte and the NTFS attribute word.
    // The copy sets it on $CLVRA$.DIR but not on $LOG$.DIR.
    EXPECT_NE(*attributes & 0x02u, 0u);
    EXPECT_EQ(c.attributes(root + "$LOG$.DIR").value_or(0) & 0x02u, 0u);

    // Shown again by the user: a later close copies into it and leaves it shown.
    std::uint32_t shown = *attributes & ~0x02u;
    if (std::string(c.name) == "ntfs") {
        ASSERT_EQ(::setxattr(folder.c_str(), "system.ntfs_attrib", &shown, sizeof shown, 0), 0);
    } else {
        // The FAT and exFAT cases both set the attribute through the FAT attribute ioctl, as
        // fatAttributes reads it.
        const int fd = ::open(folder.c_str(), O_RDONLY);
        ASSERT_EQ(::ioctl(fd, FAT_IOCTL_SET_ATTRIBUTES, &shown), 0);
        ::close(fd);
    }
    logs.CopyLogsToDrive(root);
    // A default of 0xFF makes a missing attribute fail the check instead of passing it.
    EXPECT_EQ(c.attributes(folder).value_or(0xFF) & 0x02u, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    FileSystems, HiddenFolderTest,
    ::testing::Values(HiddenCase{"fat", "mkfs.fat -F 32", "", fatAttributes},
                      HiddenCase{"exfat", "mkfs.exfat", "-t exfat", fatAttributes},
                      HiddenCase{"ntfs", "mkfs.ntfs -Q -F", "-t ntfs-3g", ntfsAttributes}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace calvora::app::testing
