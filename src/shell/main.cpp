// sonvale: the control station on the desktop, its front panel in a window.
#include "shell/ShellApp.h"
#include "shell/ToolbarArt.h"

#include "BuildVersion.h"

#include <QApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Qt ends the process with an abort and a text about reinstalling when its window system cannot
// start (a display that cannot be reached). While the application object is made, such an end
// becomes one line and exit status 2, as where no display is set at all.
std::string g_lastWarning;

void StartMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtFatalMsg) {
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "sonvale: cannot open the window on the display %s%s%s\n",
                     display != nullptr && *display != '\0' ? display : "(none)", g_lastWarning.empty() ? "" : ": ",
                     g_lastWarning.c_str());
        std::fflush(stderr);
        std::_Exit(2);
    }
    if (type == QtWarningMsg || type == QtCriticalMsg) {
        g_lastWarning = message.toStdString();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // The options first: --help and a bad option need no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    ShellOptions options;
    QString error;
    switch (Shell_ParseOptions(arguments, &options, &error)) {
    case 1: std::fprintf(stderr, "sonvale: %s\n%s", qPrintable(error), qPrintable(Shell_Usage())); return 2;
    case 2: std::fputs(qPrintable(Shell_Usage()), stdout); return 0;
    case 3: std::printf("sonvale %s (commit %s)\n", SONVALE_VERSION, SONVALE_COMMIT); return 0;
    default: break;
    }
    const auto unset = [](const char* name) {
        const char* value = std::getenv(name);
        return value == nullptr || *value == '\0';
    };
    if (unset("DISPLAY") && unset("WAYLAND_DISPLAY") && unset("QT_QPA_PLATFORM")) {
        std::fprintf(stderr,
                     "sonvale: no display to open the window on; sonvale-headless runs the station without one\n");
        return 2;
    }

    ShellApp::BlockStopSignals();
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    const QtMessageHandler before = qInstallMessageHandler(&StartMessages);
    QApplication application(argc, argv);
    qInstallMessageHandler(before);
    QApplication::setWindowIcon(ToolbarArt_AppIcon());
    QApplication::setOrganizationName("Sonvale");
    QApplication::setApplicationName("Sonvale");
    ShellApp::WatchStopSignals();
    ShellApp app;
    // On the offscreen platform nobody could see a box, nor close it.
    const QString platform = QGuiApplication::platformName();
    app.SetRefusalBoxes(platform != "offscreen" && platform != "minimal");
    if (!app.Start(options, &error)) {
        if (!error.isEmpty()) {
            std::fprintf(stderr, "sonvale: %s\n", qPrintable(error));
        }
        ShellApp::EndStopSignalWatch();
        app.Stop();
        return app.StartExitCode();
    }
    application.exec();
    ShellApp::EndStopSignalWatch();
    if (!app.Stop()) {
        std::fprintf(stderr, "sonvale: unsaved settings could not be written\n");
        return 1;
    }
    return 0;
}
