/*
 * Makes the day log's name from a short date: control characters and those in kNotInFileNames
 * become '-', and "log" follows; "a/b" gives "a-blog".
 */
#include <string>

#include "app/log_files.h"

namespace calvora::app {

namespace {

constexpr std::string_view kNotInFileNames = "\\/:*?\"<>|";

}  // namespace

std::string dayLogName(std::string_view shortDate) {
    std::string name(shortDate);
    for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || kNotInFileNames.find(c) != std::string::npos) {
            c = '-';
        }
    }
    return name + "log";
}

}  // namespace calvora::app
