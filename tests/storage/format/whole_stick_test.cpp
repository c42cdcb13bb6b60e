// "Use the whole stick" on loop devices this test attaches over its own image files: a stick
// holding an ISO 9660 image and one with three partitions each end as one partition filling
// the medium, formatted as asked; every refusal leaves the image byte for byte as it was; the
// layouts that need it are marked, an ordinary stick is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>

#include "engine/Unit_formatdisk.h"
#include "platform/linux/linux_system.h"
#include "storage/client/disk_service_client.h"
#include "storage/client/format_library_via_service.h"
#include "storage/client/volumes_via_service.h"
#include "storage/discovery/disk_layout.h"
#include "storage/discovery/drive_table.h"
#include "storage/format/linux_format_library.h"
#include "storage/protocol/device_identity.h"

#include "device_holder.h"
#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::protocol;
using namespace calvora::storage::discovery;
using namespace calvora::storage::format;
using namespace calvora::storage::client;
namespace {
namespace fs = std::filesystem;
namespace lx = platform::linux_os;

using calvora::storage::testing::contentOf;
using calvora::storage::testing::letterOf;
using calvora::storage::testing::shell;
using calvora::testing::haveTool;
using calvora::testing::LoopStickTest;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr std::uint64_t kStickBytes = 64 * kMiB;

// What a live-system image leaves on a stick: an ISO 9660 primary volume descriptor at 32 KiB
// and the set's terminator after it (as xorriso writes them), and nothing else.
void writeIsoImage(const std::string& image) {
    std::string descriptors(4096, '\0');
    auto put = [&](std::size_t at, const std::string& bytes) {
        descriptors.replace(at, bytes.size(), bytes);
    };
    put(0, std::string("\x01"
                       "CD001\x01",
                       7));
    put(8, std::string(32, ' '));
    put(40, "LIVE_SYSTEM" + std::string(21, ' '));
    put(80, std::string("\x00\x80\x00\x00\x00\x00\x80\x00", 8));  // 32768 blocks, both orders
    put(128, std::string("\x00\x08\x08\x00", 4));                 // blocks of 2048 bytes
    put(2048, std::string("\xff"
                          "CD001\x01",
                          7));
    std::fstream file(image, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(32768);
    file.write(descriptors.data(), static_cast<std::streamsize>(descriptors.size()));
}

class WholeStickTest : public LoopStickTest<> {
protected:
    WholeStickTest()
        : LoopStickTest("calvora-whole", {"sfdisk", "partx", "blkid", "mkfs.fat", "fsck.vfat"}) {}
    void TearDown() override {
        m_holder.release();
        for (const std::string& mountPoint : m_mounts) {
            shell("umount " + mountPoint);
        }
        LoopStickTest::TearDown();
    }

    // A 64 MiB image of the test's own, shaped by the writer, on a new loop device.
    std::string stick(const std::string& name,
                      const std::function<void(const std::string& image)>& shape) {
        return sticks().shapedStick(name, shape);
    }

    // Only a loop device this test attached over its own image, or one of its partitions.
    std::string ours(const std::string& device) { return sticks().ours(device); }

    // Tells the kernel of the image's partitions, as a kernel that reads tables would.
    void showPartitions(const std::string& loop) { shell("partx -a " + ours(loop)); }

    std::string imageOf(const std::string& loop) { return sticks().imageOf(loop); }

    // Another program holding the device open; true once it does.
    bool holdOpen(const std::string& device) { return m_holder.hold(ours(device)); }

    // Mounts a partition with a new NTFS volume through ntfs-3g (FUSE works where the kernel
    // has no file systems of its own for sticks); read-only, so the mount writes nothing
    // itself. True when it is mounted.
    bool mount(const std::string& partition) {
        const std::string mountPoint = (folder() / "mnt").string();
        fs::create_directories(mountPoint);
        shell("mkntfs -Q -F -q -L SECOND " + ours(partition));
        shell("ntfs-3g -o ro " + ours(partition) + " " + mountPoint);
        m_mounts.push_back(mountPoint);
        return shell("findmnt -n " + mountPoint).find(mountPoint) != std::string::npos;
    }
    std::string mountPoint() const { return (folder() / "mnt").string(); }

    std::vector<std::string> m_mounts;
    calvora::testing::DeviceHolder m_holder;
};

void threePartitions(const std::string& image) {
    shell("printf 'label: dos\\n,8M,c\\n,8M,83\\n,8M,83\\n' | sfdisk -q " + image);
    shell("mkfs.fat -n OLDBOOT --offset 2048 " + image + " 8192");
}

void onePartitionFilling(const std::string& image) {
    shell("printf 'label: dos\\n,,c\\n' | sfdisk -q " + image);
    shell("mkfs.fat -F 32 -n WHOLE --offset 2048 " + image);
}

// The engine's run with the whole device chosen: its report, and whether it formatted.
struct EngineRun {
    bool formatted = false;
    std::string report;
};

EngineRun formatWholeWithEngine(platform::FormatLibrary& library, platform::Volumes& volumes,
                                char letter, std::uint8_t fileSystem, const std::string& label,
                                bool quick = false, std::uint64_t partitionEndBytes = 0) {
    lx::LinuxSystemInfo system;
    lx::LinuxClock clock;
    lx::LinuxCodePages codePages("CP1252", "CP437");
    engine::FmifsBinding binding(library, system);
    engine::Tdorvformatcheckdisk formatter({binding, volumes, clock, codePages});
    EngineRun run;
    formatter.onInfoEvent = [&](const std::string& line, bool&) { run.report += line + "\n"; };
    try {
        run.formatted = formatter.FormatDisk(std::string(1, letter) + ":\\", 0, fileSystem, label,
                                             quick, 0, true, partitionEndBytes);
    } catch (const engine::FmtChkException& error) {
        run.report += std::string("raised: ") + error.what() + "\n";
    }
    return run;
}

struct Outcome {
    const char* name;
    std::function<void(const std::string&)> shape;
    bool partitionsKnown;  // the kernel lists the old partitions
    std::uint8_t fileSystem;
    const char* label;
    const char* blkidType;
    const char* mbrType;  // as sfdisk --dump writes it
    const char* fsck;     // checks the new file system read-only
};

void PrintTo(const Outcome& outcome, std::ostream* out) {
    *out << outcome.name;
}

class WholeStickOutcome : public WholeStickTest, public ::testing::WithParamInterface<Outcome> {};

TEST_P(WholeStickOutcome, EndsAsOnePartitionFillingTheMedium) {
    const Outcome& c = GetParam();
    const std::string fsckTool = std::string(c.fsck).substr(0, std::string(c.fsck).find(' '));
    if (!haveTool(fsckTool) || (c.fileSystem == 3 && !haveTool("mkfs.exfat")) ||
        (c.fileSystem == 0 && !haveTool("mkntfs"))) {
        GTEST_SKIP() << fsckTool << " and the file system's mkfs tool are needed";
    }
    const std::string loop = stick("stick.img", c.shape);
    ASSERT_FALSE(loop.empty());
    if (c.partitionsKnown) {
        showPartitions(loop);
    }
    storage::discovery::DriveTable table;
    const char letter = letterOf(table, c.partitionsKnown ? loop + "p1" : loop);
    ASSERT_NE(letter, 0);
    storage::format::LinuxFormatLibrary library(
        table, storage::format::LinuxFormatOptions::defaults("CP437"));

    const EngineRun run = formatWholeWithEngine(library, table, letter, c.fileSystem, c.label);

    ASSERT_TRUE(run.formatted) << run.report;
    // The new partition took over the stick's letter: the closing check found it there.
    EXPECT_NE(run.report.find(std::string("Volume Label  : ") + c.label), std::string::npos)
        << run.report;
    EXPECT_EQ(letterOf(table, loop + "p1"), letter);
    const std::string image = imageOf(loop);
    EXPECT_EQ(shell("sfdisk --dump " + image + " | grep '^" + image + "'"),
              image + "1 : start=        2048, size=      129024, type=" + c.mbrType + "\n");
    EXPECT_NE(shell("sfdisk --json " + image).find("\"label\": \"dos\""), std::string::npos);
    EXPECT_EQ(shell("blkid -p -o export --offset " + std::to_string(kMiB) + " " + image +
                    " | grep -E '^(TYPE|LABEL)='"),
              std::string("LABEL=") + c.label + "\nTYPE=" + c.blkidType + "\n");
    // Nothing of the old layout is left to be found on the whole disk.
    EXPECT_EQ(shell("blkid -p -o value -s TYPE " + image), "");
    const calvora::testing::CommandResult fsck =
        calvora::testing::runCommand(std::string(c.fsck) + " " + ours(loop + "p1"));
    EXPECT_EQ(fsck.status, 0) << fsck.output;
}

const Outcome kOutcomes[] = {
    {"IsoImageToFat32", writeIsoImage, false, 2, "STICK", "vfat", "c", "fsck.vfat -n"},
    {"IsoImageToExfat", writeIsoImage, false, 3, "STICK", "exfat", "7", "fsck.exfat -n"},
    {"IsoImageToNtfs", writeIsoImage, false, 0, "STICK", "ntfs", "7", "ntfsfix -n"},
    {"ThreePartitionsToFat16", threePartitions, false, 1, "SMALL", "vfat", "e", "fsck.vfat -n"},
    {"ThreePartitionsToExfat", threePartitions, false, 3, "BIG", "exfat", "7", "fsck.exfat -n"},
    {"ThreeKnownPartitionsToFat32", threePartitions, true, 2, "KNOWN", "vfat", "c", "fsck.vfat -n"},
    {"ThreeKnownPartitionsToNtfs", threePartitions, true, 0, "NT", "ntfs", "7", "ntfsfix -n"},
};

INSTANTIATE_TEST_SUITE_P(Sticks, WholeStickOutcome, ::testing::ValuesIn(kOutcomes),
                         [](const ::testing::TestParamInfo<Outcome>& info) {
                             return info.param.name;
                         });

// Every refusal comes before the first write.
struct Refusal {
    const char* name;
    // Prepares the stick (attached, partitions known to the kernel); false to skip the case.
    std::function<bool(WholeStickTest&, const std::string& loop)> arrange;
    const char* label;
    const char* reason;
};

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

class WholeStickRefusal : public WholeStickTest, public ::testing::WithParamInterface<Refusal> {
public:
    using WholeStickTest::holdOpen;
    using WholeStickTest::mount;
};

TEST_P(WholeStickRefusal, LeavesTheStickByteForByteAsItWas) {
    const Refusal& c = GetParam();
    const std::string loop = stick("stick.img", threePartitions);
    ASSERT_FALSE(loop.empty());
    showPartitions(loop);
    if (!c.arrange(*this, loop)) {
        GTEST_SKIP() << "the case could not be arranged here";
    }
    const std::string before = contentOf(imageOf(loop));
    const bool mountedBefore = !m_mounts.empty();
    storage::discovery::DriveTable table;
    // The first partition's letter: the one the others must not be forgotten behind.
    const char letter = letterOf(table, loop + "p1");
    ASSERT_NE(letter, 0);
    storage::format::LinuxFormatLibrary library(
        table, storage::format::LinuxFormatOptions::defaults("CP437"));

    const EngineRun run = formatWholeWithEngine(library, table, letter, 2, c.label);

    EXPECT_FALSE(run.formatted);
    EXPECT_NE(run.report.find(c.reason), std::string::npos) << run.report;
    EXPECT_TRUE(contentOf(imageOf(loop)) == before) << "the stick was changed";
    EXPECT_EQ(shell("ls " + loop + "p*"), loop + "p1\n" + loop + "p2\n" + loop + "p3\n");
    if (mountedBefore) {
        EXPECT_NE(shell("findmnt -n " + mountPoint()).find(mountPoint()), std::string::npos)
            << "a refused stick stays mounted";
    }
}

const Refusal kRefusals[] = {
    {"LabelTooLong", [](WholeStickTest&, const std::string&) { return true; }, "ABCDEFGHIJKL",
     "at most 11"},
    // Another program holds the third partition: the whole disk is in use.
    {"APartitionHeldByAnotherProgram",
     [](WholeStickTest& t, const std::string& loop) {
         return static_cast<WholeStickRefusal&>(t).holdOpen(loop + "p3");
     },
     "NEW", "is in use"},
    // The second partition is mounted and a program has a file open on it.
    {"AMountedPartitionInUse",
     [](WholeStickTest& t, const std::string& loop) {
         auto& test = static_cast<WholeStickRefusal&>(t);
         return test.mount(loop + "p2") &&
                test.holdOpen(loop + "p2");  // the raw device, beside the mount
     },
     "NEW", "is in use"},
};

INSTANTIATE_TEST_SUITE_P(Sticks, WholeStickRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return info.param.name;
                         });

// The drive table as the library sees it, with one drive said to be of another kind: the
// library's own rules, on a device that is this test's (so a faulty rule could harm nothing).
class RetypedDevices final : public storage::VolumeDevices {
public:
    RetypedDevices(storage::discovery::DriveTable& table,
                   std::function<void(storage::VolumeDevice&)> retype)
        : m_table(table), m_retype(std::move(retype)) {}
    std::optional<storage::VolumeDevice> deviceFor(const platform::DriveRoot& root) override {
        std::optional<storage::VolumeDevice> device = m_table.deviceFor(root);
        if (device) {
            m_retype(*device);
        }
        return device;
    }
    storage::ExclusiveUse releaseForExclusiveUse(const platform::DriveRoot& root) override {
        return m_table.releaseForExclusiveUse(root);
    }
    storage::ExclusiveUse releaseWholeDisk(const platform::DriveRoot& root) override {
        return m_table.releaseWholeDisk(root);
    }
    void giveRootTo(const platform::DriveRoot& root, const std::string& devicePath) override {
        m_table.giveRootTo(root, devicePath);
    }

private:
    storage::discovery::DriveTable& m_table;
    std::function<void(storage::VolumeDevice&)> m_retype;
};

TEST_F(WholeStickTest, TheSystemsDiskAndAFixedDiskWithoutPermissionAreRefused) {
    const std::string loop = stick("stick.img", writeIsoImage);
    ASSERT_FALSE(loop.empty());
    const std::string before = contentOf(imageOf(loop));
    storage::discovery::DriveTable table;
    const char letter = letterOf(table, loop);
    ASSERT_NE(letter, 0);
    struct Case {
        const char* name;
        std::function<void(storage::VolumeDevice&)> retype;
        bool allowFixed;
        const char* reason;
    };
    const Case cases[] = {
        {"system", [](storage::VolumeDevice& d) { d.onSystemDisk = true; }, true, "running system"},
        {"fixed", [](storage::VolumeDevice& d) { d.type = platform::DriveTypeCode::Fixed; }, false,
         "fixed disk"},
        {"image file", [](storage::VolumeDevice& d) { d.isImageFile = true; }, false, "not a disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RetypedDevices devices(table, c.retype);
        storage::format::LinuxFormatOptions options =
            storage::format::LinuxFormatOptions::defaults("CP437");
        options.allowFixedDrives = c.allowFixed;
        storage::format::LinuxFormatLibrary library(devices, options);
        const EngineRun run = formatWholeWithEngine(library, table, letter, 2, "NEW");
        EXPECT_FALSE(run.formatted);
        EXPECT_NE(run.report.find(c.reason), std::string::npos) << run.report;
        EXPECT_TRUE(contentOf(imageOf(loop)) == before) << "the stick was changed";
    }
    // The same fixed disk with its permission is given back whole.
    RetypedDevices fixed(table,
                         [](storage::VolumeDevice& d) { d.type = platform::DriveTypeCode::Fixed; });
    storage::format::LinuxFormatOptions allowed =
        storage::format::LinuxFormatOptions::defaults("CP437");
    allowed.allowFixedDrives = true;
    storage::format::LinuxFormatLibrary library(fixed, allowed);
    EXPECT_TRUE(formatWholeWithEngine(library, table, letter, 2, "FIXED").formatted);
}

TEST_F(WholeStickTest, OddLayoutsAreMarkedAndOneVolumeFillingTheStickIsNot) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> shape;
        const char* layout;
    };
    const Case cases[] = {
        {"iso image", writeIsoImage, "an ISO 9660 image on the whole disk"},
        {"three partitions", threePartitions, "3 partitions"},
        {"one small partition",
         [](const std::string& image) {
             shell("printf 'label: dos\\n,8M,c\\n' | sfdisk -q " + image);
             shell("mkfs.fat --offset 2048 " + image + " 8192");
         },
         "one partition on 12% of the medium"},
        {"a table without a file system",
         [](const std::string& image) {
             shell("printf 'label: dos\\n,,c\\n' | sfdisk -q " + image);
         },
         "a partition table with no recognisable file system"},
        {"one partition filling the stick", onePartitionFilling, ""},
        {"a file system on the whole stick",
         [](const std::string& image) { shell("mkfs.fat -F 32 -n FLOPPY " + image); }, ""},
        // libblkid reads every exFAT boot sector as a "dos" table without partitions too.
        {"exFAT on the whole stick",
         [](const std::string& image) { shell("mkfs.exfat -L WHOLE " + image); }, ""},
        {"nothing at all", [](const std::string&) {}, ""},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string loop = stick("stick" + std::to_string(++number) + ".img", c.shape);
        ASSERT_FALSE(loop.empty());
        storage::discovery::DriveTable table;
        storage::discovery::StickLayouts layouts(table);
        EXPECT_EQ(layouts.oddLayout(letterOf(table, loop)), c.layout);
    }
}

