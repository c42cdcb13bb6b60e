#pragma once

#include <string_view>

namespace calvora::platform {

// FileExists: whether a regular file is at path. A relative path is taken from the current
// folder.
class FilePresence {
public:
    virtual ~FilePresence() = default;

    virtual bool fileExists(std::string_view path) = 0;
};

}  // namespace calvora::platform
