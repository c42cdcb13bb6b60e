/*
 * Gives Windows-style display names and desktop icon names for a drive root, using the volume
 * label and drive type that Volumes reports.
 */
#include "platform/linux/linux_drive_shell.h"

#include "platform/drive_type_names.h"

namespace calvora::platform::linux_os {
LinuxDriveShell::LinuxDriveShell(Volumes& volumes) : m_volumes(volumes) {}

std::u16string LinuxDriveShell::displayName(std::string_view root) {
    // Only roots that begin with a letter and a colon, such as "E:" or "E:\", are named; anything
    // else gets an empty name.
    if (root.size() < 2 || root[1] != ':') {
        return {};
    }
    // Going through unsigned char keeps a byte above 127 from turning negative before it is
    // widened.
    const char16_t letter = static_cast<unsigned char>(root[0]);
    const std::u16string wideRoot{letter, u':', u'\\'};
    std::u16string name;
    if (auto information = m_volumes.volumeInformation(wideRoot)) {
        name = information->volumeName;
    }
    if (name.empty()) {
        name = driveTypeName(m_volumes.driveType(root));
    }
    // A volume labelled "DATA" on E gives "DATA (E:)"; a volume without a label shows its drive
    // type name instead.
    return name + u" (" + letter + u":)";
}

std::string LinuxDriveShell::iconName(std::string_view root) {
    switch (m_volumes.driveType(root)) {
        case DriveTypeCode::Removable:
            return "drive-removable-media-usb";
        case DriveTypeCode::Remote:
            return "network-server";
        case DriveTypeCode::CdRom:
            return "media-optical";
        case DriveTypeCode::RamDisk:
            return "media-flash";
        default:
            // Fixed drives and any type not listed above share the hard disk icon.
            return "drive-harddisk";
    }
}

}  // namespace calvora::platform::linux_os
