#include "platform/ConsoleInput.h"

#include "platform/Thread.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace plat {

namespace {

constexpr size_t kBufferSize = 4096;

// One reader at a time: the console task. The buffer keeps what a read brought beyond the
// piece handed out, so the next lines of a pipe are not lost.
struct InputState {
    int fd = STDIN_FILENO;
    char buffer[kBufferSize];
    size_t begin = 0;
    size_t end = 0;
    bool endOfInput = false;
};

InputState& State()
{
    static auto* state = new InputState;
    return *state;
}

// The self-pipe through which a task stop wakes a waiting read; made once, never closed.
struct WakePipe {
    int readFd = -1;
    int writeFd = -1;
};

const WakePipe& Wake()
{
    static const WakePipe pipeFds = [] {
        WakePipe p;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0) {
            p.readFd = fds[0];
            p.writeFd = fds[1];
        }
        return p;
    }();
    return pipeFds;
}

void WakeReader(void*)
{
    const char byte = 1;
    // Full pipe: a wake is already pending, which is all that is needed.
    [[maybe_unused]] ssize_t n = ::write(Wake().writeFd, &byte, 1);
}

void DrainWake()
{
    char sink[64];
    while (::read(Wake().readFd, sink, sizeof sink) > 0) {
    }
}

// Waits for input or a stop. False when the task is to stop.
bool WaitReadable(int fd, bool* readable)
{
    *readable = false;
    for (;;) {
        if (Thread_StopRequested()) {
            return false;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {Wake().readFd, POLLIN, 0}};
        const nfds_t count = Wake().readFd >= 0 ? 2 : 1;
        int rc = 0;
        {
            BlockingScope scope(&WakeReader, nullptr);
            if (Thread_StopRequested()) {
                return false;
            }
            rc = ::poll(fds, count, -1);
        }
        if (rc < 0) {
            if (errno == EINTR) {
                continue;
            }
            *readable = true;  // let the read report the failure
            return true;
        }
        if (count == 2 && (fds[1].revents & POLLIN) != 0) {
            DrainWake();
            continue;  // a stale wake is dropped; a real one ends the wait above
        }
        if (fds[0].revents != 0) {
            *readable = true;
            return true;
        }
    }
}

// Reads more input into the buffer. False when the task is to stop.
bool Fill(InputState& s)
{
    if (s.begin > 0) {
        std::memmove(s.buffer, s.buffer + s.begin, s.end - s.begin);
        s.end -= s.begin;
        s.begin = 0;
    }
    for (;;) {
        bool readable = false;
        if (!WaitReadable(s.fd, &readable)) {
            return false;
        }
        const ssize_t n = ::read(s.fd, s.buffer + s.end, kBufferSize - s.end);
        if (n > 0) {
            s.end += static_cast<size_t>(n);
            return true;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        s.endOfInput = true;
        return true;
    }
}

}  // namespace

ConsoleReadResult ConsoleInput_ReadPiece(char* out, size_t maxChars, size_t* length)
{
    InputState& s = State();
    *length = 0;
    out[0] = '\0';
    // The buffer must hold a full piece and its line end.
    if (maxChars + 2 > kBufferSize) {
        maxChars = kBufferSize - 2;
    }
    for (;;) {
        const size_t available = s.end - s.begin;
        const char* data = s.buffer + s.begin;
        const size_t scan = available < maxChars ? available : maxChars;
        const void* newline = std::memchr(data, '\n', scan);
        size_t take = 0;
        size_t consume = 0;
        if (newline != nullptr) {
            take = static_cast<size_t>(static_cast<const char*>(newline) - data);
            consume = take + 1;
        } else if (available > maxChars) {
            take = maxChars;
            consume = maxChars;
            // A line end right after a full piece belongs to it.
            if (data[maxChars] == '\n') {
                consume += 1;
            } else if (data[maxChars] == '\r' && available > maxChars + 1 && data[maxChars + 1] == '\n') {
                consume += 2;
            } else if (data[maxChars] == '\r' && available == maxChars + 1 && !s.endOfInput) {
                if (!Fill(s)) {
                    return ConsoleReadResult::Stopped;
                }
                continue;
            }
        } else if (s.endOfInput) {
            if (available == 0) {
                return ConsoleReadResult::EndOfInput;
            }
            take = available;
            consume = available;
        } else {
            if (!Fill(s)) {
                return ConsoleReadResult::Stopped;
            }
            continue;
        }
        std::memcpy(out, data, take);
        out[take] = '\0';
        *length = take;
        s.begin += consume;
        return ConsoleReadResult::Piece;
    }
}

void ConsoleInput_WaitForStop()
{
    if (Thread_Current() == nullptr) {
        return;
    }
    while (!Thread_StopRequested()) {
        pollfd fd{Wake().readFd, POLLIN, 0};
        {
            BlockingScope scope(&WakeReader, nullptr);
            if (Thread_StopRequested()) {
                break;
            }
            ::poll(&fd, 1, Wake().readFd >= 0 ? -1 : 1000);
        }
        DrainWake();
    }
}

bool ConsoleInput_IsTerminal() { return ::isatty(State().fd) == 1; }

void ConsoleInput_SetFdForTest(int fd)
{
    InputState& s = State();
    s.fd = fd >= 0 ? fd : STDIN_FILENO;
    s.begin = 0;
    s.end = 0;
    s.endOfInput = false;
    DrainWake();
}

}  // namespace plat
