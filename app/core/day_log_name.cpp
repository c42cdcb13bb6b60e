#include <string>

#include "app/log_files.h"

namespace calvora::app {

std::string dayLogName(std::string_view shortDate) {
    return std::string(shortDate) + "log";
}

}  // namespace calvora::app
