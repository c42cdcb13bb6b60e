#pragma once

#include <string_view>

namespace calvora::platform {

// Hands a web address or a "mailto:" address to the desktop: ShellExecuteA(owner, "open",
// target, no parameters, no folder, SW_SHOWNORMAL) on Windows, the default browser or mail
// program elsewhere.
class ShellOpen {
public:
    virtual ~ShellOpen() = default;

    // False when nothing could open it; callers do not report that.
    virtual bool open(std::string_view target) = 0;
};

}  // namespace calvora::platform
