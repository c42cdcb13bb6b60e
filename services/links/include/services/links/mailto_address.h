#pragma once

#include <string>
#include <string_view>

namespace calvora::services::links {

// "mailto:" + mailbox + "?subject=" + the subject's UTF-8 bytes percent-encoded, so that blanks
// and accented letters reach the mail program intact whatever the shell's code page is.
std::string mailtoAddress(std::string_view mailbox, std::string_view utf8Subject);

// Every byte outside A-Z, a-z, 0-9 and "-._~" as "%XX".
std::string percentEncoded(std::string_view bytes);

}  // namespace calvora::services::links
