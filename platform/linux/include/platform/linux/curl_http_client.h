#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/http_client.h"

namespace calvora::platform::linux_os {

// HttpClient over libcurl. HTTPS certificates are checked against the system's store, or
// against caFile alone when one is given (a test's own certificate).
class CurlHttpClient final : public HttpClient {
public:
    // Called on the calling thread at least every kWaitSlice while a transfer waits for the
    // network, e.g. to let a window's events run; returning false gives the transfer up.
    using WhileWaiting = std::function<bool()>;
    static constexpr std::chrono::milliseconds kWaitSlice{40};

    explicit CurlHttpClient(std::string caFile = {}, WhileWaiting whileWaiting = {});

    void setWhileWaiting(WhileWaiting whileWaiting) { m_whileWaiting = std::move(whileWaiting); }

    HttpResult getToMemory(const HttpRequest& request, std::string& body) override;
    HttpResult getToFile(const HttpRequest& request, const std::string& path,
                         const HttpProgress& progress) override;

private:
    std::string m_caFile;
    WhileWaiting m_whileWaiting;
};

}  // namespace calvora::platform::linux_os
