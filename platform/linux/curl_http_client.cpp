#include "platform/linux/curl_http_client.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace calvora::platform::linux_os {
namespace {

// Where a transfer's bytes go: memory or a file, never more than the limit.
struct Sink {
    std::string* memory = nullptr;
    std::FILE* file = nullptr;
    std::uint64_t limit = 0;
    std::uint64_t received = 0;
    bool overLimit = false;
    const HttpProgress* progress = nullptr;
};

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
    return std::fwrite(data, 1, bytes, sink.file);
}

int reportProgress(void* context, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
    auto& sink = *static_cast<Sink*>(context);
    if (sink.progress == nullptr || !*sink.progress) {
        return 0;
    }
    return (*sink.progress)(static_cast<std::uint64_t>(now), static_cast<std::uint64_t>(total)) ? 0
                                                                                                : 1;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

HttpResult perform(const HttpRequest& request, const std::string& caFile, Sink& sink) {
    initialiseOnce();
    HttpResult result;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "The network library could not be started";
        return result;
    }
    CURL* handle = curl.get();
    const auto seconds = static_cast<long>(request.timeout.count());
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, request.userAgent.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    // A stalled transfer: under one byte a second for the whole timeout.
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
    curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.maxBytes));
    if (!caFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_CAINFO, caFile.c_str());
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, sink.progress != nullptr ? 0L : 1L);

    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.status);
    if (sink.overLimit || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = "The file is larger than allowed";
    } else if (code != CURLE_OK) {
        result.error = curl_easy_strerror(code);
    } else {
        result.ok = true;
    }
    return result;
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::string caFile) : m_caFile(std::move(caFile)) {}

HttpResult CurlHttpClient::getToMemory(const HttpRequest& request, std::string& body) {
    body.clear();
    Sink sink;
    sink.memory = &body;
    sink.limit = request.maxBytes;
    HttpResult result = perform(request, m_caFile, sink);
    if (!result.ok) {
        body.clear();
    }
    return result;
}

HttpResult CurlHttpClient::getToFile(const HttpRequest& request, const std::string& path,
                                     const HttpProgress& progress) {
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
    HttpResult result = perform(request, m_caFile, sink);
    if (std::fflush(file.get()) != 0 && result.ok) {
        result.ok = false;
        result.error = "The file " + path + " could not be written";
    }
    return result;
}

}  // namespace calvora::platform::linux_os
