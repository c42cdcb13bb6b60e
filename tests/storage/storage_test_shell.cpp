#include "storage_test_shell.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace calvora::storage::testing {

std::string shell(const std::string& command) {
    std::string output;
    FILE* pipe = popen(("PATH=$PATH:/usr/sbin:/sbin " + command + " 2>&1").c_str(), "r");
    char buffer[4096];
    std::size_t n = 0;
    while (pipe != nullptr && (n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, n);
    }
    if (pipe != nullptr) {
        pclose(pipe);
    }
    return output;
}

std::string contentOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

char letterOf(platform::linux_os::DriveTable& table, const std::string& device) {
    table.refresh();
    for (const platform::linux_os::VolumeDevice& drive : table.drives()) {
        if (drive.path == device) {
            return drive.letter;
        }
    }
    return 0;
}

LoopSticks::LoopSticks(const std::string& prefix)
    : m_folder(std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_folder);
}

LoopSticks::~LoopSticks() {
    for (const std::string& loop : m_loops) {
        // Partitions told to the kernel by hand go with their disk only when removed first.
        shell("partx -d " + loop);
        shell("losetup -d " + loop);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string LoopSticks::stick(const std::string& name, const std::string& label,
                              const std::string& data) {
    return shapedStick(name, [&](const std::string& image) {
        shell("mkfs.fat -F 32 -n " + label + " " + image);
        if (!data.empty()) {
            std::ofstream(image, std::ios::in | std::ios::out | std::ios::binary).seekp(40 << 20)
                << data;
        }
    });
}

std::string LoopSticks::shapedStick(const std::string& name,
                                    const std::function<void(const std::string& image)>& shape) {
    const std::string image = (m_folder / name).string();
    shell("truncate -s 64M " + image);
    shape(image);
    std::string loop = shell("losetup --find --show " + image);
    loop = loop.substr(0, loop.find('\n'));
    if (!loop.starts_with("/dev/loop")) {
        ADD_FAILURE() << "losetup: " << loop;
        return {};
    }
    m_loops.push_back(loop);
    m_images[loop] = image;
    return loop;
}

std::string LoopSticks::imageOf(const std::string& loop) const {
    auto found = m_images.find(loop);
    return found != m_images.end() ? found->second : std::string();
}

std::string LoopSticks::ours(const std::string& device) const {
    for (const std::string& loop : m_loops) {
        const std::string backing =
            shell("cat /sys/block/" + loop.substr(5) + "/loop/backing_file");
        if ((device == loop || device.starts_with(loop + "p")) && backing == imageOf(loop) + "\n") {
            return device;
        }
    }
    ADD_FAILURE() << "refusing " << device << ": not a loop device of this test";
    return "/nonexistent";
}

}  // namespace calvora::storage::testing
