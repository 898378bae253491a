#include "shell/ShellApp.h"

#include "shell/MainFrame.h"
#include "shell/PanelPort.h"
#include "shell/PanelView.h"
#include "shell/ShellBridge.h"

#include "VQKernel/VQDebug.h"
#include "device/host/AppHost.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"
#include "platform/SerialPort.h"

#include <QApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The device's main task starts its tree meanwhile; the panel is built on what it finds.
constexpr unsigned long kStartWaitMs = 1000;

int g_signalPipe[2] = {-1, -1};

void OnStopSignal(int)
{
    const char byte = 1;
    const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    (void)written;
}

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
    UiPanel_InstallDeviceHooks(nullptr);
    ShellBridge::Install();
    const uint32_t result = AppHost_Start(static_cast<uint8_t>(port), options.serial, options.name.toUtf8().constData());
    started_ = true;
    if (result != NO_ERROR) {
        *error = QString("start-up failed with 0x%1").arg(result, 8, 16, QChar('0'));
        return false;
    }
    QThread::msleep(kStartWaitMs);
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

void ShellApp::CatchStopSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}
