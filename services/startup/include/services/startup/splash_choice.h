#pragma once

#include <string>

#include "platform/folder_tree.h"
#include "platform/profile.h"
#include "platform/special_folders.h"

namespace calvora::services::startup {

// What the splash step found before anything else of the program runs.
struct SplashChoice {
    // The configuration folder, spelt with the maker folder "DORVANTE".
    std::string configFolder;
    // LastChoice/Splash of config.ini there; true when the folder, the file or the key is
    // missing.
    bool showSplash = true;
};

// Reads the choice without creating any folder: the program's first start must not leave a
// folder behind before the main window decides where its settings go.
SplashChoice readSplashChoice(platform::SpecialFolders& folders, platform::FolderTree& tree,
                              platform::Profile& profile);

}  // namespace calvora::services::startup
