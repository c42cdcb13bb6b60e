#pragma once

#include <string>
#include <string_view>

namespace calvora::engine {

// A text from outside (a stick's label, a tool's output line) as a terminal or a log may show
// it: every control byte (below 0x20, and 0x7F) becomes "\x" and two hex digits, so an escape
// sequence or a line break in a label can neither drive the terminal nor forge a line. Every
// other byte stays as it is.
std::string visibleText(std::string_view text);

}  // namespace calvora::engine
