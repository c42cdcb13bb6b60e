/*
 * Passes a file request to SHFileOperationA, and creates a folder path one level at a time.
 * shFileOperation checks the request, refuses wildcards and missing sources, builds the
 * double-zero name lists the shell needs and copies the abort flag back into the request.
 * forceDirectories drops trailing separators, recurses to make the parent first and stops at a
 * drive or share root.
 */
#include "platform/win32/win32_file_operations.h"

#include <windows.h>
//
#include <shellapi.h>

#include "platform/win32/file_attributes.h"
#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

// The shell takes lists of names, each closed by a zero and the list by one more.
std::string nameList(const std::string& name) {
    std::string list = name;
    list.push_back('\0');
    list.push_back('\0');
    return list;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

}  // namespace

int Win32FileOperations::shFileOperation(FileOperationRequest& request) {
    const auto from = terminated(request.from);
    const auto to = terminated(request.to);
    const auto title = terminated(request.progressTitle);
    // A function outside kFoMove..kFoRename, an empty source, or any text terminated() rejects
    // gives kFileOpInvalidParameter before the shell is called.
    if (!from || !to || !title || from->empty() || request.function < kFoMove ||
        request.function > kFoRename) {
        return kFileOpInvalidParameter;
    }
    // A wildcard would widen the operation to items nobody named.
    if (from->find_first_of("*?") != std::string::npos) {
        return kFileOpInvalidParameter;
    }
    // Some shells report a move of a missing item as a success: answer for them.
    if (!isFile(*from) && !isFolder(*from)) {
        return kFileOpFileNotFound;
    }
    const std::string fromList = nameList(*from);
    const std::string toList = nameList(*to);
    SHFILEOPSTRUCTA operation{};
    operation.hwnd = reinterpret_cast<HWND>(request.ownerWindow);
    operation.wFunc = request.function;
    operation.pFrom = fromList.c_str();
    operation.pTo = request.function == kFoDelete ? nullptr : toList.c_str();
    operation.fFlags = request.flags;
    operation.fAnyOperationsAborted = request.anyOperationsAborted ? TRUE : FALSE;
    operation.hNameMappings = nullptr;
    operation.lpszProgressTitle = title->c_str();
    const int result = ::SHFileOperationA(&operation);
    request.anyOperationsAborted = operation.fAnyOperationsAborted != FALSE;
    // A zero result with the abort flag set still means the work was cut short, so it is reported
    // as kFileOpFailed.
    if (result == 0 && request.anyOperationsAborted) {
        return kFileOpFailed;
    }
    return result;
}

bool Win32FileOperations::directoryExists(std::string_view path) {
    return isFolder(path);
}

bool Win32FileOperations::forceDirectories(std::string_view path) {
    while (!path.empty() && isSeparator(path.back())) {
        path.remove_suffix(1);
    }
    if (path.empty() || !terminated(path)) {
        return false;
    }
    if (directoryExists(path)) {
        return true;
    }
    std::size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1])) {
        --cut;
    }
    // A drive ("E:") or a share root ends the walk up.
    const std::string_view parent = path.substr(0, cut);
    const bool parentIsRoot =
        parent.empty() || (parent.size() == 3 && parent[1] == ':') ||
        (parent.size() >= 2 && isSeparator(parent[0]) && isSeparator(parent[1]) &&
         parent.find_first_of("\\/", 2) == parent.size() - 1);
    if (!parentIsRoot && !forceDirectories(parent)) {
        return false;
    }
    const std::string folder(path);
    ::CreateDirectoryA(folder.c_str(), nullptr);
    return directoryExists(folder);
}

}  // namespace calvora::platform::win32
