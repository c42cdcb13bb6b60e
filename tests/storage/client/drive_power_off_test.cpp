// Which devices may be powered off, and the kernel's removal, on a sysfs tree of the test's own.
#include "storage/client/drive_power_off.h"
#include "storage/discovery/power_off_check.h"
#include "storage/format/kernel_removal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "storage_test_shell.h"

namespace calvora::storage {
using namespace calvora::platform;
using namespace calvora::storage::discovery;
using namespace calvora::storage::format;
using namespace calvora::storage::client;
namespace {
namespace fs = std::filesystem;

class DrivePowerOffTest : public ::testing::Test {
protected:
    DrivePowerOffTest() {
        fs::create_directories(m_sys / "class" / "block");
        fs::create_directories(m_sys / "block");
        fs::create_directories(m_dev);
        // A USB stick with a partition, a SATA disk with one, and a loop device.
        addDisk("devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host6/target6:0:0/6:0:0:0/block",
                "sdb", {"sdb1"});
        addDisk("devices/pci0000:00/0000:00:17.0/ata1/host0/target0:0:0/0:0:0:0/block", "sda",
                {"sda1"});
        addDisk("devices/virtual/block", "loop7", {});
    }
    ~DrivePowerOffTest() override {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    void addDisk(const std::string& parent, const std::string& disk,
                 const std::vector<std::string>& partitions) {
        const fs::path folder = m_sys / parent / disk;
        fs::create_directories(folder / "device");
        std::ofstream(folder / "device" / "delete");
        fs::create_symlink(folder, m_sys / "block" / disk);
        fs::create_symlink(folder, m_sys / "class" / "block" / disk);
        std::ofstream(m_dev / disk) << "disk";
        for (const std::string& partition : partitions) {
            fs::create_directories(folder / partition);
            std::ofstream(folder / partition / "partition") << "1\n";
            fs::create_symlink(folder / partition, m_sys / "class" / "block" / partition);
        }
    }
    std::string deleteFile(const std::string& disk) {
        return testing::contentOf((m_sys / "block" / disk / "device" / "delete").string());
    }

    fs::path m_root =
        fs::temp_directory_path() / ("calvora-poweroff-" + std::to_string(::getpid()));
    fs::path m_sys = m_root / "sys";
    fs::path m_dev = m_root / "dev";
};

TEST_F(DrivePowerOffTest, OnlyAUsbDiskWithNothingMountedMayBePoweredOff) {
    struct Case {
        const char* device;
        std::vector<std::string> mounted;
        const char* disk;    // may be powered off: this disk
        const char* reason;  // otherwise why not
    };
    const Case cases[] = {
        {"sdb1", {"/dev/sda1", "tmpfs", "server:/export"}, "sdb", ""},
        {"sdb", {}, "sdb", ""},
        {"sdb", {"/dev/sdb1"}, "", "/dev/sdb1 is mounted; unmount it first"},
        {"sdb1", {"/dev/sdb"}, "", "/dev/sdb is mounted; unmount it first"},
        {"sda1", {}, "", "/dev/sda is not a USB drive"},
        {"loop7", {}, "", "/dev/loop7 is not a USB drive"},
        {"sdz", {}, "", "/dev/sdz is not there"},
        {"..", {}, "", ".. is not a device name"},
        {"../block/sdb", {}, "", "../block/sdb is not a device name"},
    };
    for (const Case& c : cases) {
        const PowerOffCheck check = checkPowerOff(c.device, m_sys.string(), c.mounted);
        EXPECT_EQ(check.disk, c.disk) << c.device;
        EXPECT_EQ(check.reason, c.reason) << c.device;
    }
}

TEST_F(DrivePowerOffTest, TheKernelRemovalFlushesAndWritesOneToTheDisksDeleteFile) {
    const platform::PowerOffResult result =
        removeDiskByKernel("sdb", m_sys.string(), m_dev.string());
    EXPECT_TRUE(result.done) << result.reason;
    EXPECT_EQ(deleteFile("sdb"), "1");
    EXPECT_EQ(deleteFile("sda"), "");

    fs::remove(m_dev / "sda");
    const platform::PowerOffResult gone = removeDiskByKernel("sda", m_sys.string(), m_dev.string());
    EXPECT_FALSE(gone.done);
    EXPECT_NE(gone.reason.find("cannot open"), std::string::npos) << gone.reason;
    EXPECT_EQ(deleteFile("sda"), "") << "nothing is removed that was not flushed";
    EXPECT_FALSE(removeDiskByKernel("../sdb", m_sys.string(), m_dev.string()).done);
}

}  // namespace
}  // namespace calvora::storage
