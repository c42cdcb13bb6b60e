/*
 * Declares the POSIX FilePresence, whose fileExists answers true only for regular files.
 */
#pragma once

#include "platform/file_presence.h"

namespace calvora::platform::linux_os {

class PosixFilePresence final : public FilePresence {
public:
    bool fileExists(std::string_view path) override;
};

}  // namespace calvora::platform::linux_os
