#include "storage_test_shell.h"

#include <fstream>
#include <sstream>

namespace calvora::storage::testing {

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

}  // namespace calvora::storage::testing
