#pragma once

#include "platform/local_files.h"

namespace calvora::platform::linux_os {

// Whole files and folders through POSIX calls. setHidden sets the file system's own hidden
// attribute: on FAT through FAT_IOCTL_SET_ATTRIBUTES, on exFAT the same where the kernel
// driver offers it, on NTFS through the "system.ntfs_attrib" attribute of ntfs-3g and ntfs3.
// Other file systems have no hidden attribute (a leading dot would change the name).
class LinuxLocalFiles final : public LocalFiles {
public:
    bool writeFile(std::string_view path, std::string_view bytes) override;
    std::optional<std::string> readFile(std::string_view path, std::size_t maxBytes) override;
    bool fileExists(std::string_view path) override;
    bool deleteFile(std::string_view path) override;
    std::optional<std::vector<FolderEntry>> listFolder(std::string_view path) override;
    bool removeFolder(std::string_view path) override;
    bool createFolder(std::string_view path) override;
    bool folderExists(std::string_view path) override;
    bool setHidden(std::string_view path) override;
    bool folderWritable(std::string_view path) override;
};

}  // namespace calvora::platform::linux_os
