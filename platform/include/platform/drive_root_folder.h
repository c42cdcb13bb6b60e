#pragma once

#include <optional>
#include <string>

namespace calvora::platform {

// Where a drive's files can be reached: "E:\" on Windows, the volume's mount point elsewhere.
class DriveRootFolders {
public:
    virtual ~DriveRootFolders() = default;

    // The folder with a trailing delimiter; empty when the drive's files cannot be reached now
    // (no such drive, or a volume that is not mounted).
    virtual std::optional<std::string> rootFolder(char letter) = 0;
    // Gives back what rootFolder had to take to reach a drive (a volume mounted for the
    // moment); the folders it gave are gone then.
    virtual void releaseRootFolders() {}
};

}  // namespace calvora::platform
