/*
 * Fake Windows volume queries backed by two maps: drives keyed by letter and volumesWithoutLetter
 * keyed by volume id. Letter lookups go through find, which accepts only A to Z, and volume-path
 * roots go through findVolumePath, which uses DriveRoot::parse. Reads of logicalDrives are
 * counted, and the roots and device paths given to volumeInformation and openExclusive are
 * recorded for tests to check.
 */
#include "platform/fake/fake_volumes.h"

namespace calvora::platform::fake {

// Creates the letter's entry or overwrites its information and sizes, leaving its other fields,
// such as type, inUse and refusal, as they were.
FakeVolume& FakeVolumes::add(char letter, std::u16string label, std::u16string fileSystem,
                             std::int64_t total, std::int64_t free) {
    FakeVolume& volume = drives[letter];
    volume.information = VolumeInformation{std::move(label), std::move(fileSystem)};
    volume.totalBytes = total;
    volume.freeBytes = free;
    return volume;
}

// Lowercase letters find nothing, since only A to Z pass.
FakeVolume* FakeVolumes::find(char32_t letter) {
    if (letter < 'A' || letter > 'Z') {
        return nullptr;
    }
    auto it = drives.find(static_cast<char>(letter));
    return it == drives.end() ? nullptr : &it->second;
}

FakeVolume* FakeVolumes::findVolumePath(std::u16string_view root) {
    const std::optional<DriveRoot> parsed = DriveRoot::parse(root);
    if (!parsed || !parsed->isVolumePath()) {
        return nullptr;
    }
    auto it = volumesWithoutLetter.find(parsed->volumeId());
    return it == volumesWithoutLetter.end() ? nullptr : &it->second;
}

std::uint32_t FakeVolumes::logicalDrives() {
    ++logicalDrivesReads;
    std::uint32_t mask = 0;
    for (const auto& [letter, volume] : drives) {
        // Bit 0 stands for A, so drives C and E give 4 plus 16, that is 20.
        mask |= 1u << (letter - 'A');
    }
    return mask;
}

DriveTypeCode FakeVolumes::driveType(std::string_view root) {
    if (root.size() < 2 || root[1] != ':') {
        return DriveTypeCode::NoRootDir;
    }
    FakeVolume* volume = find(static_cast<unsigned char>(root[0]));
    return volume ? volume->type : DriveTypeCode::NoRootDir;
}

// A volume path is looked up by its id first; otherwise the root must start with a letter and a
// colon, as in E:.
std::optional<VolumeInformation> FakeVolumes::volumeInformation(std::u16string_view root) {
    queriedRoots.emplace_back(root);
    if (FakeVolume* volume = findVolumePath(root)) {
        return volume->information;
    }
    if (root.size() < 2 || root[1] != u':') {
        return std::nullopt;
    }
    FakeVolume* volume = find(root[0]);
    return volume ? volume->information : std::nullopt;
}

// driveNumber counts from 1 for A, so 3 means C; an unknown drive gives -1.
std::int64_t FakeVolumes::totalBytes(int driveNumber) {
    FakeVolume* volume = find(static_cast<char32_t>('A' + driveNumber - 1));
    return volume ? volume->totalBytes : -1;
}

std::int64_t FakeVolumes::freeBytes(int driveNumber) {
    FakeVolume* volume = find(static_cast<char32_t>('A' + driveNumber - 1));
    return volume ? volume->freeBytes : -1;
}

// Roots not found as volume paths fall back to the base class's answer.
std::int64_t FakeVolumes::totalBytesOfRoot(std::u16string_view root) {
    FakeVolume* volume = findVolumePath(root);
    return volume ? volume->totalBytes : Volumes::totalBytesOfRoot(root);
}

std::int64_t FakeVolumes::freeBytesOfRoot(std::u16string_view root) {
    FakeVolume* volume = findVolumePath(root);
    return volume ? volume->freeBytes : Volumes::freeBytesOfRoot(root);
}

bool FakeVolumes::openExclusive(std::u16string_view devicePath) {
    openedDevices.emplace_back(devicePath);
    // "\\?\Volume{id}"
    if (devicePath.starts_with(u"\\\\?\\") && !devicePath.ends_with(u'\\')) {
        FakeVolume* volume = findVolumePath(devicePath);
        return volume && volume->information && !volume->inUse;
    }
    // "\\.\E:"
    if (devicePath.size() != 6 || devicePath.substr(0, 4) != u"\\\\.\\" || devicePath[5] != u':') {
        return false;
    }
    FakeVolume* volume = find(devicePath[4]);
    return volume && volume->information && !volume->inUse;
}

// Only letter roots can carry a refusal; anything else gives empty text.
std::string FakeVolumes::refusalOf(std::u16string_view root) {
    FakeVolume* volume = root.size() >= 2 && root[1] == u':' ? find(root[0]) : nullptr;
    return volume ? volume->refusal : std::string();
}

}  // namespace calvora::platform::fake
