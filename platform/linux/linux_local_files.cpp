#include "platform/linux/linux_local_files.h"

namespace calvora::platform::linux_os {

bool LinuxLocalFiles::writeFile(std::string_view, std::string_view) {
    return false;
}
std::optional<std::string> LinuxLocalFiles::readFile(std::string_view, std::size_t) {
    return std::nullopt;
}
bool LinuxLocalFiles::fileExists(std::string_view) {
    return false;
}
bool LinuxLocalFiles::deleteFile(std::string_view) {
    return false;
}
std::optional<std::vector<FolderEntry>> LinuxLocalFiles::listFolder(std::string_view) {
    return std::nullopt;
}
bool LinuxLocalFiles::removeFolder(std::string_view) {
    return false;
}
bool LinuxLocalFiles::createFolder(std::string_view) {
    return false;
}
bool LinuxLocalFiles::folderExists(std::string_view) {
    return false;
}
bool LinuxLocalFiles::setHidden(std::string_view) {
    return false;
}
bool LinuxLocalFiles::folderWritable(std::string_view) {
    return false;
}

}  // namespace calvora::platform::linux_os
