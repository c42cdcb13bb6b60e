#pragma once

#include <functional>
#include <optional>
#include <string>

#include "storage/client/disk_service_client.h"

namespace calvora::storage::client {

// What the disk service's probe of a device came to.
struct ServiceProbeVerdict {
    // Why nothing was written: the service could not be started (the authorization was
    // refused), or it refused the device as it refuses a format.
    std::optional<std::string> refusal;
    bool done = false;      // the probe ran to its end
    bool stopped = false;   // stopped at the caller's request
    std::string error;      // why the probe failed
    bool holdsAll = false;  // the stick holds all it claims
    bool kept = false;      // the stick holds what it held before
};

// Asks the service to probe the block device at devicePath for fake capacity, putting back
// every block it writes. Each line of its report goes to onLine; keepGoing is asked at each
// step of its progress, and false stops the probe.
ServiceProbeVerdict probeViaService(DiskServiceClient& service, const std::string& devicePath,
                                    bool allowFixed,
                                    const std::function<void(const std::string& line)>& onLine,
                                    const std::function<bool()>& keepGoing);

}  // namespace calvora::storage::client
