#pragma once

#include <optional>
#include <string>

#include "storage/discovery/fs_space.h"
#include "storage/discovery/volume_probe.h"

namespace calvora::storage::discovery {

// What one read of a volume's medium tells: its file system and label, and for FAT, exFAT and
// NTFS its total and free bytes.
struct VolumeContents {
    // This process may not read the medium: who asks then has what udev found on it.
    bool readDenied = false;
    std::optional<ProbedFileSystem> fileSystem;
    std::optional<FileSystemSpace> space;
};

// Reads a volume's medium: the drive table asks it once per volume and scan, whichever of
// the label, the file system, the size and the free space is asked first.
class VolumeReader {
public:
    virtual ~VolumeReader() = default;
    // withSpace: the total and free bytes are wanted too (a volume that is not mounted).
    virtual VolumeContents contentsOf(const std::string& path, bool withSpace) = 0;
};

// Opens the device or image file once: libblkid's probe and the on-disk readers share the
// descriptor (and so its first sectors).
class LinuxVolumeReader final : public VolumeReader {
public:
    VolumeContents contentsOf(const std::string& path, bool withSpace) override;
};

}  // namespace calvora::storage::discovery
