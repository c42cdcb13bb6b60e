#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/http_client.h"
#include "platform/internet_connection.h"

namespace calvora::platform::fake {

class FakeInternetConnection final : public InternetConnection {
public:
    bool online = true;
    int tests = 0;

    bool connected() override {
        ++tests;
        return online;
    }
};

// Serves bodies by exact URL; any other URL fails as an unreachable server would. Every
// request is recorded.
class FakeHttpClient final : public HttpClient {
public:
    std::map<std::string, std::string> bodies;
    std::vector<HttpRequest> requests;

    HttpResult getToMemory(const HttpRequest& request, std::string& body) override;
    HttpResult getToFile(const HttpRequest& request, const std::string& path,
                         const HttpProgress& progress) override;

private:
    HttpResult lookUp(const HttpRequest& request, std::string& body);
};

}  // namespace calvora::platform::fake
