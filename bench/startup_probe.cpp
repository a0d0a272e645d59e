// The program's start-up as in app/main.cpp (card library, application, main
// window on the simulated cards), ending after the window's first paint.
#include "app/MainWindow.h"
#include "bench/FirstPaintQuit.h"
#include "cards/TravoskLibrary.h"

#include <QApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    std::unique_ptr<TravoskLibrary> cards;
    try {
        cards = TravoskLibrary::Load();
    } catch (const CardLibraryLoadError &error) {
        std::fprintf(stderr, "halvoric-sample-startup-probe: %s\n", error.what());
        return 1;
    }
    QApplication app(argc, argv);
    FirstPaintQuit firstPaint(app);
    int exitCode = 0;
    {
        QtMainWindow MainForm(*cards);
        MainForm.show();
        exitCode = app.exec();
    }
    return exitCode;
}
