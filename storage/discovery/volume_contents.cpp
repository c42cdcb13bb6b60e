#include "storage/discovery/volume_contents.h"

#include <fcntl.h>
#include <unistd.h>

namespace calvora::storage::discovery {

VolumeContents LinuxVolumeReader::contentsOf(const std::string& path, bool withSpace) {
    VolumeContents contents;
    // O_NONBLOCK: a CD drive or card reader without a medium answers at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        // An empty card reader opens for nobody; who may not read a device may not access it.
        contents.readDenied = ::access(path.c_str(), R_OK) != 0;
        return contents;
    }
    contents.fileSystem = probeFileSystemAt(fd);
    // Only a volume that libblkid recognises is read further: a partition table also ends its
    // first sector with 0x55AA, and must not pass for a FAT boot sector.
    const std::string type = contents.fileSystem ? contents.fileSystem->type : "";
    if (withSpace && isFormattableFileSystem(type)) {
        contents.space = readOnDiskSpaceAt(fd);
    }
    ::close(fd);
    return contents;
}

}  // namespace calvora::storage::discovery
