#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "storage/protocol/disk_protocol.h"
#include "storage/protocol/line_channel.h"

namespace calvora::storage::client {

// The window's (or clvra-format's) end of the disk service: starts it on first use (through
// pkexec, which asks for the password then) and keeps it until this process goes, when the
// service sees its input end and ends too.
class DiskServiceClient {
public:
    // The command that starts the service, e.g. {"/usr/bin/pkexec", "/usr/lib/Calvora/
    // clvra-disk-service"}; the program's own path when this process has the rights already.
    explicit DiskServiceClient(std::vector<std::string> command);
    ~DiskServiceClient();
    DiskServiceClient(const DiskServiceClient&) = delete;
    DiskServiceClient& operator=(const DiskServiceClient&) = delete;

    // Starts the service when it does not run and greets it; false, and why, when it cannot
    // (the authorization was refused or dismissed, or the program is missing). A later call
    // tries again.
    bool start(std::string& why);
    bool send(const protocol::Message& message);
    // How many messages went to the service so far: an answer about a drive holds until the
    // next one (a release, a format) may have changed the drive.
    std::uint64_t sentCount() const { return m_sentCount; }
    // The next message; none when the service has gone or sent something unreadable.
    std::optional<protocol::Message> receive();

private:
    void stop();

    std::vector<std::string> m_command;
    pid_t m_child = -1;
    int m_toService = -1;
    int m_fromService = -1;
    int m_lastStatus = 0;  // how the last service ended
    std::uint64_t m_sentCount = 0;
    std::unique_ptr<protocol::LineChannel> m_channel;
};

// Why a drive was not formatted when the service could not be started for it (why as start()
// tells it): a line of the report naming the drive's root ("E:\" and so on) and device.
std::string rightsNeededText(const std::string& root, const std::string& deviceName,
                             const std::string& why);

// The command that starts the installed service beside this program, through pkexec unless
// this process is root already. Empty when the service program is not there.
std::vector<std::string> diskServiceCommand(const std::string& programFolder);

}  // namespace calvora::storage::client
