#pragma once

#include <string>

#include "platform/volumes.h"

namespace calvora::platform {

// What the file manager calls a drive of a type when its volume has no label, e.g. "USB Drive".
inline std::u16string driveTypeName(DriveTypeCode type) {
    switch (type) {
        case DriveTypeCode::Removable:
            return u"USB Drive";
        case DriveTypeCode::Fixed:
            return u"Local Disk";
        case DriveTypeCode::Remote:
            return u"Network Drive";
        case DriveTypeCode::CdRom:
            return u"CD Drive";
        case DriveTypeCode::RamDisk:
            return u"RAM Disk";
        default:
            return u"Drive";
    }
}

}  // namespace calvora::platform
