// weblaunch.exe: opens the product's home page once the main program is found where it belongs.
#include "launcher/weblaunch.h"
#include "launcher/win32/win32_launcher_services.h"

int main() {
    calvora::launcher::win32::Win32FileProbe files;
    calvora::launcher::win32::ShellExecuteShell shell;
    calvora::launcher::win32::MessageBoxWarningDialog dialog;
    return calvora::launcher::runWebLaunch(calvora::launcher::kWindowsInstallationTestPath, files,
                                           shell, dialog);
}
