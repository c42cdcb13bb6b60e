/*
 * Declares the Windows overrides of FolderTree. Optional results let findEntry and readFile report
 * absence apart from empty text.
 */
#pragma once

#include "platform/folder_tree.h"

namespace calvora::platform::win32 {

// Folders and files through CreateDirectoryA, GetFileAttributesA, FindFirstFileA and ReadFile.
class Win32FolderTree final : public FolderTree {
public:
    bool createFolder(std::string_view path) override;
    bool folderExists(std::string_view path) override;
    std::optional<std::string> findEntry(std::string_view folder, std::string_view name) override;
    std::vector<std::string> findFiles(std::string_view folder, std::string_view suffix) override;
    // maxBytes is the caller's cap on how much of the file is read.
    std::optional<std::string> readFile(std::string_view path, std::size_t maxBytes) override;
};

}  // namespace calvora::platform::win32
