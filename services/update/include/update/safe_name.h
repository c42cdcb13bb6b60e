#pragma once

#include <string_view>

namespace calvora::services::update {

// Whether an offered file name stays inside the program folder wherever it is used: relative,
// "/" between folders, no empty, "." or ".." part, no backslash, drive colon or control
// character, and no part that Windows would shorten to another name (trailing dot or blank).
bool isSafeFileName(std::string_view name);

}  // namespace calvora::services::update
