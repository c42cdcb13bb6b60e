#pragma once

#include <string>

namespace calvora::platform {

// Where the program keeps its log files. On Windows the log folder is under ProgramFolder and
// the program log in the working directory; on Linux both are in the program folder when it
// is writable, else in the user's state folder.
class LogLocation {
public:
    virtual ~LogLocation() = default;

    // The log folder with a trailing delimiter, recomputed at each call.
    virtual std::string logFolder() = 0;
    // The program log's full path ("clvra.log").
    virtual std::string programLogPath() = 0;
};

}  // namespace calvora::platform
