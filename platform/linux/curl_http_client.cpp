/*
 * Performs HTTP and HTTPS GET requests with libcurl for CurlHttpClient, into memory or into a
 * file. Each public method fills a Sink and hands it to perform, which sets the easy handle's
 * options and runs it on a multi handle in transfer. This lets the caller's whileWaiting hook run
 * about once per kWaitSlice and give the request up. writeBody and reportProgress share the Sink
 * through libcurl's callback data pointers, and the byte limit is enforced there as bytes arrive.
 */
#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>

namespace calvora::platform::linux_os {
namespace {

// Where a transfer's bytes go: memory or a file, never more than the limit.
struct Sink {
    // Only one of memory and file is set; writeBody prefers memory when it is set.
    std::string* memory = nullptr;
    std::FILE* file = nullptr;
    // Checked against received before each chunk is stored, so the body never grows past it.
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    // Set by writeBody so that perform reports a body that is too large rather than libcurl's
    // write error.
    bool overLimit = false;
    // Only getToFile sets it; when it is null, perform also switches libcurl's progress calls off.
    const HttpProgress* progress = nullptr;
};

// Returning fewer bytes than given makes libcurl end the transfer. With limit 1000 and 900
// received, a 200-byte chunk is refused whole and none of it is stored.
size_t writeBody(char* data, size_t size, size_t count, void* context) {
    auto& sink = *static_cast<Sink*>(context);
    const size_t bytes = size * count;
    if (sink.received + bytes > sink.limit) {
        sink.overLimit = true;
        return 0;  // stops the transfer
    }
    sink.received += bytes;
    if (sink.memory != nullptr) {
        sink.memory->append(data, bytes);
        return bytes;
    }
    // fwrite's count is returned as is, so a short write to the file also stops the transfer.
    return std::fwrite(data, 1, bytes, sink.file);
}

// libcurl passes the download total first, then the download so far; the upload figures are
// ignored.
int reportProgress(void* context, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& sink = *static_cast<Sink*>(context);
    if (sink.progress == nullptr || !*sink.progress) {
        return 0;
    }
    // The caller's false becomes 1, which libcurl takes as a request to abort.
    return (*sink.progress)(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total)) ? 0
                                                                                                : 1;
}

void initialiseOnce() {
    static std::once_flag once;
    // call_once keeps the global set-up to a single call even when requests start on several
    // threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using Clock = std::chrono::steady_clock;

// Runs the transfer in slices of at most kWaitSlice, calling whileWaiting between them, so the
// caller's thread is never held longer than that by the network.
CURLcode transfer(CURL* handle, const CurlHttpClient::WhileWaiting& whileWaiting, bool& givenUp) {
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(),
                                                                curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), handle) != CURLM_OK) {
        return CURLE_FAILED_INIT;
    }
    // curl_multi_poll waits at most this long, which bounds how long the loop goes without calling
    // whileWaiting.
    const int sliceMs = static_cast<int>(CurlHttpClient::kWaitSlice.count());
    auto lastCall = Clock::now();
    int running = 1;
    CURLcode code = CURLE_OK;
    while (running > 0) {
        if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        if (running > 0) {
            // Polls only while the transfer runs, so a finished transfer does not wait out a
            // slice.
            curl_multi_poll(multi.get(), nullptr, 0, sliceMs, nullptr);
        }
        // Not after every chunk of a fast download: once a slice is enough.
        if (whileWaiting && Clock::now() - lastCall >= CurlHttpClient::kWaitSlice) {
            lastCall = Clock::now();
            if (!whileWaiting()) {
                givenUp = true;
                code = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
        }
    }
    int left = 0;
    // The transfer's own result comes from its done message; after giving up, the aborted code is
    // kept.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &left)) {
        if (message->msg == CURLMSG_DONE && !givenUp) {
            code = message->data.result;
        }
    }
    // Detaches the easy handle before the multi handle is destroyed, so perform can still read its
    // response code and clean it up.
    curl_multi_remove_handle(multi.get(), handle);
    return code;
}

HttpResult perform(const HttpRequest& request, const std::string& caFile,
                   const CurlHttpClient::WhileWaiting& whileWaiting, Sink& sink) {
    initialiseOnce();
    HttpResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "The network library could not be started";
        return result;
    }
    CURL* handle = curl.get();
    // This is the low-speed window: with a timeout of 30, less than 1 byte a second for 30 seconds
    // fails the transfer.
    const auto seconds = static_cast<long>(request.timeout.count());
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
    // Only http and https are allowed, for the first request and for each of at most five
    // redirects.
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT,
                     static_cast<long>(request.connectTimeout.count()));
    // A stalled transfer: under one byte a second for the whole timeout.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
    // libcurl refuses a body whose announced size exceeds maxBytes; writeBody holds the same limit
    // for bodies that announce none.
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    // An empty caFile keeps libcurl's default certificate store.
    if (!caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, sink.progress != nullptr ? 0L : 1L);

    bool givenUp = false;
    const CURLcode code = transfer(handle, whileWaiting, givenUp);
    // Read whatever the outcome; it stays 0 when no response arrived.
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    // Giving up ranks first, then the size limit however it was reached, then libcurl's own
    // message.
    if (givenUp) {
        result.error = "Given up while waiting";
    } else if (sink.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "The file is larger than allowed";
    } else if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::string caFile, WhileWaiting whileWaiting)
    : m_caFile(std::move(caFile)), m_whileWaiting(std::move(whileWaiting)) {}

// Cleared before and again on failure, so the caller never sees part of a body.
HttpResult CurlHttpClient::getToMemory(const HttpRequest& request, std::string& body) {
    body.clear();
    Sink sink;
    sink.memory = &body;
    sink.limit = request.maxBytes;
    HttpResult result = perform(request, m_caFile, m_whileWaiting, sink);
    if (!result.ok) {
        body.clear();
    }
    return result;
}

HttpResult CurlHttpClient::getToFile(const HttpRequest& request, const std::string& path,
                                     const HttpProgress& progress) {
    // "wb" creates or truncates the file; the unique_ptr closes it on every return.
    std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::fopen(path.c_str(), "wb"),
                                                            std::fclose);
    if (!file) {
        HttpResult result;
        result.error = "The file " + path + " could not be created";
        return result;
    }
    Sink sink;
    sink.file = file.get();
    sink.limit = request.maxBytes;
    sink.progress = &progress;
    HttpResult result = perform(request, m_caFile, m_whileWaiting, sink);
    // A flush failure is reported only for an otherwise successful transfer, so a failed one keeps
    // its first error.
    if (std::fflush(file.get()) != 0 && result.ok) {
        result.ok = false;
        result.error = "The file " + path + " could not be written";
    }
    return result;
}

}  // namespace calvora::platform::linux_os
