// The floor for the start-up benchmark: the least a Qt Widgets program does
// to show a window of the main window's size, ending after its first paint.
#include "bench/FirstPaintQuit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    FirstPaintQuit firstPaint(app);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.resize(763, 385); // the main window's client size
    window.show();
    return app.exec();
}
