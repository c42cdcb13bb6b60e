#pragma once

#include <functional>
#include <map>
#include <string>

#include "platform/drive_identity.h"
#include "platform/drive_root_folder.h"
#include "platform/fake/fake_log_location.h"

namespace calvora::platform::fake {

// Drives' identities by letter, scripted by the test.
class FakeDriveIdentities final : public DriveIdentities {
public:
    std::map<char, DriveIdentity> drives;
    int queries = 0;
    // Runs before each answer, e.g. to swap a medium between two questions.
    std::function<void(int query)> beforeAnswer;

    std::optional<DriveIdentity> identityOf(char letter) override {
        ++queries;
        if (beforeAnswer) {
            beforeAnswer(queries);
        }
        auto it = drives.find(letter);
        if (it == drives.end()) {
            return std::nullopt;
        }
        return it->second;
    }
};

class FakeDriveRootFolders final : public DriveRootFolders {
public:
    std::map<char, std::string> roots;

    std::optional<std::string> rootFolder(char letter) override {
        auto it = roots.find(letter);
        if (it == roots.end()) {
            return std::nullopt;
        }
        return it->second;
    }
};

}  // namespace calvora::platform::fake
