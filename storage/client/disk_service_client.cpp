/*
 * Starts the disk service as a child process, through pkexec unless already root, and exchanges
 * line messages with it over two pipes bound to the child's standard input and output. start()
 * spawns the command and succeeds only after a hello reply carrying the expected protocol version.
 * Any failure in the handshake, send() or receive() calls stop(), which drops the channel, closes
 * both pipe ends and waits for the child. diskServiceCommand() builds the command, which is empty
 * when the service program is absent.
 */
#include "storage/client/disk_service_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/linux/exec_arguments.h"

extern char** environ;

namespace calvora::storage::client {
namespace {

constexpr const char* kServiceProgram = "clvra-disk-service";
// pkexec from the system only, never through PATH: it is what asks for the password.
constexpr const char* kPkexec = "/usr/bin/pkexec";

// Turns a waitpid status into the reason start() gives when no hello came back. Exit codes 126 and
// 127 get their own texts, other codes are reported by number, and a death by signal gives the
// signal's number.
std::string exitText(int status) {
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        // pkexec's own codes for a refused or dismissed authorization.
        if (code == 126) {
            return "the authorization was refused or dismissed";
        }
        if (code == 127) {
            return "the service could not be started (not authorized, or not installed)";
        }
        return "the service ended with status " + std::to_string(code);
    }
    return "the service was ended by signal " + std::to_string(WTERMSIG(status));
}

}  // namespace

DiskServiceClient::DiskServiceClient(std::vector<std::string> command)
    : m_command(std::move(command)) {}

DiskServiceClient::~DiskServiceClient() {
    stop();
}

void DiskServiceClient::stop() {
    m_channel.reset();
    if (m_toService >= 0) {
        ::close(m_toService);
        m_toService = -1;
    }
    if (m_fromService >= 0) {
        ::close(m_fromService);
        m_fromService = -1;
    }
    if (m_child > 0) {
        // Its input has ended: it finishes what it does and goes.
        ::waitpid(m_child, &m_lastStatus, 0);
        m_child = -1;
    }
}

bool DiskServiceClient::start(std::string& why) {
    if (m_channel) {
        return true;
    }
    if (m_command.empty()) {
        why = "the disk service is not installed";
        return false;
    }
    int toService[2];
    int fromService[2];
    // Both pipes are close-on-exec so this process's ends do not reach the child; the adddup2
    // copies onto descriptors 0 and 1 clear that flag for the child's own ends.
    if (::pipe2(toService, O_CLOEXEC) != 0) {
        why = std::string("no pipe: ") + std::strerror(errno);
        return false;
    }
    if (::pipe2(fromService, O_CLOEXEC) != 0) {
        why = std::string("no pipe: ") + std::strerror(errno);
        ::close(toService[0]);
        ::close(toService[1]);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toService[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromService[1], STDOUT_FILENO);
    std::vector<char*> argv = platform::linux_os::execArguments(m_command);
    pid_t child = -1;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(toService[0]);
    ::close(fromService[1]);
    if (spawned != 0) {
        why = m_command[0] + ": " + std::strerror(spawned);
        ::close(toService[1]);
        ::close(fromService[0]);
        return false;
    }
    m_child = child;
    m_toService = toService[1];
    m_fromService = fromService[0];
    m_channel = std::make_unique<protocol::LineChannel>(m_fromService, m_toService);
    std::optional<protocol::Message> hello;
    if (send(protocol::helloMessage())) {
        hello = receive();
    }
    // A reply other than hello, a missing version field or a different number all fail; exitText
    // is used only when no message arrived at all.
    const std::string* version = hello ? hello->field("version") : nullptr;
    if (hello && hello->name == "hello" && version != nullptr &&
        *version == std::to_string(protocol::kProtocolVersion)) {
        return true;
    }
    stop();
    why = hello ? "the disk service speaks another version" : exitText(m_lastStatus);
    return false;
}

bool DiskServiceClient::send(const protocol::Message& message) {
    if (!m_channel) {
        return false;
    }
    // A service that has gone must not end this program with SIGPIPE.
    struct sigaction ignore {};
    struct sigaction before {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &before);
    const bool sent = m_channel->writeLine(protocol::encodeMessage(message));
    ++m_sentCount;
    sigaction(SIGPIPE, &before, nullptr);
    if (!sent) {
        stop();
    }
    return sent;
}

std::optional<protocol::Message> DiskServiceClient::receive() {
    if (!m_channel) {
        return std::nullopt;
    }
    std::optional<protocol::LineChannel::Line> line = m_channel->readLine();
    std::string error;
    std::optional<protocol::Message> message =
        line && !line->tooLong ? protocol::decodeMessage(line->text, error) : std::nullopt;
    if (!message) {
        stop();
    }
    return message;
}

std::string rightsNeededText(const std::string& root, const std::string& deviceName,
                             const std::string& why) {
    return "Administrator rights are needed to format " + root + " (/dev/" + deviceName +
           "): " + why + ". Nothing was written.";
}

std::vector<std::string> diskServiceCommand(const std::string& programFolder) {
    std::string folder = programFolder;
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    const std::string service = folder + kServiceProgram;
    struct stat status {};
    // A missing file or a path that is not a regular file gives an empty command, which start()
    // reports as not installed.
    if (::stat(service.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return {};
    }
    // For example, folder "/opt/x" gives {"/usr/bin/pkexec", "/opt/x/clvra-disk-service"} for a
    // non-root user, or the service path alone for root.
    if (::geteuid() == 0) {
        return {service};
    }
    return {kPkexec, service};
}

}  // namespace calvora::storage::client
