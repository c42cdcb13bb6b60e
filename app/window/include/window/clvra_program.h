#pragma once

#include <functional>

#include "window/TfrmMain.h"

namespace calvora::window {

// The program clvra: the windows wired to the real Linux platform, run until the main window
// closes; answers --help and --version on the terminal instead. mainWindowMade, when given, sees
// the main window once it is made, before it is shown (a bench stamps its first paint there).
int runClvra(int argc, char** argv, const std::function<void(TfrmMain&)>& mainWindowMade = {});

}  // namespace calvora::window
