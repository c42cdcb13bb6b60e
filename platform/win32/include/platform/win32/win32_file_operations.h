#pragma once

#include "platform/byte_files.h"
#include "platform/file_operations.h"

namespace calvora::platform::win32 {

// SHFileOperationA on one item, and the folder helpers.
class Win32FileOperations final : public FileOperations {
public:
    int shFileOperation(FileOperationRequest& request) override;
    bool directoryExists(std::string_view path) override;
    bool forceDirectories(std::string_view path) override;
};

// Files through CreateFileA, SetFilePointerEx, ReadFile and WriteFile.
class Win32ByteFiles final : public ByteFiles {
public:
    std::unique_ptr<ByteFile> openExisting(std::string_view path) override;
};

}  // namespace calvora::platform::win32
