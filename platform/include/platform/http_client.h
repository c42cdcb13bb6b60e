#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace calvora::platform {

// What every request carries.
struct HttpRequest {
    std::string url;
    std::string userAgent;
    // Connection set-up: a server that is not reached by then is given up.
    std::chrono::seconds connectTimeout{5};
    // A transfer that stalls this long is given up.
    std::chrono::seconds timeout{30};
    // A body longer than this is refused, whatever the server announces.
    std::uint64_t maxBytes = 0;
};

struct HttpResult {
    bool ok = false;
    // The server's status code; 0 when none was received.
    long status = 0;
    // Why the request failed, in English, for the update log.
    std::string error;
};

// Bytes received so far and the announced total (0 when unknown). Returning false cancels.
using HttpProgress = std::function<bool(std::uint64_t received, std::uint64_t total)>;

// HTTP and HTTPS GET (WinINet on Windows). A status of 400 or above is a failure. Redirects
// are followed, but only to http: and https: addresses.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The whole body in memory.
    virtual HttpResult getToMemory(const HttpRequest& request, std::string& body) = 0;
    // The body into a new file at path (replaced if present). On failure the file may hold
    // part of the body; the caller deletes it.
    virtual HttpResult getToFile(const HttpRequest& request, const std::string& path,
                                 const HttpProgress& progress) = 0;
};

}  // namespace calvora::platform