// What counts as odd, read from the facts alone (no disk needed).
TEST(OddLayout, OfTheFactsOfADisk) {
    using Facts = storage::discovery::DiskLayoutFacts;
    const Facts::Partition fat{kMiB, 62 * kMiB, "vfat"};
    struct Case {
        const char* name;
        Facts facts;
        const char* layout;
    };
    const Case cases[] = {
        {"iso image", {kStickBytes, "iso9660", "", {}}, "an ISO 9660 image on the whole disk"},
        {"hybrid iso",
         {kStickBytes, "iso9660", "dos", {fat, fat}},
         "a hybrid ISO image with 2 partitions"},
        {"two partitions", {kStickBytes, "", "gpt", {fat, fat}}, "2 partitions"},
        {"table without partitions",
         {kStickBytes, "", "dos", {}},
         "a partition table without partitions"},
        {"partition without file system",
         {kStickBytes, "", "dos", {{kMiB, 62 * kMiB, ""}}},
         "a partition table with no recognisable file system"},
        {"half the stick",
         {kStickBytes, "", "dos", {{kMiB, 32 * kMiB, "vfat"}}},
         "one partition on 50% of the medium"},
        {"one partition filling it", {kStickBytes, "", "dos", {fat}}, ""},
        {"a file system on the whole disk", {kStickBytes, "vfat", "", {}}, ""},
        // The boot sector's 0x55AA with empty entries, which libblkid calls a "dos" table.
        {"an exFAT boot sector", {kStickBytes, "exfat", "dos", {}}, ""},
        {"a FAT boot sector", {kStickBytes, "vfat", "dos", {}}, ""},
        {"an NTFS boot sector", {kStickBytes, "ntfs", "dos", {}}, ""},
        {"an ext4 behind an empty table",
         {kStickBytes, "ext4", "dos", {}},
         "a partition table without partitions"},
        {"nothing", {kStickBytes, "", "", {}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(storage::discovery::oddLayoutOf(c.facts), c.layout);
    }
}

// As the ordinary user: the whole-device choice goes to the disk service, which names and
// checks the whole disk itself.
TEST_F(WholeStickTest, TheDiskServiceGivesTheWholeStickBackAndRefusesAPartitionNamedAsADisk) {
    const std::string loop = stick("stick.img", threePartitions);
    ASSERT_FALSE(loop.empty());
    showPartitions(loop);
    storage::discovery::DriveTable table;
    const char letter = letterOf(table, loop + "p2");
    ASSERT_NE(letter, 0);
    storage::format::LinuxFormatLibrary inProcess(
        table, storage::format::LinuxFormatOptions::defaults("CP437"));
    DiskServiceClient client({CALVORA_DISK_SERVICE});

    // A caller that names a partition as the whole disk is refused by the service itself.
    std::optional<DeviceIdentity> partition = identityOfDevice(loop + "p2");
    ASSERT_TRUE(partition);
    const std::string before = contentOf(imageOf(loop));
    std::string why;
    ASSERT_TRUE(client.start(why)) << why;
    FormatRequestFields request;
    request.device = *partition;
    request.root = std::string(1, letter) + ":\\";
    request.fileSystemName = "FAT32";
    request.labelUtf8 = "HOSTILE";
    request.oemCodePage = "CP437";
    request.wholeStick = true;
    request.dryRun = true;
    ASSERT_TRUE(client.send(formatMessage(request)));
    std::optional<Message> checked = client.receive();
    ASSERT_TRUE(checked);
    ASSERT_NE(checked->field("reason"), nullptr) << encodeMessage(*checked);
    EXPECT_NE(checked->field("reason")->find("is not a whole disk"), std::string::npos)
        << *checked->field("reason");
    request.dryRun = false;
    ASSERT_TRUE(client.send(formatMessage(request)));
    for (std::optional<Message> reply = client.receive(); reply && reply->name != "done";
         reply = client.receive()) {
        ASSERT_TRUE(client.send(Message{"answer", {}}.with("go", "1")));
    }
    EXPECT_TRUE(contentOf(imageOf(loop)) == before) << "the stick was changed";

    FormatLibraryViaService service(client, table, inProcess, "CP437");
    VolumesViaService volumes(table, table, client);
    // The partition ends where the caller asks (a fake stick's real capacity), not at the end.
    const EngineRun run =
        formatWholeWithEngine(service, volumes, letter, 2, "RELAYED", false, 40 * kMiB);
    ASSERT_TRUE(run.formatted) << run.report;
    EXPECT_NE(
        run.report.find("Wrote a new MBR partition table: one partition from 1 MiB to 40 MiB"),
        std::string::npos)
        << run.report;
    EXPECT_EQ(shell("sfdisk --dump " + imageOf(loop) + " | grep -o 'size= *[0-9]*'"),
              "size=       79872\n");
    EXPECT_EQ(
        shell("blkid -p -o value -s LABEL --offset " + std::to_string(kMiB) + " " + imageOf(loop)),
        "RELAYED\n");
}

}  // namespace
}  // namespace calvora::storage
