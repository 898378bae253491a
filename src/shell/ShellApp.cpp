#include "shell/ShellApp.h"

#include "shell/MainFrame.h"
#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/ShellBridge.h"

#include "VQKernel/VQDebug.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "pages/PagesBuild.h"
#include "pages/PagesProgram.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "RORiv/Slot/SocketDev.h"
#include "platform/SerialPort.h"
#include "platform/Signals.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QThread>

#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <atomic>

#include <pthread.h>

namespace {

std::thread g_signalWatcher;

// The same start-up report as the headless station's, on standard error (a desktop program's
// standard output is often nobody's).
void PrintStartReport()
{
    const std::string text =
        AppHost_StartReport("--com, --com-path or Tools > Setup", "the station's discovery settings");
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}
std::atomic<bool> g_wakingWatcher{false};

}  // namespace

QString Shell_CheckRoot(const QString& given)
{
    const std::string why = AppHost_CheckRoot(AppHost_AbsoluteRoot(given.toStdString()));
    return QString::fromLocal8Bit(why.c_str());
}

ShellApp::~ShellApp() { Stop(); }

void ShellApp::RefuseStart(const QString& title, const std::string& why)
{
    // The line for a terminal or a log, the box for the desktop user (started from a menu, the
    // program would otherwise just not appear); then exit status 2.
    std::fprintf(stderr, "sonvale: %s\n", why.c_str());
    std::fflush(stderr);
    startExitCode_ = 2;
    if (!refusalBoxes_) {
        return;
    }
    QString text = QString::fromLocal8Bit(why.c_str());
    text[0] = text[0].toUpper();
    QMessageBox box(QMessageBox::Critical, title, text + ".", QMessageBox::Ok);
    box.exec();
}

bool ShellApp::Start(const ShellOptions& options, QString* error)
{
    const ShellProfile profile = ShellProfile_Load();
    // The program's own folder, whatever the program file is called.
    programFolder_ = QCoreApplication::applicationDirPath() + '/';
    const int port = options.com >= 0 ? options.com : profile.comPort;
    const QString comPath = options.com >= 0 || !options.comPath.isEmpty() ? options.comPath : profile.comPath;
    root_ = options.root.isEmpty() ? Shell_ResolveRoot(profile.rootPath, Shell_DataFolder(), QDir::homePath())
                                   : Shell_ResolveRoot(options.root, QDir::currentPath(), QDir::homePath());
    // A root the station cannot use, or one another station holds, ends the start as in the
    // headless station: one line, a box, and exit status 2.
    startExitCode_ = 2;
    AppHost_RootOpening opened = AppHost_OpenRoot(root_.toStdString());
    if (!opened.why.empty() && !opened.lockRefused && options.root.isEmpty()) {
        // The profile's path has become unusable (a drive gone, a path set elsewhere): this run
        // uses the default folder; the profile keeps its path for when it works again.
        const QString fallback = Shell_ResolveRoot(kShellDefaultRoot, Shell_DataFolder(), QDir::homePath());
        const QString why = QString::fromLocal8Bit(opened.why.c_str());
        rootProblem_ =
            QString("The preset path %1 cannot be used: %2.\nThis run uses %3 instead.").arg(root_, why, fallback);
        std::fprintf(stderr, "sonvale: cannot use %s as the preset root: %s; using %s for this run\n",
                     qPrintable(root_), qPrintable(why), qPrintable(fallback));
        root_ = fallback;
        opened = AppHost_OpenRoot(root_.toStdString());
    }
    if (!opened.why.empty()) {
        RefuseStart("Preset root", opened.lockRefused
                                       ? opened.why
                                       : "cannot use " + root_.toStdString() + " as the preset root: " + opened.why);
        return false;
    }
    root_ = QString::fromStdString(FsPort_GetRoot());
    startExitCode_ = 1;
    AppHost_StartHooks startHooks;
    startHooks.ready = &PrintStartReport;
    AppHost_SetStartHooks(startHooks);
    if (!comPath.isEmpty()) {
        plat::SerialPort_ConfigurePath(port, comPath.toStdString());
    }
    SocketDev_SetDiscovery(!options.noNetwork);
    // A station that nobody can find (or, beside another on the same port, only sometimes) is
    // worse than none: it says so before anything has started.
    if (!options.noNetwork) {
        if (const std::string why = AppHost_CheckDiscoveryPort("", "--no-network"); !why.empty()) {
            RefuseStart("Discovery port", why);
            return false;
        }
    }
    UiPanel_InstallDeviceHooks();
    ShellBridge::Install();
    const uint32_t result =
        AppHost_Start(static_cast<uint8_t>(port), options.serial, options.name.toUtf8().constData());
    started_ = true;
    if (result != NO_ERROR) {
        *error = QString("start-up failed with 0x%1").arg(result, 8, 16, QChar('0'));
        return false;
    }
    // Another station took the port between the check and the bind.
    if (const std::string why = AppHost_DiscoveryRefusal("", "--no-network"); !why.empty()) {
        RefuseStart("Discovery port", why);
        return false;
    }
    // The panel is built on what the device has read (a fixed pause was a race on a slow
    // machine: the first paint could show values the device had not loaded yet).
    AppHost_WaitFirstTick(APPHOST_FIRST_TICK_WAIT_MS);
    UiBuildHooks build;
    PagesProgram_FillBuildHooks(&build);
    UiBuild_SetHooks(build);
    Ui_Send(UiRoot_Object(), UiMsg_Build);

    auto* view = new PanelView(PanelPort_Real());
    // The panel's area is a window of its own, which tools that drive the station can find.
    view->setAttribute(Qt::WA_NativeWindow);
    // Creating the view activates the panel: the first page paints into the frame buffer.
    Ui_Send(UiRoot_Object(), UiMsg_Activate);
    UiPanel_Drain();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    frame_ = new MainFrame(PanelPort_Real(), view);
    frame_->setAttribute(Qt::WA_DeleteOnClose, false);
    frame_->setWindowTitle("SONVALE");
    frame_->move(100, 100);
    frame_->FitAroundView();
    frame_->show();
    frame_->update();
    if (!rootProblem_.isEmpty()) {
        // Shown without holding up the start: the window works while the box is open.
        auto* box = new QMessageBox(QMessageBox::Warning, "Preset path", rootProblem_, QMessageBox::Ok, frame_);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->open();
    }
    return true;
}

bool ShellApp::Stop()
{
    if (stopped_) {
        return true;
    }
    stopped_ = true;
    // The window goes first, its hooks before it; then no task can reach it any more.
    ShellBridge::Close();
    delete frame_;
    frame_ = nullptr;
    if (!started_) {
        return true;
    }
    return AppHost_Stop() != APPHOST_STOP_NOT_SAVED;
}

void ShellApp::BlockStopSignals() { plat::Signals_BlockStop(); }

void ShellApp::WatchStopSignals()
{
    g_signalWatcher = std::thread([] {
        const int signal = plat::Signals_WaitStop();
        (void)signal;
        if (!g_wakingWatcher.load()) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
        }
    });
}

void ShellApp::EndStopSignalWatch()
{
    if (g_signalWatcher.joinable()) {
        // The watcher waits for the stop signals only; one sent to it alone wakes it.
        g_wakingWatcher.store(true);
        pthread_kill(g_signalWatcher.native_handle(), SIGHUP);
        g_signalWatcher.join();
    }
}
