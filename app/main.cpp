#include "app/ErrorBox.h"
#include "app/MainUnit.h"
#include "cards/CardTable.h"
#include "cards/TravoskLibrary.h"

#include <QApplication>
#include <QMessageBox>
#include <QSessionManager>

#include <cstdio>
#include <memory>

namespace {

// A message box needs a display; without one (or on Qt's headless platforms)
// the message goes to stderr only.
bool DisplayAvailable()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return !platform.startsWith("offscreen") && !platform.startsWith("minimal");
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int ReportLoadFailure(int argc, char **argv, const char *message)
{
    std::fprintf(stderr, "halvoric-sample: %s\n", message);
    if (DisplayAvailable()) {
        QApplication app(argc, argv);
        QMessageBox::critical(nullptr, ApplicationTitle(), QString::fromLocal8Bit(message));
    }
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The card library is bound before any window exists; without it the
    // program has nothing to do.
    std::unique_ptr<TravoskLibrary> cards;
    try {
        cards = TravoskLibrary::Load();
    } catch (const CardLibraryLoadError &error) {
        return ReportLoadFailure(argc, argv, error.what());
    }

    QApplication app(argc, argv);
    int exitCode = 0;
    {
        TMainForm MainForm(*cards);
        // Log-off and shut-down ask too; every card's IRQ wait is aborted
        // then, and the request is never refused.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, &MainForm,
                         [&MainForm](QSessionManager &) { MainForm.RunGuarded([&] { MainForm.FormCloseQuery(); }); });
        MainForm.show();
        exitCode = app.exec();
    }
    ReleaseCardData();
    return exitCode;
}
