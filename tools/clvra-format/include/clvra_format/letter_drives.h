#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "clvra_format/format_options.h"
#include "clvra_format/format_run.h"
#include "engine/Unit_formatdisk.h"

namespace calvora::tools {

// Drives named by letter only, as on Windows: no image files, no device paths.

// One line a drive: letter, type, label, file system, size.
int listLetterDrives(platform::Volumes& volumes, platform::CodePages& codePages, std::FILE* out);

// Why the drive must not be formatted, checked before anything is touched: it does not exist,
// holds the running system (systemLetter), is fixed without allowFixed, or is of a kind that
// cannot be formatted (CD-ROM, unknown). Empty when it may be formatted.
std::optional<std::string> letterRefusal(platform::Volumes& volumes, char letter, char systemLetter,
                                         bool allowFixed);

// The whole command for a drive letter target: refusals, the question (confirm gets the
// description; --yes skips it), then the format. Returns the exit code.
int formatLetterDrive(const FormatOptions& options, const engine::EnginePlatform& platform,
                      char systemLetter, const FormatRunIo& io,
                      const std::function<bool(const std::string&)>& confirm);

}  // namespace calvora::tools
