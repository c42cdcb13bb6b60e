// Every refusal of clvra-format comes before the first write: the image (or device) is byte
// for byte as it was, a resize of --create has not happened, and a file --create would have
// made is not there.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "clvra_format_fixture.h"
#include "device_holder.h"

namespace calvora::tools::testing {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// An ordinary user, as setpriv makes one.
const std::string kAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";

class RefusalTable;

struct Refusal {
    const char* name;
    const char* arguments;  // before the target
    const char* reason;     // part of what stderr says
    std::uint64_t bytes = 64 * kMiB;
    // Makes the target from the prepared image and returns it (by default the image itself);
    // empty to skip the case.
    std::function<std::string(RefusalTable&, const std::string& image)> target = {};
    const char* prefix = "";
    int exitCode = 0;  // the one expected; 0 for any failure
};

class RefusalTable : public ClvraFormatTest, public ::testing::WithParamInterface<Refusal> {
public:
    ~RefusalTable() override {
        m_holder.release();
        if (!m_mountPoint.empty()) {
            shell("umount " + m_mountPoint);
        }
        if (m_locked >= 0) {
            ::close(m_locked);
        }
    }

    // A stick with a file system and the user's data on it.
    std::string preparedImage(std::uint64_t bytes) {
        const std::string image = folder + "/stick.img";
        shell("truncate -s " + std::to_string(bytes) + " " + image);
        shell("mkfs.fat -F " + std::string(bytes >= 64 * kMiB ? "32" : "16") + " -n KEEPME " +
              image);
        writeAt(image, bytes * 5 / 8, "the user's data");
        ::chmod(image.c_str(), 0644);
        return image;
    }

    static void writeAt(const std::string& path, std::uint64_t offset, const std::string& text) {
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, text.data(), text.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(text.size()));
        ::close(fd);
    }

    // Another program holding an image locked, as a virtual machine does.
    void lockByAnotherProgram(const std::string& image) {
        m_locked = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(m_locked, 0);
        ASSERT_EQ(flock(m_locked, LOCK_EX | LOCK_NB), 0);
    }

    // Another program reading the device raw.
    // True once the other program holds the device: it says so only after its open.
    bool holdRaw(const std::string& device) { return m_holder.hold(ours(device)); }

    bool mountNtfs(const std::string& device) {
        shell("mkntfs -Q -F -q -L MOUNTED " + ours(device));
        m_mountPoint = folder + "/mnt";
        std::filesystem::create_directory(m_mountPoint);
        // Read-only: ntfs-3g itself writes a volume it mounts read-write, which would hide
        // whether this run wrote anything.
        shell("ntfs-3g -o ro " + ours(device) + " " + m_mountPoint);
        return shell("findmnt -n " + m_mountPoint).find(m_mountPoint) != std::string::npos;
    }

    std::string mountPoint() const { return m_mountPoint; }
    std::string loopOver(const std::string& image, bool readOnly = false) {
        return attachLoop(image, readOnly);
    }

private:
    int m_locked = -1;
    calvora::testing::DeviceHolder m_holder;
    std::string m_mountPoint;
};

bool isRoot() {
    return ::geteuid() == 0;
}

// A stick as a disk image leaves it: an MBR with two partitions, the first holding FAT.
std::string partitioned(RefusalTable& test, const std::string& image) {
    test.writeAt(image, 0, std::string(512, '\0'));
    shell("printf 'label: dos\\n,16M,c\\n,24M,83\\n' | sfdisk -q " + image);
    shell("mkfs.fat -F 16 --offset 2048 " + image + " 16384");
    return image;
}

std::string onLoopDevice(RefusalTable& test, const std::string& image) {
    return isRoot() ? test.loopOver(image) : "";
}

