#pragma once

#include "platform/local_files.h"
#include "platform/program_location.h"
#include "platform/special_folders.h"

namespace calvora::app {

// Deletes what earlier versions left behind: "wupdate.ini" in the application-data folder, and
// "config.ini", "languages/hu.lng" and "application.ini" in the program folder (never in the
// working directory, which may be any folder of the user's). A "wupdate.log" in the documents
// folder is left alone: the program never writes there, so such a file is the user's; the
// update log is WUPDATE.LOG beside the program log, which keeps itself small. Missing files are
// skipped, failures ignored.
void deleteStaleFiles(platform::SpecialFolders& folders, platform::ProgramLocation& location,
                      platform::LocalFiles& files);

}  // namespace calvora::app
