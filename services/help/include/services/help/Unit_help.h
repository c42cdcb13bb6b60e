#pragma once

#include <string_view>

#include "platform/help_library.h"

namespace calvora::services::help {

// The process's binding of the help library: loaded at start-up while automatic loading is on,
// freed when the binding ends (program end). main creates one right after the splash step.
class HelpBinding {
public:
    explicit HelpBinding(platform::HelpLibrary& library, bool autoLoad = true);
    ~HelpBinding();
    HelpBinding(const HelpBinding&) = delete;
    HelpBinding& operator=(const HelpBinding&) = delete;

    bool loaded() const { return m_library.loaded(); }
    // Loads the library when it is not loaded yet; true when it is loaded afterwards.
    bool ensureLoaded();
    // The generic entry with HH_DISPLAY_TOPIC and data 0.
    void displayTopic(std::string_view file);

private:
    platform::HelpLibrary& m_library;
};

}  // namespace calvora::services::help
