// clvra itself, wired as the program is, that prints when its main window's first paint begins
// and then ends (see first_paint_stamp.h). Run by bench/window_start.sh.
#include "first_paint_stamp.h"
#include "window/clvra_program.h"

int main(int argc, char** argv) {
    return calvora::window::runClvra(
        argc, argv, [](calvora::window::TfrmMain& window) { new FirstPaintStamp(window); });
}
