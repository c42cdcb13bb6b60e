// The identity of the medium behind a letter tells a swapped medium from the one that was
// there, even on the same device. Loop devices of the test's own, root only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "loop_sticks.h"
#include "storage/discovery/drive_table.h"
#include "storage/discovery/linux_drive_identity.h"
#include "test_shell.h"

namespace calvora::storage::discovery {
using namespace calvora::platform;
namespace {

using calvora::testing::haveTool;
using calvora::testing::LoopSticks;
using calvora::testing::runCommand;

TEST(LinuxDriveIdentities, AnotherMediumOnTheSameLoopDeviceIsAnotherIdentity) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    if (!haveTool("mkfs.fat")) {
        GTEST_SKIP() << "mkfs.fat is not installed";
    }
    LoopSticks sticks("calvora-identity");
    const std::string first = sticks.image("first.img", 32 << 20);
    ASSERT_EQ(runCommand("mkfs.fat -F 32 " + first).status, 0);
    // A copy: even the volume serial is the same, only the medium is another.
    const std::string second = (sticks.folder() / "second.img").string();
    std::filesystem::copy_file(first, second);
    const std::string loop = sticks.attach(first);
    ASSERT_FALSE(loop.empty());

    DriveTable table;
    LinuxDriveIdentities identities(table);
    const AttachResult drive = table.attach(loop);
    ASSERT_TRUE(drive.ok()) << drive.error;
    const auto before = identities.identityOf(drive.letter);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->device, loop);
    EXPECT_EQ(before->sizeBytes, 32 << 20);
    EXPECT_EQ(identities.identityOf(drive.letter), before);  // asked again: the same
    EXPECT_FALSE(identities.rootFolder(drive.letter));       // not mounted

    // The same size, the same device name, the same content, another medium.
    ASSERT_TRUE(sticks.reattach(loop, second));
    // The new medium may get another letter: loop devices of tests running beside this one come
    // and go in the same table, and a new medium takes the lowest free letter.
    char letterAfter = 0;
    table.refresh();
    for (const VolumeDevice& device : table.drives()) {
        if (device.path == loop) {
            letterAfter = device.letter;
        }
    }
    const auto after = identities.identityOf(letterAfter);
    const auto atTheFirstLetter = identities.identityOf(drive.letter);
    sticks.detach(loop);

    ASSERT_TRUE(after) << "the table should still list the loop device";
    EXPECT_EQ(after->device, before->device);
    EXPECT_NE(after->serial, before->serial);
    EXPECT_NE(atTheFirstLetter, before);

    std::string used;
    for (const VolumeDevice& device : table.drives()) {
        used += device.letter;
    }
    // A letter nobody holds has no identity (when the machine has one left).
    for (char unused = 'Z'; unused >= 'A'; --unused) {
        if (used.find(unused) == std::string::npos) {
            EXPECT_FALSE(identities.identityOf(unused)) << unused;
            break;
        }
    }
}

}  // namespace
}  // namespace calvora::storage::discovery
