// Private mounts of FAT, exFAT and NTFS volumes on loop devices the test attaches over its own
// image files: the kernel's driver where it has one, the FUSE driver otherwise. Root only.
#include "storage/format/private_mounts.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "format_library_fixture.h"
#include "temp_folder.h"

namespace calvora::storage::testing {
using namespace calvora::platform;
using namespace calvora::storage;
using namespace calvora::storage::format;
namespace {
using calvora::testing::LoopStickTest;

namespace fs = std::filesystem;

// The mount options of the mount on the folder, or empty when there is none.
std::string mountOptionsOf(const std::string& folder) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string skip, mountPoint, options;
        fields >> skip >> skip >> skip >> skip >> mountPoint >> options;
        if (mountPoint == folder) {
            return options;
        }
    }
    return {};
}

struct FileSystemCase {
    const char* name;
    const char* mkfs;
    const char* fuseTool;
};

void PrintTo(const FileSystemCase& c, std::ostream* out) {
    *out << c.name;
}

class PrivateMountTest : public LoopStickTest<::testing::TestWithParam<FileSystemCase>> {
protected:
    PrivateMountTest()
        : LoopStickTest("calvora-private-mounts",
                        {"blkid", "mkfs.fat", "mkfs.exfat", "mkfs.ntfs"}) {}
    void SetUp() override {
        LoopStickTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        loop = sticks().attach(sticks().image("stick.img", 64 * 1024 * 1024));
        ASSERT_TRUE(loop.starts_with("/dev/loop")) << loop;
        base = temp.file("mounts");
    }
    // Whether the file system can be mounted here: the kernel's driver or the FUSE tool.
    bool driverMissing(const FileSystemCase& c) {
        return !fs::exists(std::string("/usr/bin/") + c.fuseTool) &&
               !fs::exists(std::string("/usr/sbin/") + c.fuseTool) &&
               !fs::exists(std::string("/sbin/") + c.fuseTool);
    }

    TempFolder temp;
    std::string loop;
    std::string base;
};

TEST_P(PrivateMountTest, TheVolumeIsTheOwnersBehindNosuidNodevAndGoneAfterTheUnmount) {
    const FileSystemCase& c = GetParam();
    if (driverMissing(c)) {
        GTEST_SKIP() << c.fuseTool << " is not installed";
    }
    ASSERT_EQ(runCommand(std::string(c.mkfs) + " " + sticks().ours(loop)).status, 0);
    PrivateMounter mounts({4321, 4322}, base);
    const std::optional<std::string> folder = mounts.mount(loop);
    ASSERT_TRUE(folder) << mounts.lastError();
    EXPECT_EQ(fs::path(*folder).parent_path(), fs::path(base));
    struct stat status {};
    ASSERT_EQ(::stat(folder->c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 4322u);
    EXPECT_EQ(status.st_mode & 077, 0u) << "nobody else reaches the files";
    struct stat baseStatus {};
    ASSERT_EQ(::stat(base.c_str(), &baseStatus), 0);
    EXPECT_EQ(baseStatus.st_mode & 0777, 0711u);
    const std::string options = mountOptionsOf(*folder);
    EXPECT_NE(options.find("nosuid"), std::string::npos) << options;
    EXPECT_NE(options.find("nodev"), std::string::npos) << options;
    EXPECT_NE(options.find("noexec"), std::string::npos) << options;

    std::ofstream(*folder + "/kept.txt") << "written through the private mount";
    ASSERT_TRUE(mounts.unmount(loop)) << mounts.lastError();
    EXPECT_TRUE(mountOptionsOf(*folder).empty()) << "the mount is gone";
    EXPECT_FALSE(fs::exists(*folder)) << "and so is its folder";
    EXPECT_FALSE(mounts.unmount(loop)) << "nothing left to undo";

    // Written for good: the next mount finds the file; the mounter unmounts it when it goes.
    std::string again;
    {
        PrivateMounter later({0, 0}, base);
        again = later.mount(loop).value_or("");
        ASSERT_FALSE(again.empty()) << later.lastError();
        std::ifstream kept(again + "/kept.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}),
                  "written through the private mount");
    }
    EXPECT_TRUE(mountOptionsOf(again).empty());
}

INSTANTIATE_TEST_SUITE_P(FileSystems, PrivateMountTest,
                         ::testing::Values(FileSystemCase{"fat", "mkfs.fat -F 32", "fusefat"},
                                           FileSystemCase{"exfat", "mkfs.exfat",
                                                          "mount.exfat-fuse"},
                                           FileSystemCase{"ntfs", "mkfs.ntfs -Q -F", "ntfs-3g"}),
                         [](const auto& info) { return std::string(info.param.name); });

class PrivateMountRefusalTest : public PrivateMountTest {};

TEST_F(PrivateMountRefusalTest, OtherFileSystemsAreNotMountedAndOnlyNtfsIsCompressed) {
    if (!haveTool("mkfs.ext2")) {
        GTEST_SKIP() << "mkfs.ext2 is not installed";
    }
    ASSERT_EQ(runCommand("mkfs.ext2 -q -F " + sticks().ours(loop)).status, 0);
    PrivateMounter mounts({0, 0}, base);
    EXPECT_FALSE(mounts.mount(loop));
    EXPECT_NE(mounts.lastError().find("no FAT, exFAT or NTFS"), std::string::npos);
    EXPECT_FALSE(mounts.mount("/dev/null"));
    ASSERT_EQ(runCommand("mkfs.fat -F 32 " + sticks().ours(loop)).status, 0);
    EXPECT_FALSE(mounts.compress(loop, true));
    EXPECT_TRUE(!fs::exists(base) || fs::is_empty(base)) << "no folder left behind";
}

// What Windows' volume compression does: the root folder gets the compressed attribute, so
// files made in it are compressed.
TEST_F(PrivateMountRefusalTest, CompressionSetsTheCompressedAttributeOfTheNtfsRootFolder) {
    if (!haveTool("ntfsinfo") || !ntfsCompressionAvailable()) {
        GTEST_SKIP() << "ntfs-3g is not installed";
    }
    ASSERT_EQ(runCommand("mkfs.ntfs -Q -F " + sticks().ours(loop)).status, 0);
    PrivateMounter mounts({0, 0}, base);
    EXPECT_TRUE(mounts.canCompress());
    ASSERT_TRUE(mounts.compress(loop, true)) << mounts.lastError();
    const auto root = runCommand("ntfsinfo -i 5 " + loop);
    EXPECT_NE(root.output.find("COMPRESSED"), std::string::npos) << root.output;
    EXPECT_TRUE(fs::is_empty(base)) << "the mount is gone";
    ASSERT_TRUE(mounts.compress(loop, false)) << mounts.lastError();
    EXPECT_EQ(runCommand("ntfsinfo -i 5 " + loop).output.find("COMPRESSED"), std::string::npos);
}

}  // namespace
}  // namespace calvora::storage::testing
