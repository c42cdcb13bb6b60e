#pragma once

#include <sys/types.h>

#include <string>

namespace calvora::platform::linux_os {

// The folder for the user's own local sockets: the runtime folder when it is the user's and
// closed to others, otherwise "<temporary folder>/<name>-<uid>", made with mode 0700. Empty
// when that folder is not private to the user (another user's, open to others, a link or no
// folder at all): nothing placed there may be trusted, nor anything made there.
std::string privateSocketFolder(const std::string& name, uid_t uid, const char* runtimeFolder,
                                const char* temporaryFolder);

// Whether the process at the other end of a connected local socket runs as the user; for a
// listening server, as the user who made it listen.
bool peerRunsAs(int socketFd, uid_t uid);

}  // namespace calvora::platform::linux_os
