// sonvale: the control station on the desktop, its front panel in a window.
#include "shell/ShellApp.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Sonvale");
    QApplication::setApplicationName("Sonvale");

    ShellOptions options;
    QString error;
    switch (Shell_ParseOptions(QApplication::arguments(), &options, &error)) {
    case 1:
        std::fprintf(stderr, "sonvale: %s\n%s", qPrintable(error), qPrintable(Shell_Usage()));
        return 2;
    case 2:
        std::fputs(qPrintable(Shell_Usage()), stdout);
        return 0;
    default:
        break;
    }
    ShellApp::CatchStopSignals();
    ShellApp app;
    if (!app.Start(options, &error)) {
        std::fprintf(stderr, "sonvale: %s\n", qPrintable(error));
        app.Stop();
        return 1;
    }
    application.exec();
    if (!app.Stop()) {
        std::fprintf(stderr, "sonvale: unsaved settings could not be written\n");
        return 1;
    }
    return 0;
}
