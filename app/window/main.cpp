// clvra: the main window on the real Linux platform.
#include "window/clvra_program.h"

int main(int argc, char** argv) {
    return calvora::window::runClvra(argc, argv);
}
