#pragma once

#include <map>
#include <string>

#include "platform/drive_layouts.h"

namespace calvora::platform::fake {

// Odd layouts by drive letter, scripted by the test; a letter not listed has none.
class FakeDriveLayouts final : public DriveLayouts {
public:
    std::map<char, std::string> layouts;

    std::string oddLayout(char letter) override {
        const auto found = layouts.find(letter);
        return found != layouts.end() ? found->second : std::string();
    }
};

}  // namespace calvora::platform::fake
