/*
 * Exercises the Linux HTTP client against a LocalHttpServer that serves a temporary folder holding
 * a 50000-byte file named "body". Each test builds a request from a server path and a byte limit
 * with a fixed user agent, then reads either into memory or into a file. Results carry ok, the
 * HTTP status and an error text. The cases cover the size limit, a missing file, progress and
 * cancel during a file download, and refusal of a non-HTTP scheme.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "local_http_server.h"
#include "platform/linux/curl_http_client.h"
#include "temp_folder.h"

namespace calvora::platform::linux_os {
namespace {

class CurlHttpClientTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_temp exists before the server takes its path,
    // and the body file is written before any test makes a request.
    CurlHttpClientTest() : m_server(m_temp.path()) {
        std::ofstream(m_temp.file("body"), std::ios::binary) << std::string(50000, 'x');
    }
    HttpRequest request(const std::string& path, std::uint64_t maxBytes) {
        HttpRequest r;
        r.url = m_server.url(path);
        r.userAgent = "TWebUpdate";
        r.maxBytes = maxBytes;
        return r;
    }

    TempFolder m_temp;
    LocalHttpServer m_server;
    CurlHttpClient m_http;
};

TEST_F(CurlHttpClientTest, ReadsABodyUpToItsLimit) {
    std::string body;
    // The limit is inclusive: exactly 50000 bytes passes, while 49999 below fails with the size
    // message and leaves the body empty rather than partly filled.
    auto result = m_http.getToMemory(request("/body", 50000), body);
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(body.size(), 50000u);
    // back() is the agent of the latest request, the one just made.
    EXPECT_EQ(m_server.userAgents().back(), "TWebUpdate");

    result = m_http.getToMemory(request("/body", 49999), body);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The file is larger than allowed");
    EXPECT_TRUE(body.empty());
}

TEST_F(CurlHttpClientTest, AMissingFileIsAFailureWithItsStatus) {
    std::string body;
    // The server answers 404 for a file it does not have; the client keeps that status and still
    // fills in an error text.
    const auto result = m_http.getToMemory(request("/missing", 100), body);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.status, 404);
    EXPECT_FALSE(result.error.empty());
}

TEST_F(CurlHttpClientTest, DownloadsToAFileWithProgressAndCancel) {
    std::uint64_t lastReceived = 0;
    std::uint64_t lastTotal = 0;
    // The callback gets bytes received and the total; on its last call both equal the file size,
    // since the server sends a Content-Length. Returning true lets the download go on.
    auto result = m_http.getToFile(request("/body", 50000), m_temp.file("copy"),
                                   [&](std::uint64_t received, std::uint64_t total) {
                                       lastReceived = received;
                                       lastTotal = total;
                                       return true;
                                   });
    EXPECT_TRUE(result.ok) << result.error;
    EXPECT_EQ(std::filesystem::file_size(m_temp.file("copy")), 50000u);
    EXPECT_EQ(lastReceived, 50000u);
    EXPECT_EQ(lastTotal, 50000u);

    // A callback that returns false stops the download, and the result is a failure.
    result = m_http.getToFile(request("/body", 50000), m_temp.file("cancelled"),
                              [](std::uint64_t, std::uint64_t) { return false; });
    EXPECT_FALSE(result.ok);
}

TEST_F(CurlHttpClientTest, OnlyHttpAndHttpsAreFetched) {
    std::string body;
    HttpRequest local = request("/", 100);
    local.url = "file://" + m_temp.file("body");
    EXPECT_FALSE(m_http.getToMemory(local, body).ok);
    EXPECT_TRUE(body.empty());
}

}  // namespace
}  // namespace calvora::platform::linux_os
