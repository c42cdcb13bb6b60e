/*
 * Classifies a path as a folder or a non-folder entry from one GetFileAttributesA call; a missing
 * entry, an empty path and a path holding a NUL count as neither.
 */
#include "platform/win32/file_attributes.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

// INVALID_FILE_ATTRIBUTES when the entry is missing or the path unusable.
DWORD attributesOf(std::string_view path) {
    const auto text = terminated(path);
    // An empty path is refused here and never passed to Windows.
    return text && !text->empty() ? ::GetFileAttributesA(text->c_str()) : INVALID_FILE_ATTRIBUTES;
}

}  // namespace

bool isFolder(std::string_view path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool isFile(std::string_view path) {
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace calvora::platform::win32
