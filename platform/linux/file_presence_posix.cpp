/*
 * A path counts as present only when stat succeeds and, after following links, names a regular
 * file.
 */
#include "platform/linux/file_presence_posix.h"

#include <sys/stat.h>

#include <string>

namespace calvora::platform::linux_os {

bool PosixFilePresence::fileExists(std::string_view path) {
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace calvora::platform::linux_os
