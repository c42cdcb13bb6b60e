#pragma once

#include "launcher/file_probe.h"
#include "launcher/shell.h"
#include "launcher/warning_dialog.h"

// The launcher's seams on Windows. They stand alone: the launcher shares no code with clvra.
namespace calvora::launcher::win32 {

// GetFileAttributesA: an existing entry that is not a folder.
class Win32FileProbe final : public FileProbe {
public:
    bool fileExists(std::string_view path) override;
};

// ShellExecuteA(no window, "open", address, no parameters, no folder, SW_SHOWNORMAL): the
// launcher has no window of its own.
class ShellExecuteShell final : public Shell {
public:
    void open(std::string_view address) override;
};

// MessageBoxA with the warning icon and one "OK" button.
class MessageBoxWarningDialog final : public WarningDialog {
public:
    void showWarning(std::string_view caption, std::string_view text) override;
};

}  // namespace calvora::launcher::win32