const std::vector<Refusal> kRefusals = {
    {"LabelTooLong", "--fs FAT32 --label ABCDEFGHIJKL", "at most 11"},
    {"LabelForbiddenCharacter", "--fs FAT --label 'A*B'", "cannot hold the character '*'"},
    {"LabelOutsideTheOemCodePage",
     "--fs FAT32 --label 'A\xe2\x82\xac"
     "B'",
     "code page CP437",
     64 * kMiB,
     {},
     "LC_ALL=C.UTF-8"},
    {"VolumeTooSmall", "--fs FAT32 --label SMALL", "too small for FAT32", 16 * kMiB},
    {"ClusterTooBig", "--fs FAT32 --cluster 32768 --label BIG", "too big"},
    {"Partitions", "--label WHOLE", "partition table and 2 partitions", 64 * kMiB, partitioned},
    {"PartitionsOnALoopDevice", "--label WHOLE", "partition table and 2 partitions", 64 * kMiB,
     [](RefusalTable& t, const std::string& image) {
         partitioned(t, image);
         return onLoopDevice(t, image);
     }},
    {"ImageInUse", "--label BUSY", "is in use", 64 * kMiB,
     [](RefusalTable& t, const std::string& image) {
         t.lockByAnotherProgram(image);
         return image;
     }},
    {"LoopDeviceInUse", "--label BUSY", "Drive In Use", 64 * kMiB,
     [](RefusalTable& t, const std::string& image) {
         std::string loop = onLoopDevice(t, image);
         return !loop.empty() && t.holdRaw(loop) ? loop : "";
     }},
    {"MountedAndInUse", "--fs NTFS --label BUSY", "Drive In Use", 64 * kMiB,
     [](RefusalTable& t, const std::string& image) {
         std::string loop = onLoopDevice(t, image);
         if (loop.empty() || !haveTool("ntfs-3g") || !t.mountNtfs(loop)) {
             return std::string();
         }
         return t.holdRaw(loop) ? loop : "";
     }},
    // A stick with its lock switch on: the write protection is the reason, given before the
    // question, and not "Drive In Use".
    {"WriteProtectedLoopDevice", "--label LOCKED", "is write-protected", 64 * kMiB,
     [](RefusalTable& t, const std::string& image) {
         return isRoot() ? t.loopOver(image, true) : "";
     },
     "", 1},
    {"WriteProtectedWholeStick", "--whole-device --label LOCKED", "is write-protected", 64 * kMiB,
     [](RefusalTable& t, const std::string& image) {
         return isRoot() ? t.loopOver(image, true) : "";
     },
     "", 1},
    {"NoPermissionForTheImage", "--label MINE", "No permission", 64 * kMiB, {}, kAsNobody.c_str()},
    // Without rights a device goes to the disk service, which pkexec must authorize first.
    {"NoPermissionForTheDevice", "--label MINE", "Administrator rights are needed", 64 * kMiB,
     onLoopDevice, kAsNobody.c_str()},
};

TEST_P(RefusalTable, LeavesEverythingAsItWas) {
    const Refusal& c = GetParam();
    if (!haveTool("sfdisk") || !haveTool("setpriv") || !haveTool("mkntfs")) {
        GTEST_SKIP() << "sfdisk, setpriv and mkntfs are needed";
    }
    if (std::string(c.prefix).starts_with("setpriv") && !isRoot()) {
        GTEST_SKIP() << "running as another user needs root";
    }
    const std::string image = preparedImage(c.bytes);
    const std::string target = c.target ? c.target(*this, image) : image;
    if (target.empty()) {
        GTEST_SKIP() << "this case needs root, loop devices and ntfs-3g";
    }
    const std::string before = readFile(target);
    const bool mountedBefore = !mountPoint().empty();

    ProgramRun result = run(std::string(c.arguments) + " --yes " + target, c.prefix);

    if (c.exitCode != 0) {
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
    EXPECT_NE(result.exitCode, 0);
    EXPECT_NE(result.stderrText.find(c.reason), std::string::npos)
        << result.stderrText << result.stdoutText;
    EXPECT_TRUE(readFile(target) == before) << "the medium was changed";
    if (mountedBefore) {
        EXPECT_NE(shell("findmnt -n " + mountPoint()).find(mountPoint()), std::string::npos)
            << "a refused drive stays mounted";
    }
}

// The same refusals where --create would resize an image or make a new one (image files
// only: --create makes no devices).
class CreateRefusalTable : public RefusalTable {};

TEST_P(CreateRefusalTable, NothingIsResizedOrMade) {
    const Refusal& c = GetParam();
    if (std::string(c.prefix).starts_with("setpriv") && !isRoot()) {
        GTEST_SKIP() << "running as another user needs root";
    }
    if (!haveTool("sfdisk") || !haveTool("setpriv")) {
        GTEST_SKIP() << "sfdisk and setpriv are needed";
    }
    const std::string image = preparedImage(c.bytes);
    const std::string target = c.target ? c.target(*this, image) : image;
    const std::string before = readFile(target);
    // Larger: a resize that went first would show. The new size may bring its own reason.
    const std::string create = " --create " + std::to_string(c.bytes * 2 / kMiB) + "M";

    ProgramRun resized = run(std::string(c.arguments) + create + " --yes " + target, c.prefix);
    EXPECT_NE(resized.exitCode, 0);
    EXPECT_NE(resized.stderrText.find("clvra-format: "), std::string::npos) << resized.stderrText;
    EXPECT_TRUE(resized.stdoutText.empty()) << resized.stdoutText;
    EXPECT_TRUE(readFile(target) == before) << "the image was changed";

    if (c.target) {
        return;
    }
    const std::string fresh = folder + "/fresh.img";
    ProgramRun made = run(std::string(c.arguments) + create + " --yes " + fresh, c.prefix);
    EXPECT_NE(made.exitCode, 0);
    EXPECT_FALSE(std::filesystem::exists(fresh)) << made.stderrText;
}

void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << refusal.name;
}

