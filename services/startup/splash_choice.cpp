/*
 * Finds the configuration folder under the maker folder name and reads the splash choice from its
 * config.ini, showing the splash by default.
 */
#include "services/startup/splash_choice.h"

#include "settings/Unit_specialfolder.h"
#include "settings/ini_file.h"

namespace calvora::services::startup {

SplashChoice readSplashChoice(platform::SpecialFolders& folders, platform::FolderTree& tree,
                              platform::Profile& profile) {
    SplashChoice choice;
    choice.configFolder = settings::ConfigFolder(folders, tree, "DORVANTE");
    const settings::IniFile ini(profile, choice.configFolder + "config.ini");
    choice.showSplash = ini.readBool("LastChoice", "Splash", true);
    return choice;
}

}  // namespace calvora::services::startup
