/*
 * Fake HTTP client that answers from its bodies map by exact URL and records each request. Both
 * fetches share lookUp, which fails an unknown URL with no status and a body over maxBytes with
 * status 200.
 */
#include "platform/fake/fake_network.h"

#include <fstream>

namespace calvora::platform::fake {

HttpResult FakeHttpClient::lookUp(const HttpRequest& request, std::string& body) {
    requests.push_back(request);
    HttpResult result;
    auto it = bodies.find(request.url);
    if (it == bodies.end()) {
        result.error = "Could not connect to server";
        return result;
    }
    if (it->second.size() > request.maxBytes) {
        result.status = 200;
        result.error = "The file is larger than allowed";
        return result;
    }
    body = it->second;
    result.ok = true;
    result.status = 200;
    return result;
}

// Clears the body first, so a failed lookup leaves it empty.
HttpResult FakeHttpClient::getToMemory(const HttpRequest& request, std::string& body) {
    body.clear();
    return lookUp(request, body);
}

HttpResult FakeHttpClient::getToFile(const HttpRequest& request, const std::string& path,
                                     const HttpProgress& progress) {
    std::string body;
    HttpResult result = lookUp(request, body);
    if (!result.ok) {
        return result;
    }
    // The progress callback is called once, with the body's size for both arguments; if it returns
    // false, the result is Cancelled and no file is written.
    if (progress && !progress(body.size(), body.size())) {
        result.ok = false;
        result.error = "Cancelled";
        return result;
    }
    std::ofstream(path, std::ios::binary) << body;
    return result;
}

}  // namespace calvora::platform::fake
