/*
 * Removes files that earlier versions left: one in the application-data folder and three in the
 * program folder, with every result ignored.
 */
#include "app/stale_files.h"

#include <string>

namespace calvora::app {

namespace {

// Appends the delimiter unless it is already last; an empty folder stays empty.
std::string withDelimiter(std::string folder, char delimiter) {
    if (!folder.empty() && folder.back() != delimiter) {
        folder += delimiter;
    }
    return folder;
}

// Only a file that exists is deleted.
void deleteIfPresent(platform::LocalFiles& files, const std::string& path) {
    if (files.fileExists(path)) {
        files.deleteFile(path);
    }
}

}  // namespace

void deleteStaleFiles(platform::SpecialFolders& folders, platform::ProgramLocation& location,
                      platform::LocalFiles& files) {
    const char delimiter = folders.pathDelimiter();
    // wupdate.ini is deleted without an existence check; an empty folder path skips it. The three
    // program-folder names are appended straight to programFolder() as it returns.
    const std::string appData = folders.folderPath(platform::kCsidlAppData);
    if (!appData.empty()) {
        files.deleteFile(withDelimiter(appData, delimiter) + "wupdate.ini");
    }
    const std::string program = location.programFolder();
    if (program.empty()) {
        return;  // without the program folder every name would be relative to the working one
    }
    deleteIfPresent(files, program + "config.ini");
    deleteIfPresent(files, program + "languages" + delimiter + "hu.lng");
    deleteIfPresent(files, program + "application.ini");
}

}  // namespace calvora::app
