#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace calvora::tools {

// clvra-sign-update's commands (arguments after the program name); returns the exit code.
//   keygen <private-key-file>                 new key pair; prints the public key
//   describe <n> <name> <url> <file>          prints the [file.<n>] section for file
//   sign <private-key-file> <control-file>    checks the control file, writes <control-file>.sig
//   verify <public-key> <control-file>        checks <control-file>.sig
int runSignUpdate(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace calvora::tools
