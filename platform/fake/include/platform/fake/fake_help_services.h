#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/file_presence.h"
#include "platform/help_library.h"
#include "platform/program_location.h"

namespace calvora::platform::fake {

// The files that exist, by the exact path asked for.
class FakeFilePresence final : public FilePresence {
public:
    std::set<std::string> files;

    bool fileExists(std::string_view path) override { return files.count(std::string(path)) > 0; }
};

class FakeProgramLocation final : public ProgramLocation {
public:
    // Ends with a slash, so programPath joins it directly into /opt/calvora/clvra.
    std::string folder = "/opt/calvora/";

    std::string programPath() override { return folder + "clvra"; }
    std::string programFolder() override { return folder; }
};

// Records loads, unloads and the calls of the generic entry; loads when loadable is true.
class FakeHelpLibrary final : public HelpLibrary {
public:
    struct Call {
        std::string file;
        unsigned command;
        std::uintptr_t data;
    };
    bool loadable = true;
    bool isLoaded = false;
    int loads = 0;
    int unloads = 0;
    std::vector<Call> calls;

    // Once loaded, the library stays loaded even if loadable later turns false; every call is
    // counted.
    bool load() override {
        ++loads;
        isLoaded = isLoaded || loadable;
        return isLoaded;
    }
    void unload() override {
        ++unloads;
        isLoaded = false;
    }
    bool loaded() const override { return isLoaded; }
    // Calls made while unloaded are dropped, not recorded.
    void htmlHelp(std::string_view file, unsigned command, std::uintptr_t data) override {
        if (isLoaded) {
            calls.push_back({std::string(file), command, data});
        }
    }
};

}  // namespace calvora::platform::fake
