/*
 * Looks for a running main window by its class and title and brings it forward; false when none
 * exists.
 */
#include "platform/win32/single_instance.h"

#include <windows.h>

namespace calvora::platform::win32 {

bool activateRunningInstance() {
    const HWND running = ::FindWindowA(kMainWindowClass, kMainWindowTitle);
    if (running == nullptr) {
        return false;
    }
    ::SetForegroundWindow(running);
    return true;
}

}  // namespace calvora::platform::win32
