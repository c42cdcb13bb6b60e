// Each file system Calvora makes, on a real USB stick, mounted by the kernel's own driver (NTFS
// through ntfs-3g): files written, read back after the caches are dropped, and the peer fsck
// finds nothing; the same after "Use the whole stick" on a stick with a GPT of three partitions
// and on one that held an ISO-hybrid image.
#include <gtest/gtest.h>

#include <regex>

#include "lab_suite.h"

namespace calvora::lab {
namespace {

struct MadeFileSystem {
    const char* name;       // the case's name and the stick's id
    const char* arguments;  // clvra-format's options
    const char* blkid;      // what libblkid then reads on the volume: "TYPE VERSION"
    const char* mount;      // how the guest mounts it, and the driver /proc/mounts names
    const char* driver;
    const char* fsck;
    bool wholeStick;  // the new volume is the stick's first partition
};

void PrintTo(const MadeFileSystem& made, std::ostream* out) {
    *out << made.name;
}

constexpr std::uint64_t kMiB = 1ull << 20;

// A 40 GiB stick already holding FAT32, so the quick format is granted: zeros over 40 GiB would
// take TCG hours.
constexpr const char* kOldFat32 = "mkfs.fat -F 32 -n OLD \"$IMAGE\"";
// Three partitions (a stick that held something else) for "Use the whole stick".
constexpr const char* kThreeGptPartitions =
    "printf 'label: gpt\\n,16M\\n,16M\\n,\\n' | sfdisk -q \"$IMAGE\"";

// A live system's stick: an ISO 9660 volume (its descriptor at 32 KiB) under an MBR whose
// one bootable partition covers part of it, as isohybrid images are.
constexpr const char* kIsoHybrid =
    "printf 'label: dos\\n,32M,17,*\\n' | sfdisk -q \"$IMAGE\" && "
    "printf '\\001CD001\\001' | dd of=\"$IMAGE\" bs=1 seek=32768 conv=notrunc && "
    "printf 'LAB LIVE' | dd of=\"$IMAGE\" bs=1 seek=32808 conv=notrunc";

const MadeFileSystem kMadeFileSystems[] = {
    {"fat12", "--fs FAT", "vfat FAT12", "mount -t vfat", "vfat", "fsck.fat -n", false},
    {"fat16", "--fs FAT", "vfat FAT16", "mount -t vfat", "vfat", "fsck.fat -n", false},
    {"fat32", "--fs FAT32 --quick", "vfat FAT32", "mount -t vfat", "vfat", "fsck.fat -n", false},
    {"exfat", "--fs EXFAT", "exfat 1.0", "mount -t exfat", "exfat", "fsck.exfat -n", false},
    {"ntfs", "--fs NTFS", "ntfs ", "ntfs-3g", "fuseblk", "ntfsfix -n", false},
    {"gpt3", "--fs FAT32 --whole-device", "vfat FAT32", "mount -t vfat", "vfat", "fsck.fat -n",
     true},
    {"isohybrid", "--fs EXFAT --whole-device", "exfat 1.0", "mount -t exfat", "exfat",
     "fsck.exfat -n", true},
};

class FileSystemsLab : public LabSuite<FileSystemsLab>,
                       public ::testing::WithParamInterface<MadeFileSystem> {
public:
    static constexpr const char* kGuestName = "file-systems";
    static std::vector<LabDisk> disks() {
        return {
            {.id = "fat12", .size = 15 * kMiB},
            {.id = "fat16", .size = 24 * kMiB},
            {.id = "fat32", .size = 40ull << 30, .hostPrepare = kOldFat32},
            {.id = "exfat", .size = 24 * kMiB},
            {.id = "ntfs", .size = 24 * kMiB},
            {.id = "gpt3", .size = 48 * kMiB, .hostPrepare = kThreeGptPartitions},
            {.id = "isohybrid", .size = 48 * kMiB, .hostPrepare = kIsoHybrid},
            {.id = "fake", .size = 64 * kMiB, .realBytes = 24 * kMiB},
        };
    }
};

// Formats the stick, mounts the new volume, writes 200 small files and 8 MiB, reads them back
// after a new mount with the caches dropped, and runs the file system's fsck.
std::string checkScript(const MadeFileSystem& made) {
    const std::string id = made.name;
    const std::string mountPoint = "/tmp/m/" + id;
    return "dev=$(disk " + id +
           ") || exit 99\n"
           "$clvra_format --yes --label LAB " +
           made.arguments + " $dev >report-" + id +
           ".txt || { echo \"clvra-format: $?\"; cat report-" + id +
           ".txt; exit 10; }\n"
           "volume=$dev\n" +
           (made.wholeStick
                ? "volume=${dev}1\n"
                  "echo \"partitions $(ls -d /sys/class/block/${dev#/dev/}/${dev#/dev/}* "
                  "| wc -l)\"\n"
                : "") +
           "echo \"blkid $(blkid -p -o value -s TYPE $volume) $(blkid -p -o value -s VERSION "
           "$volume)\"\n"
           "[ -e /tmp/data ] || head -c 8M /dev/urandom >/tmp/data\n"
           "mkdir -p " +
           mountPoint + "\n" + made.mount + " $volume " + mountPoint +
           " || exit 11\n"
           "awk '$2 == \"" +
           mountPoint +
           "\" { print \"driver \" $3 }' /proc/mounts\n"
           "cp /tmp/data " +
           mountPoint + "/data.bin && mkdir " + mountPoint +
           "/many &&\n"
           "for i in $(seq 200); do echo \"file $i\" >" +
           mountPoint +
           "/many/f$i.txt; done\n"
           "umount " +
           mountPoint +
           " || exit 12\n"
           "sync; echo 3 >/proc/sys/vm/drop_caches\n" +
           made.mount + " -o ro $volume " + mountPoint +
           " || exit 13\n"
           "cmp /tmp/data " +
           mountPoint +
           "/data.bin && echo \"data read back\"\n"
           "echo \"files $(ls " +
           mountPoint +
           "/many | wc -l)\"\n"
           "grep -q 'file 137' " +
           mountPoint +
           "/many/f137.txt && echo \"file read back\"\n"
           "umount " +
           mountPoint + " || exit 14\n" + made.fsck + " $volume >fsck-" + id +
           ".txt 2>&1; echo \"fsck $?\"\n";
}

TEST_P(FileSystemsLab, TheKernelMountsWhatCalvoraMadeAndReadsBackEveryFile) {
    const MadeFileSystem& made = GetParam();
    const GuestRun run = guest().run(checkScript(made), std::chrono::seconds(240));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("blkid " + std::string(made.blkid) + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("driver " + std::string(made.driver) + "\n"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("data read back\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("files 200\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("file read back\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("fsck 0\n"), std::string::npos) << run.out << run.err;
    if (made.wholeStick) {
        // One partition is left of the three.
        EXPECT_NE(run.out.find("partitions 1\n"), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Made, FileSystemsLab, ::testing::ValuesIn(kMadeFileSystems),
                         [](const auto& info) { return std::string(info.param.name); });

class FileSystemsLabFakeStick : public LabSuite<FileSystemsLab> {};

// A stick that claims 64 MiB but holds 24 (the FUSE fake stick as the USB drive's backing
// file): the check names its real capacity and advises a partition ending there; made as
// advised, the file system holds every byte written to it when the kernel reads it back.
TEST_F(FileSystemsLabFakeStick, TheCheckNamesTheRealCapacityAndTheAdvisedPartitionHoldsEveryByte) {
    checks(
        "a fake-capacity stick (64 MiB claimed, 24 MiB real) on USB: --verify names the real "
        "capacity and advises --whole-device --partition-end; the advised run gives a volume "
        "that the kernel's vfat fills and reads back whole, and fsck finds it clean");
    const GuestRun run = guest().run(
        "dev=$(disk fake) || exit 99\n"
        "$clvra_format --yes --verify --fs FAT $dev >verify.txt; echo \"verify exit $?\"\n"
        "cat verify.txt >&2\n"
        "grep -o 'Real capacity: [^(]*' verify.txt\n"
        "end=$(sed -n 's/.*--partition-end \\([0-9]*\\)).*/\\1/p' verify.txt)\n"
        "echo \"advised end $end\"\n"
        "[ -n \"$end\" ] || exit 10\n"
        "$clvra_format --yes --whole-device --partition-end $end --fs FAT --label REAL $dev "
        ">whole.txt; echo \"whole exit $?\"\n"
        "cat whole.txt >&2\n"
        "mkdir -p /tmp/m/fake && mount -t vfat ${dev}1 /tmp/m/fake || exit 11\n"
        // Fills the volume: everything it says it holds must come back.
        "head -c 64M /dev/urandom >/tmp/m/fake/fill 2>/dev/null\n"
        "echo \"filled $(stat -c %s /tmp/m/fake/fill)\"\n"
        "sum=$(sha256sum </tmp/m/fake/fill)\n"
        "umount /tmp/m/fake && sync && echo 3 >/proc/sys/vm/drop_caches\n"
        "mount -t vfat -o ro ${dev}1 /tmp/m/fake || exit 12\n"
        "[ \"$(sha256sum </tmp/m/fake/fill)\" = \"$sum\" ] && echo \"read back whole\"\n"
        "umount /tmp/m/fake\n"
        "fsck.fat -n ${dev}1 >&2; echo \"fsck $?\"\n",
        std::chrono::seconds(300));
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("verify exit 1\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("Real capacity: 24.0 MiB"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("advised end 25165824\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("whole exit 0\n"), std::string::npos) << run.out << run.err;
    std::smatch filled;
    ASSERT_TRUE(std::regex_search(run.out, filled, std::regex("filled ([0-9]+)\n"))) << run.out;
    // Nearly all of the 23 MiB partition holds the file; none of it may lie past the real end.
    EXPECT_GT(std::stoull(filled[1].str()), 20ull << 20) << run.out;
    EXPECT_NE(run.out.find("read back whole\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("fsck 0\n"), std::string::npos) << run.out << run.err;
}

}  // namespace
}  // namespace calvora::lab
