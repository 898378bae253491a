// A receive filter for end-to-end tests, preloaded into a station process: each UDP datagram
// the process takes in is lost with the probability SONVALE_DROP_PERCENT / 100, as on a bad
// link. A lost datagram is read and thrown away, and the caller goes on waiting as if it had
// never come. Nothing else about the socket calls changes.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using RecvFrom = ssize_t (*)(int, void*, size_t, int, sockaddr*, socklen_t*);

int Percent()
{
    static const int percent = [] {
        const char* text = std::getenv("SONVALE_DROP_PERCENT");
        const int value = text != nullptr ? std::atoi(text) : 0;
        return value < 0 ? 0 : (value > 100 ? 100 : value);
    }();
    return percent;
}

std::atomic<uint64_t> state{0};
std::atomic<uint64_t> dropped{0};

bool Drop()
{
    uint64_t x = state.load();
    if (x == 0) {
        x = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(::getpid());
    }
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    state.store(x);
    return static_cast<int>(x % 100) < Percent();
}

bool IsDatagram(int fd)
{
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

} // namespace

extern "C" ssize_t recvfrom(int fd, void* buffer, size_t length, int flags, sockaddr* from, socklen_t* fromLength)
{
    static const RecvFrom real = reinterpret_cast<RecvFrom>(::dlsym(RTLD_NEXT, "recvfrom"));
    const socklen_t given = fromLength != nullptr ? *fromLength : 0;
    for (;;) {
        const ssize_t n = real(fd, buffer, length, flags, from, fromLength);
        if (n < 0 || (flags & MSG_PEEK) != 0 || Percent() == 0 || !IsDatagram(fd) || !Drop()) {
            return n;
        }
        if (dropped.fetch_add(1) == 0) {
            // Tells the test that the filter is in place and working.
            static const char kFirst[] = "drop filter: a datagram was lost\n";
            [[maybe_unused]] const ssize_t w = ::write(2, kFirst, sizeof kFirst - 1);
        }
        if (fromLength != nullptr) {
            *fromLength = given;
        }
        if ((flags & MSG_DONTWAIT) != 0 || (::fcntl(fd, F_GETFL) & O_NONBLOCK) != 0) {
            errno = EAGAIN;
            return -1;
        }
    }
}
