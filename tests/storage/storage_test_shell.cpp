/*
 * Helpers shared by the storage tests: reading a whole file or device, asking the mount table
 * about a folder, finding a device's letter after a rescan, and a fake device list that offers one
 * removable device at letter E.
 */
#include "storage_test_shell.h"

#include <fstream>
#include <sstream>

namespace calvora::storage::testing {
using namespace calvora::platform;

std::string contentOf(const std::string& path) {
    // Binary mode keeps a device's bytes unaltered; a path that cannot be opened yields an empty
    // string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

bool isMounted(const std::string& folder) {
    std::ifstream table("/proc/self/mountinfo");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string skip, mountPoint;
        // The fifth field of each mountinfo line is the mount point, after the mount ID, parent
        // ID, major:minor and root.
        fields >> skip >> skip >> skip >> skip >> mountPoint;
        if (mountPoint == folder) {
            return true;
        }
    }
    return false;
}

char letterOf(storage::discovery::DriveTable& table, const std::string& device) {
    // Refreshing first makes the letter reflect devices attached since the table was last scanned.
    table.refresh();
    for (const storage::VolumeDevice& drive : table.drives()) {
        if (drive.path == device) {
            return drive.letter;
        }
    }
    return 0;
}

OneDrive::OneDrive(std::string path) {
    m_device.letter = 'E';
    m_device.path = std::move(path);
    m_device.type = platform::DriveTypeCode::Removable;
}

std::optional<storage::VolumeDevice> OneDrive::deviceFor(const platform::DriveRoot& root) {
    // Only letter E answers; every other root gets no device.
    return root.letter() == 'E' ? std::optional(m_device) : std::nullopt;
}

storage::ExclusiveUse OneDrive::releaseForExclusiveUse(const platform::DriveRoot&) {
    return storage::ExclusiveUse::Granted;
}

storage::ExclusiveUse OneDrive::releaseWholeDisk(const platform::DriveRoot&) {
    return storage::ExclusiveUse::Granted;
}

}  // namespace calvora::storage::testing
