// Real formats of image files and loop devices, checked by blkid and each file system's own
// checker; quick against full; a stop while zeroing.
#include <fcntl.h>
#include <unistd.h>

#include <regex>

#include "format_library_fixture.h"

namespace calvora::storage::testing {
using namespace calvora::platform;
namespace {

// Bytes per MiB, for image sizes and marker offsets.
constexpr std::uint64_t kMiB = 1024 * 1024;

// One FAT, exFAT or NTFS format run and what blkid, the checker and the cluster readback must then
// report.
struct FormatCase {
    const char* name;
    std::u16string fileSystem;
    std::uint64_t bytes;
    std::uint32_t clusterSize;  // requested, 0 lets the library choose
    bool quick;
    bool onLoopDevice;
    // What the checkers must see.
    const char* type;     // blkid TYPE
    const char* version;  // blkid VERSION for FAT, "" otherwise
    // Cluster size in bytes that clusterSizeOnMedium must read back, whether it was requested or
    // chosen.
    std::uint32_t expectedCluster;
};

// The cluster size as the file system's own tool reads it back from the medium.
std::uint32_t clusterSizeOnMedium(const std::string& type, const std::string& path) {
    // Each tool reports the size differently: fsck.fat and ntfsinfo in bytes, dump.exfat as two
    // base-2 exponents that are added. An unknown type, or output no pattern matches, returns 0,
    // which no case expects.
    std::smatch match;
    if (type == "vfat") {
        std::string out = runCommand("fsck.fat -n -v " + path).output;
        if (std::regex_search(out, match, std::regex("(\\d+) bytes per cluster"))) {
            return static_cast<std::uint32_t>(std::stoul(match[1]));
        }
    } else if (type == "exfat") {
        std::string out = runCommand("dump.exfat " + path).output;
        std::smatch bits;
        std::smatch sector;
        if (std::regex_search(out, bits, std::regex("Sector per Cluster bits:\\s*(\\d+)")) &&
            std::regex_search(out, sector, std::regex("Sector Size Bits:\\s*(\\d+)"))) {
            // E.g. sector size bits 9 and sector-per-cluster bits 3 give 1 << 12, that is 4096
            // bytes.
            return 1u << (std::stoul(bits[1]) + std::stoul(sector[1]));
        }
    } else if (type == "ntfs") {
        std::string out = runCommand("ntfsinfo -m " + path).output;
        if (std::regex_search(out, match, std::regex("Cluster Size:\\s*(\\d+)"))) {
            return static_cast<std::uint32_t>(std::stoul(match[1]));
        }
    }
    return 0;
}

// Every check is read-only; any type other than vfat or exfat goes to the NTFS probe.
std::string checkerFor(const std::string& type, const std::string& path) {
    if (type == "vfat")
        return "fsck.fat -n " + path;
    if (type == "exfat")
        return "fsck.exfat -n " + path;
    return "ntfs-3g.probe --readwrite " + path;
}

class FormatEveryFileSystem : public FormatLibraryTest,
                              public ::testing::WithParamInterface<FormatCase> {};

TEST_P(FormatEveryFileSystem, WritesWhatTheCheckersRead) {
    const FormatCase& c = GetParam();
    // Every tool is required even though a case uses one file system, so one missing tool skips
    // all cases.
    for (const char* tool : {"mkfs.fat", "mkfs.exfat", "mkntfs", "fsck.fat", "fsck.exfat",
                             "dump.exfat", "ntfsinfo", "ntfs-3g.probe", "blkid"}) {
        if (!haveTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    if (c.onLoopDevice && !isRoot()) {
        GTEST_SKIP() << "loop devices need root";
    }
    // Both media sit on drive E; the loop device gets the default 512-byte sectors.
    std::string path = c.onLoopDevice ? addLoopDevice('E', c.bytes) : addImage('E', c.bytes);
    ASSERT_FALSE(path.empty());

    format('E', c.fileSystem, u"CALVORA", c.quick, c.clusterSize);
    ASSERT_TRUE(succeeded()) << texts();
    // None of codes 6, 7 or 8 may appear in a run that succeeded.
    EXPECT_FALSE(sawCode(6) || sawCode(7) || sawCode(8));
    // The tool's own lines came through as text.
    const char* toolLine = c.type == std::string("vfat")    ? "mkfs.fat 4"
                           : c.type == std::string("exfat") ? "exFAT format complete!"
                                                            : "mkntfs completed successfully";
    EXPECT_NE(texts().find(toolLine), std::string::npos) << texts();

    auto tags = probe(path);
    EXPECT_EQ(tags["TYPE"], c.type);
    EXPECT_EQ(tags["LABEL"], "CALVORA");
    // VERSION is compared only for FAT cases; the empty string of the others skips it.
    if (*c.version != '\0') {
        EXPECT_EQ(tags["VERSION"], c.version);
    }
    // (mkfs.exfat's boot sector itself reads as a DOS partition table to blkid.)
    if (c.type != std::string("exfat")) {
        // A PTTYPE left after formatting would mean an old partition table signature survived.
        EXPECT_EQ(tags.count("PTTYPE"), 0u) << "a stale signature is left";
    }
    CommandResult check = runCommand(checkerFor(c.type, path));
    EXPECT_EQ(check.status, 0) << check.output;
    EXPECT_EQ(clusterSizeOnMedium(c.type, path), c.expectedCluster);

    // Progress: a full format counts up through the zeros to 100.
    std::vector<std::int32_t> percents;
    for (const CallbackEvent& event : events) {
        if (event.code == 0) {
            percents.push_back(event.percent);
        }
    }
    ASSERT_FALSE(percents.empty());
    // is_sorted allows equal neighbours, so a repeated percent passes but any step back fails.
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
    EXPECT_EQ(percents.back(), 100);
}

// Test names come from the name field. With clusterSize 0 the expected cluster is the one chosen
// for that size, e.g. 8 MiB of FAT gives FAT12 with 2048-byte clusters; a nonzero request is
// expected back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Media, FormatEveryFileSystem,
    ::testing::Values(
        FormatCase{"Fat12Image", u"FAT", 8 * kMiB, 0, false, false, "vfat", "FAT12", 2048},
        FormatCase{"Fat16Image", u"FAT", 32 * kMiB, 2048, true, false, "vfat", "FAT16", 2048},
        FormatCase{"Fat32Image", u"FAT32", 64 * kMiB, 0, false, false, "vfat", "FAT32", 512},
        FormatCase{"ExFatImage", u"EXFAT", 32 * kMiB, 0, true, false, "exfat", "", 4096},
        FormatCase{"ExFatImageCluster", u"EXFAT", 32 * kMiB, 32768, false, false, "exfat", "",
                   32768},
        FormatCase{"NtfsImage", u"NTFS", 16 * kMiB, 0, false, false, "ntfs", "", 4096},
        FormatCase{"NtfsImageCluster", u"NTFS", 16 * kMiB, 1024, true, false, "ntfs", "", 1024},
        FormatCase{"Fat16Loop", u"FAT", 48 * kMiB, 0, false, true, "vfat", "FAT16", 1024},
        FormatCase{"Fat32Loop", u"FAT32", 64 * kMiB, 0, true, true, "vfat", "FAT32", 512},
        FormatCase{"ExFatLoop", u"EXFAT", 32 * kMiB, 0, false, true, "exfat", "", 4096},
        FormatCase{"NtfsLoop", u"NTFS", 16 * kMiB, 0, false, true, "ntfs", "", 4096}),
    [](const ::testing::TestParamInfo<FormatCase>& info) { return info.param.name; });

// Run once on an image file and once on a loop device.
class QuickAndFull : public FormatLibraryTest, public ::testing::WithParamInterface<bool> {};

TEST_P(QuickAndFull, DataSurvivesQuickAndIsGoneAfterFull) {
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    const bool onLoop = GetParam();
    if (onLoop && !isRoot()) {
        GTEST_SKIP() << "loop devices need root";
    }
    std::string path = onLoop ? addLoopDevice('F', 40 * kMiB) : addImage('F', 40 * kMiB);
    ASSERT_FALSE(path.empty());
    // The loop device takes the aligned direct writes a stick without zero-out gets.
    if (onLoop) {
        // Set after addLoopDevice but before format, which builds its library from options at call
        // time.
        options.zeroMethod = ZeroMethod::Writes;
    }
    const std::string marker = "calvora data that a quick format keeps";
    // Far inside the data area, where a fresh FAT32 writes nothing.
    const std::uint64_t offset = 30 * kMiB;
    writeMarker(path, offset, marker);

    format('F', u"FAT32", u"", true);
    ASSERT_TRUE(succeeded()) << texts();
    // A quick format with no label must leave the marker bytes as they were.
    EXPECT_EQ(readAt(path, offset, marker.size()), marker);

    format('F', u"FAT32", u"", false);
    ASSERT_TRUE(succeeded()) << texts();
    // After the full format the same bytes must read as zeros while blkid still finds FAT32.
    EXPECT_EQ(readAt(path, offset, marker.size()), std::string(marker.size(), '\0'));
    EXPECT_EQ(probe(path)["VERSION"], "FAT32");
}

INSTANTIATE_TEST_SUITE_P(Media, QuickAndFull, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "LoopDevice" : "ImageFile";
                         });

// Parametrised by the file system name passed to format.
class StopWhileZeroing : public FormatLibraryTest,
                         public ::testing::WithParamInterface<std::u16string> {};

TEST_P(StopWhileZeroing, LeavesAFreshFileSystemAndSaysSo) {
    for (const char* tool : {"mkfs.fat", "mkfs.exfat", "mkntfs"}) {
        if (!haveTool(tool)) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    // Plain writes come in many small pieces, so there is a moment to stop in.
    options.zeroMethod = ZeroMethod::Writes;
    std::string path = addImage('G', 64 * kMiB);
    const std::string marker = "beyond the point where the zeros stopped";
    const std::uint64_t offset = 60 * kMiB;
    // 60 MiB of 64 lies well past the point where a stop at about 10% leaves off zeroing.
    writeMarker(path, offset, marker);

    std::int32_t stoppedAt = -1;
    // Refuses only the first progress event at 10% or more and records its percent; every event
    // before and after is answered yes, so a single refusal must be enough to stop the run.
    answer = [&](const CallbackEvent& event) {
        if (stoppedAt < 0 && event.code == 0 && event.percent >= 10) {
            stoppedAt = event.percent;
            return false;
        }
        return true;
    };
    format('G', GetParam(), u"STOPPED", false);

    ASSERT_GE(stoppedAt, 10);
    // A stopped run ends with code 11 and a false flag, and never reports code 1.
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_FALSE(sawCode(1));
    EXPECT_NE(texts().find("Stopped at your request"), std::string::npos) << texts();
    EXPECT_NE(texts().find("fresh empty"), std::string::npos) << texts();
    // At once: nothing counted on past the stop.
    bool afterStop = false;
    for (const CallbackEvent& event : events) {
        if (afterStop && event.code == 0) {
            EXPECT_LE(event.percent, stoppedAt);
        }
        afterStop = afterStop || (event.code == 0 && event.percent == stoppedAt);
    }
    // The zeros never reached the marker, yet a new file system with the requested label was
    // written.
    EXPECT_EQ(readAt(path, offset, marker.size()), marker);
    auto tags = probe(path);
    EXPECT_EQ(tags["LABEL"], "STOPPED");
    // Maps the parameter to blkid's TYPE; FAT32 is reported as vfat.
    EXPECT_EQ(tags["TYPE"], GetParam() == u"NTFS"    ? "ntfs"
                            : GetParam() == u"EXFAT" ? "exfat"
                                                     : "vfat");
}

INSTANTIATE_TEST_SUITE_P(FileSystems, StopWhileZeroing,
                         ::testing::Values(u"FAT32", u"EXFAT", u"NTFS"),
                         [](const ::testing::TestParamInfo<std::u16string>& info) {
                             return info.param == u"FAT32"   ? "Fat32"
                                    : info.param == u"EXFAT" ? "ExFat"
                                                             : "Ntfs";
                         });

TEST_F(FormatLibraryTest, StopWhileZeroingALoopDevice) {
    if (!isRoot() || !haveTool("mkfs.fat")) {
        GTEST_SKIP() << "needs root (loop devices) and mkfs.fat";
    }
    options.zeroMethod = ZeroMethod::Writes;
    std::string loop = addLoopDevice('G', 64 * kMiB);
    ASSERT_FALSE(loop.empty());
    // Unlike the parametrised test, every progress event from 5% on is refused, not only the
    // first.
    answer = [](const CallbackEvent& event) { return !(event.code == 0 && event.percent >= 5); };
    format('G', u"FAT32", u"RESCUED", false);
    EXPECT_EQ(finishedFlag(), false);
    EXPECT_NE(texts().find("fresh empty FAT32"), std::string::npos) << texts();
    EXPECT_EQ(probe(loop)["LABEL"], "RESCUED");
    // The fresh FAT32 left on the loop device must pass the read-only check.
    EXPECT_EQ(runCommand("fsck.fat -n " + loop).status, 0);
}

TEST_F(FormatLibraryTest, ProgressComesOftenDuringZeroing) {
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    options.zeroMethod = ZeroMethod::Writes;
    addImage('H', 64 * kMiB);
    format('H', u"FAT32", u"", false);
    ASSERT_TRUE(succeeded()) << texts();
    std::size_t progressEvents = 0;
    for (const CallbackEvent& event : events) {
        // Counts only code-0 progress events.
        progressEvents += event.code == 0 ? 1 : 0;
    }
    // 64 MiB in pieces that start at 256 KiB: many callbacks, never one big silent write.
    EXPECT_GE(progressEvents, 5u);
    // The run's text must carry the zeroing summary line.
    EXPECT_NE(texts().find("Zeros written in"), std::string::npos);
}

// The library loads only under its DLL name, compared without regard to case, and exposes entries
// only after a load.
TEST_F(FormatLibraryTest, BindsAsTheWindowsLibrary) {
    LinuxFormatLibrary library(devices, options);
    EXPECT_FALSE(library.hasEntry("FormatEx"));
    EXPECT_FALSE(library.load("other.dll"));
    EXPECT_TRUE(library.load("FMIFS.DLL"));
    EXPECT_TRUE(library.hasEntry("Chkdsk"));
    EXPECT_TRUE(library.hasEntry("FormatEx"));
    EXPECT_FALSE(library.hasEntry("EnableVolumeCompession"));
    // With no compression-capable mounts in options the entry stays absent and a call to it
    // returns 0.
    EXPECT_EQ(library.enableVolumeCompression(u"E:\\", 0xFFFFFFFFu), 0);
}

// Records the compression asked of it.
class RecordingMounts final : public VolumeMounts {
public:
    // Read by canCompress on each call, so a test can withdraw compression after the load.
    bool available = true;
    std::vector<std::pair<std::string, bool>> compressed;
    // mount and unmount do nothing here; only compress records its arguments.
    std::optional<std::string> mount(const std::string&) override { return std::nullopt; }
    bool unmount(const std::string&) override { return false; }
    bool compress(const std::string& device, bool enable) override {
        compressed.emplace_back(device, enable);
        return true;
    }
    bool canCompress() const override { return available; }
};

TEST_F(FormatLibraryTest, CompressionIsOfferedWhereTheMountsCanCompressAndGoesToTheDrivesDevice) {
    RecordingMounts mounts;
    options.mounts = &mounts;
    VolumeDevice stick;
    stick.letter = 'E';
    stick.path = "/dev/sdx1";
    stick.type = DriveTypeCode::Removable;
    devices.devices['E'] = stick;
    stick.letter = 'F';
    stick.path = "/dev/sdy1";
    // F differs from E only by a mount point, which is what makes the library refuse it.
    stick.mountPoints = {"/media/user/STICK"};
    devices.devices['F'] = stick;
    LinuxFormatLibrary library(devices, options);
    EXPECT_FALSE(library.hasEntry("EnableVolumeCompession")) << "not before the load";
    ASSERT_TRUE(library.load("fmifs.dll"));
    EXPECT_TRUE(library.hasEntry("EnableVolumeCompession"));
    // Both enabling (all ones) and disabling (0) on E reach compress with E's device path.
    EXPECT_EQ(library.enableVolumeCompression(u"E:\\", 0xFFFFFFFFu), 1);
    EXPECT_EQ(library.enableVolumeCompression(u"E:\\", 0), 1);
    EXPECT_EQ(library.enableVolumeCompression(u"F:\\", 0xFFFFFFFFu), 0) << "mounted elsewhere";
    EXPECT_EQ(library.enableVolumeCompression(u"G:\\", 0xFFFFFFFFu), 0) << "no such drive";
    const std::vector<std::pair<std::string, bool>> expected = {{"/dev/sdx1", true},
                                                                {"/dev/sdx1", false}};
    // Only the two calls for E arrive; the refused F and G calls never reach the mounts.
    EXPECT_EQ(mounts.compressed, expected);
    mounts.available = false;
    // hasEntry asks the mounts again, so the entry disappears once canCompress turns false.
    EXPECT_FALSE(library.hasEntry("EnableVolumeCompession")) << "no ntfs-3g";
}

}  // namespace
}  // namespace calvora::storage::testing
