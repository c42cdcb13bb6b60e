#include "platform/linux/local_socket_trust.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

namespace calvora::platform::linux_os {
namespace {

bool isPrivateFolder(const std::string& folder, uid_t uid) {
    struct stat info {};
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == uid &&
           (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

}  // namespace

std::string privateSocketFolder(const std::string& name, uid_t uid, const char* runtimeFolder,
                                const char* temporaryFolder) {
    // Under sudo the runtime folder may still be the calling user's: it is used only when it
    // belongs to this user.
    if (runtimeFolder != nullptr && runtimeFolder[0] == '/') {
        std::string runtime = runtimeFolder;
        while (runtime.size() > 1 && runtime.back() == '/') {
            runtime.pop_back();
        }
        if (isPrivateFolder(runtime, uid)) {
            return runtime;
        }
    }
    std::string temporary =
        temporaryFolder != nullptr && temporaryFolder[0] == '/' ? temporaryFolder : "/tmp";
    while (temporary.size() > 1 && temporary.back() == '/') {
        temporary.pop_back();
    }
    const std::string folder = temporary + "/" + name + "-" + std::to_string(uid);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return {};
    }
    // Made by us just now or found: either way it must be ours and closed to others, or
    // someone else may have put a socket there.
    return isPrivateFolder(folder, uid) ? folder : std::string();
}

bool peerRunsAs(int socketFd, uid_t uid) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return socketFd >= 0 &&
           ::getsockopt(socketFd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 &&
           size == sizeof credentials && credentials.uid == uid;
}

}  // namespace calvora::platform::linux_os
