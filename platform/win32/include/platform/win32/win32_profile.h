#pragma once

#include "platform/profile.h"

namespace calvora::platform::win32 {

// GetPrivateProfileStringA and WritePrivateProfileStringA. A write goes to a copy of the file
// beside it, which then replaces the file in one step, so a failed write leaves the old file
// whole.
class Win32Profile final : public Profile {
public:
    std::string getPrivateProfileString(std::string_view section, std::string_view key,
                                        std::string_view defaultValue,
                                        std::string_view fileName) override;
    bool writePrivateProfileString(std::string_view section, std::string_view key,
                                   std::string_view value, std::string_view fileName) override;
};

}  // namespace calvora::platform::win32
