#include <string>

#include "app/log_files.h"

namespace calvora::app {

std::vector<std::string> programLogHeader(std::string_view) {
    return {};
}

}  // namespace calvora::app
