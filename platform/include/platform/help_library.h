#pragma once

#include <cstdint>
#include <string_view>

namespace calvora::platform {

// The compiled-help viewer. On Windows the HTML Help library (hhctrl.ocx) and its generic entry
// HtmlHelpA; elsewhere a viewer of our own that opens the same .chm files.
class HelpLibrary {
public:
    // The one command the program sends.
    static constexpr unsigned kDisplayTopic = 0;  // HH_DISPLAY_TOPIC

    virtual ~HelpLibrary() = default;

    // Loads the library once per process; true when it is loaded (also when it already was).
    virtual bool load() = 0;
    // Frees the library and forgets its entry points.
    virtual void unload() = 0;
    virtual bool loaded() const = 0;
    // The generic entry, owned by the desktop window. file is resolved against the current
    // folder. Without a loaded library nothing happens.
    virtual void htmlHelp(std::string_view file, unsigned command, std::uintptr_t data) = 0;
};

}  // namespace calvora::platform
