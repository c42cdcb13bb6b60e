#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/byte_files.h"
#include "platform/clock.h"
#include "platform/code_pages.h"
#include "platform/drive_root_folder.h"
#include "platform/file_operations.h"
#include "platform/local_files.h"
#include "platform/log_location.h"

namespace calvora::app {

// Folders written onto the selected drive when the program closes.
inline constexpr std::string_view kDriveLogFolder = "$CLVRA$.DIR";  // hidden
inline constexpr std::string_view kDriveProgramLogFolder = "$LOG$.DIR";
inline constexpr std::string_view kProgramLogName = "clvra.log";

// The program log, the log folder with the day log, its Hungarian rewrite and the copy of both
// logs onto a drive. Logging never stops the program: failures only show in the results.
class LogFiles final {
public:
    struct Services {
        platform::LocalFiles& files;
        platform::LogLocation& location;
        platform::Clock& clock;
        platform::CodePages& codePages;
        platform::ByteFiles& byteFiles;            // for the replacers
        platform::FileOperations& fileOperations;  // for the copy components
    };

    explicit LogFiles(Services services);

    // "clvra.log" with its nine-line header, replacing any earlier content.
    bool writeProgramLogHeader(std::string_view fileVersionText);
    // Deletes the log folder's files (subfolders stay) and makes the folder anew.
    void ClearLogFolder();

    // The log folder, then the short date made safe for a file name, then "log".
    std::string dayLogPath();
    bool deleteDayLog();
    // The lines in the ANSI code page, each ended by CR LF, replacing the file; the log folder
    // is created when it is missing.
    bool saveDayLog(const std::vector<std::u16string>& lines);
    // The day log's bytes; empty when it cannot be read.
    std::optional<std::string> readDayLog();

    // The format library's own report lines (those after the engine's) in the language of the
    // saved report, as its bytes; nullopt for a line it leaves as it is.
    using ReportLineTranslation = std::function<std::optional<std::string>(std::string_view)>;

    // Rewrites the day log into Hungarian unless languageIndex is 0 (the built-in English) or
    // below (no selection): first every line translateLine knows, then the report's own pairs.
    void TranslateReport(int languageIndex, const ReportLineTranslation& translateLine = {});

    // Copies the day log into driveRoot + "$CLVRA$.DIR" (made hidden when created now) and the
    // program log into driveRoot + "$LOG$.DIR" when that folder is created now. driveRoot ends
    // in the path delimiter.
    void CopyLogsToDrive(const std::string& driveRoot);
    // The same onto the drive of that letter when its files can be reached and the user may
    // write there; nothing otherwise.
    void CopyLogsToDrive(platform::DriveRootFolders& roots, char driveLetter);

private:
    Services m_services;
};

// The name the day log gets for a short date: the date with every character that cannot stand
// in a file name on Windows or Linux replaced by '-', followed by "log".
std::string dayLogName(std::string_view shortDate);

// The nine lines of the program log's header, without line ends.
std::vector<std::string> programLogHeader(std::string_view fileVersionText);

}  // namespace calvora::app
