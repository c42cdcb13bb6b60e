// The disk service's request lines, as a hostile caller could write them: parsing never
// crashes, and what it accepts encodes back to a line it accepts again, with the same wish for
// fixed drives; an accepted label is clean text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "storage/disk_protocol.h"

namespace {
namespace st = calvora::storage;

// The request's line as the client writes it, or empty for hello and unmount.
std::optional<st::Message> again(const st::Request& request) {
    if (const auto* format = std::get_if<st::FormatRequestFields>(&request)) {
        if (!st::isCleanLabelText(format->labelUtf8)) {
            std::abort();
        }
        return st::formatMessage(*format);
    }
    if (const auto* r = std::get_if<st::VolumeRequest>(&request)) {
        return st::volumeMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::ReleaseRequest>(&request)) {
        return st::releaseMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::MountRequest>(&request)) {
        return st::mountMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::CompressRequest>(&request)) {
        return st::compressMessage(r->device, r->enable, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::PowerOffRequest>(&request)) {
        return st::powerOffMessage(r->device, r->allowFixed);
    }
    return std::nullopt;
}

bool wishesFixed(const st::Request& request) {
    return std::visit(
        [](const auto& r) {
            if constexpr (requires { r.allowFixed; }) {
                return r.allowFixed;
            }
            return false;
        },
        request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    calvora::storage::RequestResult parsed = calvora::storage::parseRequest(line);
    if (!parsed.request) {
        return 0;
    }
    if (const std::optional<st::Message> line = again(*parsed.request)) {
        const st::RequestResult reparsed = st::parseRequest(st::encodeMessage(*line));
        if (!reparsed.request || wishesFixed(*reparsed.request) != wishesFixed(*parsed.request)) {
            std::abort();
        }
    }
    return 0;
}
