#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/volumes.h"

namespace calvora::platform::fake {

struct FakeVolume {
    DriveTypeCode type = DriveTypeCode::Removable;
    std::optional<VolumeInformation> information;  // empty: the query fails
    std::int64_t totalBytes = -1;
    std::int64_t freeBytes = -1;
    bool inUse = false;   // exclusive open fails
    std::string refusal;  // refusalOf's answer
};

// Drives by letter ('A' to 'Z'), and volumes without one by their volume path ids, scripted by
// the test.
class FakeVolumes final : public Volumes {
public:
    std::map<char, FakeVolume> drives;
    std::map<std::string, FakeVolume> volumesWithoutLetter;  // by id, in small letters

    // What it was asked. A reading of the drive mask is where the Linux drive table rescans.
    int logicalDrivesReads = 0;
    std::vector<std::u16string> queriedRoots;
    std::vector<std::u16string> openedDevices;

    // A formatted removable drive with the given label, file system and sizes.
    FakeVolume& add(char letter, std::u16string label, std::u16string fileSystem,
                    std::int64_t total, std::int64_t free);

    std::uint32_t logicalDrives() override;
    DriveTypeCode driveType(std::string_view root) override;
    std::optional<VolumeInformation> volumeInformation(std::u16string_view root) override;
    std::int64_t totalBytes(int driveNumber) override;
    std::int64_t freeBytes(int driveNumber) override;
    std::int64_t totalBytesOfRoot(std::u16string_view root) override;
    std::int64_t freeBytesOfRoot(std::u16string_view root) override;
    bool openExclusive(std::u16string_view devicePath) override;
    std::string refusalOf(std::u16string_view root) override;

private:
    FakeVolume* find(char32_t letter);
    // A volume path root's volume (also without its final backslash); none for a letter's.
    FakeVolume* findVolumePath(std::u16string_view root);
};

}  // namespace calvora::platform::fake
