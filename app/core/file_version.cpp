/*
 * Returns the version text compiled in through the CALVORA_PROJECT_VERSION macro.
 */
#include "app/file_version.h"

#include "app/project_version.h"

namespace calvora::app {

std::string FileVersionText() {
    return CALVORA_PROJECT_VERSION;
}

}  // namespace calvora::app
