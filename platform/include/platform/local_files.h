#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace calvora::platform {

// One entry of a folder.
struct FolderEntry {
    std::string name;
    bool isFolder = false;
};

// Whole-file and folder services for the log files. Paths use the platform's delimiter.
class LocalFiles {
public:
    virtual ~LocalFiles() = default;

    // Creates or replaces the file with bytes; false when any step failed.
    virtual bool writeFile(std::string_view path, std::string_view bytes) = 0;
    // The whole file; empty when it cannot be read or is larger than maxBytes.
    virtual std::optional<std::string> readFile(std::string_view path, std::size_t maxBytes) = 0;
    virtual bool fileExists(std::string_view path) = 0;
    // DeleteFileA: false when the file is missing or cannot be deleted.
    virtual bool deleteFile(std::string_view path) = 0;
    // Every entry of the folder ("." and ".." left out); empty when the folder cannot be read.
    virtual std::optional<std::vector<FolderEntry>> listFolder(std::string_view path) = 0;
    // RemoveDirectoryA: only an empty folder is removed.
    virtual bool removeFolder(std::string_view path) = 0;
    // CreateDirectoryA: false when it exists already or cannot be created.
    virtual bool createFolder(std::string_view path) = 0;
    virtual bool folderExists(std::string_view path) = 0;
    // SetFileAttributesA with FILE_ATTRIBUTE_HIDDEN: the file system's own hidden attribute.
    // False, with nothing changed, where the file system has none.
    virtual bool setHidden(std::string_view path) = 0;
    // Whether this process may create files in the folder.
    virtual bool folderWritable(std::string_view path) = 0;
};

}  // namespace calvora::platform
