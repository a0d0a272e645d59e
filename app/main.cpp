#include "app/ErrorBox.h"
#include "app/MainWindow.h"
#include "form/MainProgram.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>
#include <cstdlib>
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

QtMessageHandler previousMessageHandler = nullptr;

// Qt ends the process with abort() when its platform cannot start (no X
// server at DISPLAY, no DISPLAY for xcb). Until the application stands, a
// fatal message ends the program with status 1 and says what was wrong.
void StartupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtFatalMsg) {
        if (previousMessageHandler)
            previousMessageHandler(type, context, message);
        return;
    }
    std::fprintf(stderr, "%s: cannot use the display: %s\n", kMainProgramName, qPrintable(message));
    std::fflush(stderr);
    std::_Exit(1);
}

std::unique_ptr<QApplication> StartApplication(int &argc, char **argv)
{
    previousMessageHandler = qInstallMessageHandler(StartupMessageHandler);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(previousMessageHandler);
    return app;
}

void ShowLoadFailure(int argc, char **argv, const std::string &message)
{
    if (!DisplayAvailable())
        return;
    const std::unique_ptr<QApplication> app = StartApplication(argc, argv);
    // The loader's text holds paths and outside words: shown as it is.
    ShowErrorBox(nullptr, QString::fromLocal8Bit(message));
}

} // namespace

int main(int argc, char **argv)
{
    return RunMainProgram([&](const std::string &message) { ShowLoadFailure(argc, argv, message); },
                          [&](CardLibrary &cards) {
                              const std::unique_ptr<QApplication> app = StartApplication(argc, argv);
                              QtMainWindow MainForm(cards);
                              // Log-off and shut-down ask too, as closing does.
                              QObject::connect(app.get(), &QGuiApplication::commitDataRequest, &MainForm,
                                               [&MainForm](QSessionManager &) { MainForm.Form().Closing(); });
                              MainForm.show();
                              return app->exec();
                          });
}
