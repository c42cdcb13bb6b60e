#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "storage/drive_table.h"

namespace calvora::storage::testing {

// Runs a shell command (with the sbin folders on PATH, where mkfs.fat and losetup live); its
// standard output and error together.
std::string shell(const std::string& command);

// The whole content of a file or device.
std::string contentOf(const std::string& path);

// The drive letter the table gives the device after a fresh scan; 0 when it has none.
char letterOf(platform::linux_os::DriveTable& table, const std::string& device);

// Loop devices over image files of the test's own, in a temporary folder of its own; all of
// them detached (with the partitions told to the kernel for them) and the folder removed when
// it goes. Needs root, losetup and mkfs.fat.
class LoopSticks {
public:
    explicit LoopSticks(const std::string& prefix);
    ~LoopSticks();
    LoopSticks(const LoopSticks&) = delete;
    LoopSticks& operator=(const LoopSticks&) = delete;

    // A loop device over a new 64 MiB image holding FAT32 with the label, and the data at
    // 40 MiB when given; empty (and a test failure) when losetup gives no loop device.
    std::string stick(const std::string& name, const std::string& label = "OLD",
                      const std::string& data = {});
    // A loop device over a new 64 MiB image that `shape` writes first.
    std::string shapedStick(const std::string& name,
                            const std::function<void(const std::string& image)>& shape);
    std::string imageOf(const std::string& loop) const;
    // The device when it is one of these loop devices, still over its own image, or one of its
    // partitions; otherwise a test failure and a path that names no device.
    std::string ours(const std::string& device) const;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_loops;
    std::map<std::string, std::string> m_images;
};

}  // namespace calvora::storage::testing
