// The disk service's request lines, as a hostile caller could write them: parsing never
// crashes, and what it accepts encodes back to a line it accepts again, with the same wish for
// fixed drives; an accepted label is clean text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <variant>

#include "storage/protocol/disk_protocol.h"

namespace {
namespace st = calvora::storage;

// The request's line as the client writes it, or empty for hello and unmount.
std::optional<st::protocol::Message> again(const st::protocol::Request& request) {
    if (const auto* format = std::get_if<st::protocol::FormatRequestFields>(&request)) {
        if (!st::protocol::isCleanLabelText(format->labelUtf8)) {
            std::abort();
        }
        return st::protocol::formatMessage(*format);
    }
    if (const auto* r = std::get_if<st::protocol::VolumeRequest>(&request)) {
        return st::protocol::volumeMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::protocol::ReleaseRequest>(&request)) {
        return st::protocol::releaseMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::protocol::MountRequest>(&request)) {
        return st::protocol::mountMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::protocol::CompressRequest>(&request)) {
        return st::protocol::compressMessage(r->device, r->enable, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::protocol::PowerOffRequest>(&request)) {
        return st::protocol::powerOffMessage(r->device, r->allowFixed);
    }
    if (const auto* r = std::get_if<st::protocol::ProbeRequest>(&request)) {
        return st::protocol::probeMessage(r->device, r->allowFixed);
    }
    return std::nullopt;
}

bool wishesFixed(const st::protocol::Request& request) {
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
    calvora::storage::protocol::RequestResult parsed =
        calvora::storage::protocol::parseRequest(line);
    if (!parsed.request) {
        return 0;
    }
    if (const std::optional<st::protocol::Message> line = again(*parsed.request)) {
        const st::protocol::RequestResult reparsed =
            st::protocol::parseRequest(st::protocol::encodeMessage(*line));
        if (!reparsed.request || wishesFixed(*reparsed.request) != wishesFixed(*parsed.request)) {
            std::abort();
        }
    }
    return 0;
}
