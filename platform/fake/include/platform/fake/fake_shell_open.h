#pragma once

#include <string>
#include <vector>

#include "platform/shell_open.h"

namespace calvora::platform::fake {

// Records every target handed to the shell; answers with result.
class FakeShellOpen final : public ShellOpen {
public:
    std::vector<std::string> opened;
    bool result = true;

    bool open(std::string_view target) override {
        opened.emplace_back(target);
        return result;
    }
};

}  // namespace calvora::platform::fake
