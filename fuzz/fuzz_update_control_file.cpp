// Control files come from the network: reading any bytes must neither crash nor hang, and
// whatever it accepts must name only files inside the program folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "update/control_file.h"
#include "update/safe_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const auto control = calvora::services::update::parseControlFile(bytes, error);
    if (control) {
        for (const auto& file : control->files) {
            if (!calvora::services::update::isSafeFileName(file.name)) {
                std::abort();
            }
        }
    }
    return 0;
}
