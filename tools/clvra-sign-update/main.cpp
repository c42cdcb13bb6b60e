/*
 * Runs clvra-sign-update's commands on the arguments after the program name.
 */
#include <iostream>

#include "sign_update/sign_update_commands.h"

int main(int argc, char** argv) {
    // The commands' exit code becomes the process's.
    return calvora::tools::runSignUpdate({argv + 1, argv + argc}, std::cout, std::cerr);
}
