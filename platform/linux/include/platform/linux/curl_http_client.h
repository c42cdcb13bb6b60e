#pragma once

#include <string>

#include "platform/http_client.h"

namespace calvora::platform::linux_os {

// HttpClient over libcurl. HTTPS certificates are checked against the system's store, or
// against caFile alone when one is given (a test's own certificate).
class CurlHttpClient final : public HttpClient {
public:
    explicit CurlHttpClient(std::string caFile = {});

    HttpResult getToMemory(const HttpRequest& request, std::string& body) override;
    HttpResult getToFile(const HttpRequest& request, const std::string& path,
                         const HttpProgress& progress) override;

private:
    std::string m_caFile;
};

}  // namespace calvora::platform::linux_os
