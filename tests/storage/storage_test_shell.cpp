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

LoopSticks::LoopSticks(const std::string& prefix)
    : m_folder(std::filesystem::temp_directory_path() /
               (prefix + "-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(m_folder);
}

LoopSticks::~LoopSticks() {
    for (const std::string& loop : m_loops) {
        shell("losetup -d " + loop);
    }
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

std::string LoopSticks::stick(const std::string& name, const std::string& label,
                              const std::string& data) {
    const std::string image = (m_folder / name).string();
    shell("truncate -s 64M " + image + " && mkfs.fat -F 32 -n " + label + " " + image);
    if (!data.empty()) {
        std::ofstream(image, std::ios::in | std::ios::out | std::ios::binary).seekp(40 << 20)
            << data;
    }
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

}  // namespace calvora::storage::testing
