#pragma once

#include <string>

namespace calvora::platform {

// What the medium behind a drive letter holds, as a whole: a stick that once held a live-system
// image shows up as a tiny read-only volume or as several odd partitions, and the user may want
// it back as one empty drive.
class DriveLayouts {
public:
    virtual ~DriveLayouts() = default;

    // How the removable disk behind the letter differs from one volume filling the medium, in
    // a few words ("an ISO 9660 image on the whole disk", "3 partitions"); empty when it does
    // not, or when the drive is not a removable disk.
    virtual std::string oddLayout(char letter) = 0;
};

}  // namespace calvora::platform