INSTANTIATE_TEST_SUITE_P(Refusals, RefusalTable, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return info.param.name;
                         });

std::vector<Refusal> refusalsOfImageFiles() {
    std::vector<Refusal> refusals;
    for (const Refusal& refusal : kRefusals) {
        const std::string name = refusal.name;
        if (!refusal.target || name == "Partitions" || name == "ImageInUse") {
            refusals.push_back(refusal);
        }
    }
    return refusals;
}

INSTANTIATE_TEST_SUITE_P(Refusals, CreateRefusalTable, ::testing::ValuesIn(refusalsOfImageFiles()),
                         [](const ::testing::TestParamInfo<Refusal>& info) {
                             return info.param.name;
                         });

TEST_F(ClvraFormatTest, ACreateTooSmallForAnyFileSystemLeavesNoFile) {
    ProgramRun result = run("--create 1K --label TINY --yes tiny.img");
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.stderrText.find("too small"), std::string::npos) << result.stderrText;
    EXPECT_FALSE(std::filesystem::exists(folder + "/tiny.img"));
}

// Accented labels the code page holds, typed in a UTF-8 terminal.
TEST_F(ClvraFormatTest, AccentedLabelsReachEveryFileSystem) {
    for (const char* fileSystem : {"FAT", "FAT32", "EXFAT", "NTFS"}) {
        for (const char* label : {"caf\xc3\xa9", "\xc3\x84\xc3\x96\xc3\x9c"}) {
            ProgramRun result = run(std::string("--fs ") + fileSystem + " --create 64M --label '" +
                                        label + "' --yes accent.img",
                                    "LC_ALL=C.UTF-8");
            ASSERT_EQ(result.exitCode, 0) << fileSystem << " " << label << "\n"
                                          << result.stdoutText << result.stderrText;
            // Capitals on FAT, as Windows writes them; the others keep the label's case.
            const std::string expected =
                std::string(label) == "caf\xc3\xa9"
                    ? (std::string(fileSystem).starts_with("FAT") ? "CAF\xc3\x89" : "CAF\xc3\xa9")
                    : label;
            // blkid gives a FAT label in its OEM bytes; fatlabel decodes them.
            const std::string stored =
                std::string(fileSystem).starts_with("FAT")
                    ? shell("LC_ALL=C.UTF-8 fatlabel " + folder + "/accent.img")
                    : shell("blkid -p -s LABEL -o value " + folder + "/accent.img");
            EXPECT_EQ(stored.substr(0, stored.find('\n')), expected) << fileSystem;
            std::filesystem::remove(folder + "/accent.img");
        }
    }
}

}  // namespace
}  // namespace calvora::tools::testing
