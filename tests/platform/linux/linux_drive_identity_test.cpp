// The identity of the medium behind a letter tells a swapped medium from the one that was
// there, even on the same device. Loop devices of the test's own, root only.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "format_library_fixture.h"
#include "storage/drive_table.h"
#include "storage/linux_drive_identity.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

using testing::haveTool;
using testing::runCommand;

std::string makeImage(TempFolder& temp, const std::string& name, std::uintmax_t bytes) {
    const std::string path = temp.file(name);
    { std::ofstream(path).close(); }
    std::filesystem::resize_file(path, bytes);
    return path;
}

TEST(LinuxDriveIdentities, AnotherMediumOnTheSameLoopDeviceIsAnotherIdentity) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "loop devices need root";
    }
    if (!haveTool("losetup") || !haveTool("mkfs.fat")) {
        GTEST_SKIP() << "losetup or mkfs.fat is not installed";
    }
    TempFolder temp;
    const std::string first = makeImage(temp, "first.img", 32 << 20);
    ASSERT_EQ(runCommand("mkfs.fat -F 32 " + first).status, 0);
    // A copy: even the volume serial is the same, only the medium is another.
    const std::string second = temp.file("second.img");
    std::filesystem::copy_file(first, second);
    const auto attached = runCommand("losetup --find --show " + first);
    const std::string loop = attached.output.substr(0, attached.output.find('\n'));
    ASSERT_TRUE(attached.status == 0 && loop.starts_with("/dev/loop")) << attached.output;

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
    runCommand("losetup -d " + loop);
    // A drive scan beside this test may hold the device for a moment, which delays the detach.
    auto swapped = runCommand("losetup " + loop + " " + second);
    for (int attempt = 0; swapped.status != 0 && attempt < 40; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        swapped = runCommand("losetup " + loop + " " + second);
    }
    ASSERT_EQ(swapped.status, 0) << swapped.output;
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
    runCommand("losetup -d " + loop);

    ASSERT_TRUE(after) << "the table should still list the loop device";
    EXPECT_EQ(after->device, before->device);
    EXPECT_NE(after->serial, before->serial);
    EXPECT_NE(atTheFirstLetter, before);

    std::string used;
    for (const VolumeDevice& device : table.drives()) {
        used += device.letter;
    }
    char unused = 'Z';
    while (unused > 'A' && used.find(unused) != std::string::npos) {
        --unused;
    }
    EXPECT_FALSE(identities.identityOf(unused));
}

}  // namespace
}  // namespace calvora::platform::linux_os
