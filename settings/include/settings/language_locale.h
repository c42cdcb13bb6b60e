#pragma once

#include <cstdint>
#include <string>

namespace calvora::settings {

// The POSIX-style locale name of a Windows language identifier, as the catalogues of other
// toolkits are named after it: the ISO 639 language ("hu", "de"), with the territory where the
// written language differs by country ("pt_BR", "zh_TW"). Empty for an identifier of a language
// without a known name.
std::string localeNameOfLangId(std::uint16_t langId);

}  // namespace calvora::settings
