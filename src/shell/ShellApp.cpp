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
#include "pages/geq/GeqBuildHooks.h"
#include "pages/peq/PeqBuildHooks.h"
#include "pages/views/ViewsBuildHooks.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "platform/SerialPort.h"
#include "platform/Signals.h"

#include <QApplication>
#include <QDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <atomic>

#include <pthread.h>

namespace {

// The device's main task starts its tree meanwhile; the panel is built on what it finds.
constexpr unsigned long kStartWaitMs = 1000;

std::thread g_signalWatcher;
std::atomic<bool> g_wakingWatcher{false};

} // namespace

QString Shell_PrepareRoot(const QString& given)
{
    const std::string root = given.toStdString();
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(root), error);
    if (FsPort_SetRoot(root) != 0) {
        return "the path is too long";
    }
    if (const uint32_t folders = Preset_InitFolders(root); folders != 0) {
        return QString::fromLocal8Bit(std::strerror(static_cast<int>(folders)));
    }
    // Settings and presets are written beside each other; a root that refuses a file would lose
    // every save without a word, so one is written (and removed) now.
    const std::string probe = FsPort_Path(".write-check");
    const int written = FsPort_WriteAtomic(probe, {}, 0600, nullptr);
    std::filesystem::remove(probe, error);
    return written == 0 ? QString() : QString::fromLocal8Bit(std::strerror(-written));
}

ShellApp::~ShellApp() { Stop(); }

bool ShellApp::Start(const ShellOptions& options, QString* error)
{
    const ShellProfile profile = ShellProfile_Load();
    // The program's own folder, whatever the program file is called.
    programFolder_ = QCoreApplication::applicationDirPath() + '/';
    const int port = options.com >= 0 ? options.com : profile.comPort;
    const QString comPath = options.com >= 0 || !options.comPath.isEmpty() ? options.comPath : profile.comPath;
    root_ = options.root.isEmpty() ? Shell_ResolveRoot(profile.rootPath, Shell_DataFolder(), QDir::homePath())
                                   : Shell_ResolveRoot(options.root, QDir::currentPath(), QDir::homePath());
    if (const QString why = Shell_PrepareRoot(root_); !why.isEmpty()) {
        *error = QString("cannot use %1 as the preset root: %2").arg(root_, why);
        return false;
    }
    if (!comPath.isEmpty()) {
        plat::SerialPort_ConfigurePath(port, comPath.toStdString());
    }
    UiPanel_InstallDeviceHooks();
    ShellBridge::Install();
    const uint32_t result = AppHost_Start(static_cast<uint8_t>(port), options.serial, options.name.toUtf8().constData());
    started_ = true;
    if (result != NO_ERROR) {
        *error = QString("start-up failed with 0x%1").arg(result, 8, 16, QChar('0'));
        return false;
    }
    QThread::msleep(kStartWaitMs);
    UiBuildHooks build;
    Pages_FillBuildHooks(&build);
    ViewsBuildHooks_Fill(&build);
    GeqBuildHooks_Fill(&build);
    PeqBuildHooks_Fill(&build);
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
    frame_->resize(770, 552);
    frame_->show();
    frame_->update();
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
