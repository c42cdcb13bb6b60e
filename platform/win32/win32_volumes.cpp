/*
 * Answers drive questions: the bitmask of present letters, drive type, volume label and file
 * system, capacity and free space, and whether a device can be opened for exclusive writing.
 * QuietErrors wraps each call that touches a possibly empty drive and restores the previous error
 * mode afterwards. Capacity is looked up either by drive number or by a root parsed into
 * DriveRoot, and -1 stands for unknown.
 */
#include "platform/win32/win32_volumes.h"

#include <windows.h>

#include "platform/win32/wide_text.h"

namespace calvora::platform::win32 {

namespace {

// An empty drive must not bring up the system's "insert a disk" box.
class QuietErrors {
public:
    // SetErrorMode returns the previous mode, which the destructor puts back, so the setting lasts
    // only for the guard's scope.
    QuietErrors() : m_previous(::SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~QuietErrors() { ::SetErrorMode(m_previous); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

private:
    UINT m_previous;
};

// Both fields stay -1 when the size could not be read.
struct DiskSpace {
    std::int64_t total = -1;
    std::int64_t free = -1;
};

// GetDiskFreeSpaceExW takes a letter's root and a volume path root alike.
DiskSpace diskSpace(const DriveRoot& root) {
    const auto text = terminatedWide(root.text16());
    if (root.empty() || !text) {
        return {};
    }
    const QuietErrors quiet;
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    // The bytes available to the caller, which may be limited by quota, are read but not reported;
    // only the total and free counts are returned.
    if (!::GetDiskFreeSpaceExW(text->c_str(), &available, &total, &free)) {
        return {};
    }
    return {static_cast<std::int64_t>(total.QuadPart), static_cast<std::int64_t>(free.QuadPart)};
}

DiskSpace diskSpace(int driveNumber) {
    // Drive numbers run from 1 for A to 26 for Z, so 3 gives 'C'; anything outside that range is
    // unknown.
    if (driveNumber < 1 || driveNumber > 26) {
        return {};
    }
    return diskSpace(DriveRoot(static_cast<char>('A' + driveNumber - 1)));
}

}  // namespace

std::uint32_t Win32Volumes::logicalDrives() {
    return ::GetLogicalDrives();
}

DriveTypeCode Win32Volumes::driveType(std::string_view root) {
    const auto text = terminated(root);
    if (!text) {
        return DriveTypeCode::NoRootDir;
    }
    const UINT code = ::GetDriveTypeA(text->c_str());
    // Codes up to DRIVE_RAMDISK are cast straight to DriveTypeCode, and any larger code becomes
    // Unknown.
    return code <= DRIVE_RAMDISK ? static_cast<DriveTypeCode>(code) : DriveTypeCode::Unknown;
}

std::optional<VolumeInformation> Win32Volumes::volumeInformation(std::u16string_view root) {
    const auto text = terminatedWide(root);
    if (!text) {
        return std::nullopt;
    }
    wchar_t name[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    const QuietErrors quiet;
    if (!::GetVolumeInformationW(text->c_str(), name, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                 fileSystem, MAX_PATH + 1)) {
        return std::nullopt;
    }
    return VolumeInformation{fromWide(name), fromWide(fileSystem)};
}

std::int64_t Win32Volumes::totalBytes(int driveNumber) {
    return diskSpace(driveNumber).total;
}

std::int64_t Win32Volumes::freeBytes(int driveNumber) {
    return diskSpace(driveNumber).free;
}

std::int64_t Win32Volumes::totalBytesOfRoot(std::u16string_view root) {
    // A root that does not parse falls back to a default DriveRoot, and diskSpace returns -1 for
    // an empty root.
    return diskSpace(DriveRoot::parse(root).value_or(DriveRoot())).total;
}

std::int64_t Win32Volumes::freeBytesOfRoot(std::u16string_view root) {
    return diskSpace(DriveRoot::parse(root).value_or(DriveRoot())).free;
}

bool Win32Volumes::openExclusive(std::u16string_view devicePath) {
    const auto path = terminatedWide(devicePath);
    if (!path) {
        return false;
    }
    // Share mode 0 asks for exclusive access, so the open fails while anything else holds the
    // device. The handle is closed immediately, which makes this only a test.
    const HANDLE handle = ::CreateFileW(path->c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

}  // namespace calvora::platform::win32
