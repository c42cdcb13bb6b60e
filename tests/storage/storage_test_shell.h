#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace calvora::storage::testing {

// Runs a shell command (with the sbin folders on PATH, where mkfs.fat and losetup live); its
// standard output and error together.
std::string shell(const std::string& command);

// The whole content of a file or device.
std::string contentOf(const std::string& path);

// Loop devices over image files of the test's own, in a temporary folder of its own; all of
// them detached and the folder removed when it goes. Needs root, losetup and mkfs.fat.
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
    std::string imageOf(const std::string& loop) const;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
    std::vector<std::string> m_loops;
    std::map<std::string, std::string> m_images;
};

}  // namespace calvora::storage::testing
