/*
 * Opens a file or address with xdg-open, started without waiting for it to finish. available()
 * looks for an executable xdg-open in each PATH folder. open() starts it in a new session and
 * records its pid together with the target. collectFailures() reaps finished children without
 * blocking and returns the targets whose run did not exit with status 0. Children are reaped only
 * there, so it has to be called.
 */
#include "platform/linux/xdg_open.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

extern char** environ;

namespace calvora::platform::linux_os {
namespace {

constexpr const char* kProgram = "xdg-open";

}  // namespace

bool XdgOpen::available() {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        const std::size_t end = folders.find(':');
        const std::string_view folder = folders.substr(0, end);
        folders = end == std::string_view::npos ? std::string_view() : folders.substr(end + 1);
        // Empty PATH entries are skipped rather than read as the current folder.
        if (folder.empty()) {
            continue;
        }
        const std::string candidate = std::string(folder) + "/" + kProgram;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

bool XdgOpen::open(std::string_view target) {
    std::string program{kProgram};
    std::string argument{target};
    char* argv[] = {program.data(), argument.data(), nullptr};

    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    // Starts the child in its own session; the return value is not checked.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t child = 0;
    // The address goes as one argument, never through a shell.
    const int spawned = posix_spawnp(&child, kProgram, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0) {
        return false;
    }
    m_running.emplace_back(child, std::move(argument));
    return true;
}

std::vector<std::string> XdgOpen::collectFailures() {
    std::vector<std::string> failed;
    for (auto it = m_running.begin(); it != m_running.end();) {
        int status = 0;
        pid_t ended = 0;
        do {
            ended = ::waitpid(it->first, &status, WNOHANG);
        } while (ended < 0 && errno == EINTR);
        if (ended == 0) {
            ++it;
            continue;
        }
        // Ended, or no longer ours to wait for (someone else reaped it): either way it is done.
        if (ended == it->first && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            failed.push_back(std::move(it->second));
        }
        it = m_running.erase(it);
    }
    return failed;
}

}  // namespace calvora::platform::linux_os
