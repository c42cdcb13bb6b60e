#pragma once

#include <string>

namespace calvora::app {

// The program's version as four decimal numbers joined by ".", e.g. "1.0.0.0".
std::string FileVersionText();

}  // namespace calvora::app
