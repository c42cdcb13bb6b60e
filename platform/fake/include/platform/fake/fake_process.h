/*
 * Fake program location and administrator check, each counting its queries so that tests can tell
 * how often the code asks.
 */
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/administrator_rights.h"
#include "platform/program_location.h"

namespace calvora::platform::fake {

class FakeProgramLocation final : public ProgramLocation {
public:
    std::string path = "/opt/calvora/clvra";
    int queries = 0;

    std::string programPath() override {
        ++queries;
        return path;
    }
    std::string programFolder() override {
        ++queries;
        // Keeps everything up to and including the last slash; a path with no slash gives an empty
        // folder, since npos plus one wraps to zero.
        return path.substr(0, path.find_last_of('/') + 1);
    }
};

class FakeAdministratorRights final : public AdministratorRights {
public:
    bool administrator = true;
    bool systemError = false;  // the system cannot answer
    int queries = 0;

    bool HasAdministratorRights() override {
        ++queries;
        if (systemError) {
            // With systemError set, the check throws instead of answering, after the query has
            // already been counted.
            throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                    "token query");
        }
        return administrator;
    }
};

}  // namespace calvora::platform::fake
