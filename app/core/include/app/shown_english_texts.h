#pragma once

#include <span>
#include <string_view>
#include <vector>

// The message constants whose built-in English texts are what other parts of the program say
// and the window shows (see settings/english_texts.h): a text that matches one is shown in
// the user's language.
namespace calvora::app {

// The drive list's type names ("USB Drive") and layout marks ("3 partitions").
std::span<const std::string_view> driveListTexts();

// Why a drive cannot be powered off.
std::span<const std::string_view> powerOffReasons();

// Why a format failed, as the format library's last line says.
std::span<const std::string_view> formatFailureReasons();

// The format library's lines of the disk report, rewritten into the language of a saved
// report.
std::vector<std::string_view> reportLineTexts();

}  // namespace calvora::app
