#include "platform/SerialPort.h"

#include "platform/Clock.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace plat {

namespace {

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
    // With both 0 a read returns what has arrived at once: the main task polls every tick and
    // must never wait on the line.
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

void SerialPort::Close()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    path_.clear();
}

}  // namespace plat
