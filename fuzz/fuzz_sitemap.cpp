// A compiled help file's contents list, as a damaged or hostile help file could hold it: the
// reader never crashes, never loops, and gives entries with names only.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "services/help_viewer/sitemap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const auto& entry : calvora::services::help_viewer::parseSitemap(text)) {
        if (entry.name.empty() || entry.depth < 0) {
            std::abort();
        }
    }
    return 0;
}
