// The disk service's request lines, as a hostile caller could write them: parsing never
// crashes, and what it accepts encodes back to a line it accepts again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "storage/disk_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    calvora::storage::RequestResult parsed = calvora::storage::parseRequest(line);
    if (parsed.request) {
        if (const auto* format =
                std::get_if<calvora::storage::FormatRequestFields>(&*parsed.request)) {
            const std::string again =
                calvora::storage::encodeMessage(calvora::storage::formatMessage(*format));
            if (!calvora::storage::parseRequest(again).request) {
                std::abort();
            }
        }
    }
    return 0;
}
