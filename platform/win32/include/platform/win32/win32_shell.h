#pragma once

#include <cstdint>

#include "platform/drive_shell.h"
#include "platform/instance_restart.h"
#include "platform/shell_open.h"

namespace calvora::platform::win32 {

// ShellExecuteA with the verb "open".
class Win32ShellOpen final : public ShellOpen {
public:
    explicit Win32ShellOpen(std::uintptr_t ownerWindow = 0) : m_owner(ownerWindow) {}
    bool open(std::string_view target) override;

private:
    std::uintptr_t m_owner;
};

// SHGetFileInfoA. The icon name is the decimal index in the system's small image list.
class Win32DriveShell final : public DriveShell {
public:
    std::u16string displayName(std::string_view root) override;
    std::string iconName(std::string_view root) override;
};

// The new copy learns its predecessor's process id from an environment variable that only
// startNewInstance() sets; the child inherits it and waitForPredecessor() removes it.
class Win32InstanceRestart final : public InstanceRestart {
public:
    static constexpr const char* kPredecessorVariable = "CALVORA_RESTARTED_FROM";

    explicit Win32InstanceRestart(std::uintptr_t ownerWindow = 0) : m_owner(ownerWindow) {}
    bool startNewInstance() override;
    bool waitForPredecessor(std::chrono::milliseconds timeout) override;

private:
    std::uintptr_t m_owner;
};

// ShellExecuteA(owner, "open", target, no parameters, no folder, SW_SHOWNORMAL); true when
// the shell started something (a result above 32).
bool shellExecuteOpen(std::uintptr_t ownerWindow, std::string_view target);

}  // namespace calvora::platform::win32
