#pragma once

namespace calvora::platform::win32 {

// The main window's class name and title, by which a second copy finds the first.
inline constexpr const char* kMainWindowClass = "TfrmMain";
inline constexpr const char* kMainWindowTitle = "Calvora";

// FindWindowA on the class and title above; when such a window exists it is brought to the
// foreground with SetForegroundWindow and the result is true: this copy should end at once.
bool activateRunningInstance();

}  // namespace calvora::platform::win32
