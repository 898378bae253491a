// A receive filter for end-to-end tests, preloaded into a station process: each UDP datagram
// the process takes in is lost with the probability SONVALE_DROP_PERCENT / 100, as on a bad
// link. A lost datagram is read and thrown away, and the caller goes on waiting as if it had
// never come. Nothing else about the socket calls changes.
//
// SONVALE_DROP_SEED fixes the sequence of keep-or-lose decisions, so a run can be repeated and
// a test knows after how many datagrams the first loss comes; without it the sequence follows
// from the process id. SONVALE_DROP_SPARE_PORT names a port whose traffic is never lost: a
// datagram that came from it, or to a socket bound to it, passes. With the service port spared,
// searches and their replies go through and only the traffic between the data sockets suffers,
// so a test of changes under loss does not depend on how soon a lossy search succeeds, nor
// lose its peer to a run of failed ones. Decisions are drawn only for datagrams that may be
// lost, so the seed alone decides which of those are.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A small seed is spread over all 64 bits first: xorshift's first steps from a number with
// few bits set are far from random.
uint64_t Seed()
{
    const char* text = std::getenv("SONVALE_DROP_SEED");
    uint64_t z = text != nullptr ? std::strtoull(text, nullptr, 10) : static_cast<uint64_t>(::getpid());
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z != 0 ? z : 0x9E3779B97F4A7C15ull;  // xorshift never leaves zero
}

int SparePort()
{
    static const int port = [] {
        const char* text = std::getenv("SONVALE_DROP_SPARE_PORT");
        const int value = text != nullptr ? std::atoi(text) : 0;
        return value > 0 && value < 65536 ? value : 0;
    }();
    return port;
}

int PortOf(const sockaddr* address, socklen_t length)
{
    if (address == nullptr || length < static_cast<socklen_t>(sizeof(sockaddr_in)) || address->sa_family != AF_INET) {
        return 0;
    }
    sockaddr_in in{};
    std::memcpy(&in, address, sizeof in);
    return ntohs(in.sin_port);
}

bool Spared(int fd, const sockaddr* from, const socklen_t* fromLength)
{
    const int spare = SparePort();
    if (spare == 0) {
        return false;
    }
    if (fromLength != nullptr && PortOf(from, *fromLength) == spare) {
        return true;
    }
    sockaddr_storage local{};
    socklen_t length = sizeof local;
    return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length) == 0 &&
           PortOf(reinterpret_cast<const sockaddr*>(&local), length) == spare;
}

uint64_t Next(uint64_t x)
{
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}

std::atomic<uint64_t> state{0};
std::atomic<uint64_t> dropped{0};

// Receiving threads draw from one sequence; each decision takes its own step of it, so two
// threads never share one and the seed decides the whole run of decisions.
bool Drop()
{
    uint64_t x = state.load();
    uint64_t next = 0;
    do {
        next = Next(x != 0 ? x : Seed());
    } while (!state.compare_exchange_weak(x, next));
    return static_cast<int>(next % 100) < Percent();
}

bool IsDatagram(int fd)
{
    int type = 0;
    socklen_t length = sizeof type;
    return ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

}  // namespace

extern "C" ssize_t recvfrom(int fd, void* buffer, size_t length, int flags, sockaddr* from, socklen_t* fromLength)
{
    static const RecvFrom real = reinterpret_cast<RecvFrom>(::dlsym(RTLD_NEXT, "recvfrom"));
    const socklen_t given = fromLength != nullptr ? *fromLength : 0;
    for (;;) {
        const ssize_t n = real(fd, buffer, length, flags, from, fromLength);
        if (n < 0 || (flags & MSG_PEEK) != 0 || Percent() == 0 || !IsDatagram(fd) || Spared(fd, from, fromLength) ||
            !Drop()) {
            return n;
        }
        if (dropped.fetch_add(1) == 0) {
            // Tells the test that the filter is in place and working. One write of one short
            // line straight to the descriptor: a pipe takes it whole, so it never lands inside
            // a line of the station's own (non-blocking) writer, and no stdio buffer holds it.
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
