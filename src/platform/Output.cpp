#include "platform/Output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace plat {

namespace {

uint64_t LinesIn(const char* text, size_t length)
{
    const auto lines = static_cast<uint64_t>(std::count(text, text + length, '\n'));
    return std::max<uint64_t>(lines, 1);
}

// How long the drain thread waits for the output in one go, and pauses when a write made no
// progress although the output looked ready (a full disk).
constexpr int kPollMs = 100;
constexpr auto kRetryPause = std::chrono::milliseconds(20);

}  // namespace

std::string Output_DroppedSummary(uint64_t lines)
{
    char text[96];
    std::snprintf(text, sizeof text, "*** %llu lines of output dropped: the output did not take them in time\r\n",
                  static_cast<unsigned long long>(lines));
    return text;
}

OutputWriter::OutputWriter(int fd, size_t capacity) : fd_(fd), capacity_(capacity) {}

OutputWriter::~OutputWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (drain_.joinable()) {
        drain_.join();
    }
    if (ownWriteFd_) {
        ::close(writeFd_);
    }
}

// A pipe or a terminal gets a description of its own opened non-blocking, so the flag does not
// reach the shell or the other programs that share the original one. Where that cannot be
// done, a write goes out only when poll says the output can take some, at most PIPE_BUF bytes
// at a time (which a pipe takes whole).
void OutputWriter::SetUpLocked()
{
    writeFd_ = fd_;
    mode_ = Mode::Plain;
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
        return;
    }
    if (S_ISSOCK(info.st_mode)) {
        mode_ = Mode::Socket;
        return;
    }
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) {
        return;  // a regular file takes what it is given
    }
    char path[48];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
    const int own = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own >= 0) {
        writeFd_ = own;
        ownWriteFd_ = true;
        mode_ = Mode::NonBlocking;
    } else {
        mode_ = Mode::PollFirst;
    }
}

long OutputWriter::WriteNowLocked(const char* data, size_t length)
{
    size_t done = 0;
    while (done < length) {
        size_t chunk = length - done;
        if (mode_ == Mode::PollFirst) {
            pollfd p{writeFd_, POLLOUT, 0};
            if (::poll(&p, 1, 0) <= 0 || (p.revents & POLLOUT) == 0) {
                if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) {
                    return -1;
                }
                break;
            }
            chunk = std::min<size_t>(chunk, PIPE_BUF);
        }
        const ssize_t n = mode_ == Mode::Socket ? ::send(writeFd_, data + done, chunk, MSG_DONTWAIT | MSG_NOSIGNAL)
                                                : ::write(writeFd_, data + done, chunk);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno == ENOTSOCK && mode_ == Mode::Socket) {
            mode_ = Mode::PollFirst;
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOSPC)) {
            break;  // cannot take more now; a full disk may have room later
        }
        return -1;  // the reader is gone (EPIPE) or the output is unusable
    }
    return static_cast<long>(done);
}

void OutputWriter::FlushLocked()
{
    for (;;) {
        if (pending_.empty() && droppedLines_ > 0) {
            pending_ = Output_DroppedSummary(droppedLines_);
            droppedLines_ = 0;
        }
        if (pending_.empty()) {
            return;
        }
        const long n = WriteNowLocked(pending_.data(), pending_.size());
        if (n < 0) {
            closed_ = true;
            pending_.clear();
            droppedLines_ = 0;
            return;
        }
        if (n == 0) {
            return;
        }
        pending_.erase(0, static_cast<size_t>(n));
    }
}

void OutputWriter::StartDrainLocked()
{
    if (!drain_.joinable()) {
        drain_ = std::thread([this] { DrainLoop(); });
    }
    changed_.notify_all();
}

void OutputWriter::DrainLoop()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (closed_ || (pending_.empty() && droppedLines_ == 0)) {
            changed_.wait(lock);
            continue;
        }
        const int fd = writeFd_;
        const bool canPoll = mode_ != Mode::Plain;
        // The wait for the reader happens without the lock: writers only ever find it free or
        // held for a non-blocking write.
        lock.unlock();
        if (canPoll) {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, kPollMs);
        }
        lock.lock();
        const size_t before = pending_.size();
        FlushLocked();
        changed_.notify_all();
        if (!closed_ && !pending_.empty() && pending_.size() == before) {
            changed_.wait_for(lock, kRetryPause);
        }
    }
}

bool OutputWriter::Write(const char* text, size_t length)
{
    if (length == 0) {
        return true;
    }
    std::lock_guard lock(mutex_);
    if (closed_) {
        return false;
    }
    if (mode_ == Mode::Unknown) {
        SetUpLocked();
    }
    FlushLocked();
    if (closed_) {
        return false;
    }
    // Once something was dropped, everything is dropped until what was held has gone out, so
    // the summary line stands exactly where the gap is.
    if (droppedLines_ > 0 || (!pending_.empty() && pending_.size() + length > capacity_)) {
        const uint64_t lines = LinesIn(text, length);
        droppedLines_ += lines;
        droppedTotal_ += lines;
        StartDrainLocked();
        return false;
    }
    if (pending_.empty()) {
        const long n = WriteNowLocked(text, length);
        if (n < 0) {
            closed_ = true;
            return false;
        }
        if (static_cast<size_t>(n) == length) {
            return true;
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
    pending_.append(text, length);
    StartDrainLocked();
    return true;
}

bool OutputWriter::Drain(uint32_t ms)
{
    std::unique_lock lock(mutex_);
    FlushLocked();
    if (!pending_.empty() || droppedLines_ > 0) {
        StartDrainLocked();
    }
    changed_.wait_for(lock, std::chrono::milliseconds(ms),
                      [this] { return closed_ || (pending_.empty() && droppedLines_ == 0); });
    return pending_.empty() && droppedLines_ == 0;
}

uint64_t OutputWriter::DroppedSinceSummary() const
{
    std::lock_guard lock(mutex_);
    return droppedLines_;
}

uint64_t OutputWriter::DroppedTotal() const
{
    std::lock_guard lock(mutex_);
    return droppedTotal_;
}

bool OutputWriter::Closed() const
{
    std::lock_guard lock(mutex_);
    return closed_;
}

// Never destroyed: a late line during process exit still finds its writer.
OutputWriter& Output_Stdout()
{
    static auto* writer = new OutputWriter(STDOUT_FILENO);
    return *writer;
}

OutputWriter& Output_Stderr()
{
    static auto* writer = new OutputWriter(STDERR_FILENO);
    return *writer;
}

void Output_DrainAll(uint32_t ms)
{
    const auto start = std::chrono::steady_clock::now();
    Output_Stdout().Drain(ms);
    const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto left = spent.count() >= static_cast<long>(ms) ? 0u : ms - static_cast<uint32_t>(spent.count());
    Output_Stderr().Drain(left);
}

}  // namespace plat
