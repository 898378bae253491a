#include "platform/SerialPort.h"

#include "platform/Clock.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <system_error>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace plat {

// The watching thread and what it shares with the reader. The event counter carries both the
// reader's "watch again" and the stop; the stop flag tells them apart.
struct SerialWatcher {
    int port = -1;
    int event = -1;
    SerialNotify notify = nullptr;
    void* context = nullptr;
    std::atomic<bool> stop{false};
    std::atomic<bool> told{false};
    // The thread gave up (poll itself failed): the reader has to poll the port.
    std::atomic<bool> ended{false};
    std::thread thread;
};

namespace {

void TakeEvent(SerialWatcher* w)
{
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(w->event, &count, sizeof count);
}

// Waits until the event counter is raised (or the port, unless hungUp, has something); false
// when poll failed.
bool Wait(SerialWatcher* w, bool hungUp, short* portEvents)
{
    *portEvents = 0;
    for (;;) {
        pollfd fds[2] = {{w->event, POLLIN, 0}, {hungUp ? -1 : w->port, POLLIN, 0}};
        const int rc = ::poll(fds, 2, -1);
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc < 0) {
            return false;
        }
        if (fds[0].revents != 0) {
            TakeEvent(w);
            return true;
        }
        if (fds[1].revents != 0) {
            *portEvents = fds[1].revents;
            return true;
        }
    }
}

void WatchLoop(SerialWatcher* w)
{
    // A tty that hung up (POLLHUP, or POLLERR from a hung-up file) never comes back, and poll
    // would say so at once every time: after telling of it the thread only waits for its stop.
    bool hungUp = false;
    bool waitingForReader = false;
    while (!w->stop.load()) {
        short events = 0;
        if (!Wait(w, hungUp || waitingForReader, &events)) {
            w->ended.store(true);
            w->told.store(true);
            w->notify(w->context);
            return;
        }
        if (events == 0) {
            // The reader has read (or the stop came, which the loop sees).
            waitingForReader = false;
            continue;
        }
        hungUp = (events & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        // The port stays readable until the reader has read, so the thread waits for it.
        waitingForReader = true;
        w->told.store(true);
        w->notify(w->context);
    }
}

void RaiseEvent(int event)
{
    const uint64_t one = 1;
    // The counter cannot overflow in practice; a failed raise leaves an earlier one pending.
    [[maybe_unused]] const ssize_t n = ::write(event, &one, sizeof one);
}

std::mutex& PathMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::map<int, std::string>& ConfiguredPaths()
{
    static std::map<int, std::string> paths;
    return paths;
}

int ApplyRawMode(int fd, SerialOpenStage* stage)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) != 0) {
        *stage = SerialOpenStage::GetState;
        return -errno;
    }
    ::cfmakeraw(&settings);
    ::cfsetispeed(&settings, B38400);
    ::cfsetospeed(&settings, B38400);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With both 0 a read returns what has arrived at once: the main task reads whatever is
    // there when it is told of bytes (or every tick, unwatched) and must never wait on the line.
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &settings) != 0) {
        *stage = SerialOpenStage::SetState;
        return -errno;
    }
    return 0;
}

}  // namespace

std::string SerialPort_PathFor(int comNumber)
{
    {
        std::lock_guard lock(PathMutex());
        const auto found = ConfiguredPaths().find(comNumber);
        if (found != ConfiguredPaths().end()) {
            return found->second;
        }
    }
    if (comNumber < 1) {
        return {};
    }
    return "/dev/ttyS" + std::to_string(comNumber - 1);
}

void SerialPort_ConfigurePath(int comNumber, std::string_view path)
{
    std::lock_guard lock(PathMutex());
    if (path.empty()) {
        ConfiguredPaths().erase(comNumber);
    } else {
        ConfiguredPaths()[comNumber] = std::string(path);
    }
}

void SerialPort_ResetPaths()
{
    std::lock_guard lock(PathMutex());
    ConfiguredPaths().clear();
}

SerialPort::SerialPort() = default;
SerialPort::~SerialPort() { Close(); }

SerialOpenResult SerialPort::Open(int comNumber) { return OpenPath(SerialPort_PathFor(comNumber)); }

SerialOpenResult SerialPort::OpenPath(const std::string& path)
{
    Close();
    SerialOpenResult result;
    if (path.empty()) {
        result.error = -ENOENT;
        return result;
    }
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        result.error = -errno;
        return result;
    }
    // One owner per port, as a COM port is opened unshared. Not every driver offers it.
    ::ioctl(fd, TIOCEXCL);
    const int rc = ApplyRawMode(fd, &result.stage);
    if (rc < 0) {
        result.error = rc;
        ::close(fd);
        return result;
    }
    fd_ = fd;
    path_ = path;
    result.stage = SerialOpenStage::Opened;
    result.error = 0;
    return result;
}

ssize_t SerialPort::Read(std::span<uint8_t> buffer)
{
    if (fd_ < 0 || buffer.empty()) {
        return 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        return -errno;
    }
}

ssize_t SerialPort::Write(std::span<const uint8_t> bytes, int timeoutMs)
{
    if (fd_ < 0) {
        return 0;
    }
    size_t written = 0;
    const uint32_t start = Clock_MonotonicMs();
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            const int error = errno;
            return written > 0 ? static_cast<ssize_t>(written) : -error;
        }
        const int64_t elapsed = static_cast<int64_t>(static_cast<uint32_t>(Clock_MonotonicMs() - start));
        if (elapsed >= timeoutMs) {
            break;
        }
        pollfd wait{fd_, POLLOUT, 0};
        const int rc = ::poll(&wait, 1, static_cast<int>(timeoutMs - elapsed));
        if (rc < 0 && errno != EINTR) {
            const int error = errno;
            return written > 0 ? static_cast<ssize_t>(written) : -error;
        }
        if (rc > 0 && (wait.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 && (wait.revents & POLLOUT) == 0) {
            break;
        }
    }
    return static_cast<ssize_t>(written);
}

bool SerialPort::Watch(SerialNotify notify, void* context)
{
    if (fd_ < 0 || notify == nullptr || watcher_ != nullptr) {
        return watcher_ != nullptr;
    }
    auto watcher = std::make_unique<SerialWatcher>();
    watcher->port = fd_;
    watcher->notify = notify;
    watcher->context = context;
    watcher->event = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (watcher->event < 0) {
        return false;
    }
    try {
        watcher->thread = std::thread(&WatchLoop, watcher.get());
    } catch (const std::system_error&) {
        ::close(watcher->event);
        return false;
    }
    pthread_setname_np(watcher->thread.native_handle(), "serial watch");
    watcher_ = watcher.release();
    return true;
}

bool SerialPort::Watched() const { return watcher_ != nullptr && !watcher_->ended.load(); }

bool SerialPort::TakeNotice() { return watcher_ != nullptr && watcher_->told.exchange(false); }

void SerialPort::WatchAgain()
{
    if (watcher_ != nullptr) {
        RaiseEvent(watcher_->event);
    }
}

void SerialPort::Close()
{
    if (watcher_ != nullptr) {
        watcher_->stop.store(true);
        RaiseEvent(watcher_->event);
        watcher_->thread.join();
        ::close(watcher_->event);
        delete watcher_;
        watcher_ = nullptr;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    path_.clear();
}

}  // namespace plat
