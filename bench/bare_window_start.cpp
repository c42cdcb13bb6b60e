// The floor under the main window's start: a Qt program that shows an empty window of the
// same size and prints when its first paint begins (see first_paint_stamp.h).
#include <QApplication>
#include <QWidget>

#include "first_paint_stamp.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.resize(570, 405);
    new FirstPaintStamp(window);
    window.show();
    return application.exec();
}
