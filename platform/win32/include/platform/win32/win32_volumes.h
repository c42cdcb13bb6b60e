#pragma once

#include "platform/volumes.h"

namespace calvora::platform::win32 {

// Drives by letter, and volumes by their volume paths, through the kernel's volume calls.
class Win32Volumes final : public Volumes {
public:
    std::uint32_t logicalDrives() override;
    DriveTypeCode driveType(std::string_view root) override;
    std::optional<VolumeInformation> volumeInformation(std::u16string_view root) override;
    std::int64_t totalBytes(int driveNumber) override;
    std::int64_t freeBytes(int driveNumber) override;
    std::int64_t totalBytesOfRoot(std::u16string_view root) override;
    std::int64_t freeBytesOfRoot(std::u16string_view root) override;
    bool openExclusive(std::u16string_view devicePath) override;
};

}  // namespace calvora::platform::win32
