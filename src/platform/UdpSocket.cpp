/*
 * Wraps a datagram socket so that one thread may shut it down or close it while others use the
 * descriptor. Option, bind, send and receive calls go through Enter and Leave, which count them in
 * callsInside_; Enter turns them away once shutdown_ is set. Close sets that flag and wakes
 * blocked receivers through Shutdown, then waits for the count to reach zero before it gives the
 * descriptor back. Open must come first, and errno values leave as negative results.
 */
#include "platform/UdpSocket.h"

#include "platform/Thread.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <thread>
#include <unistd.h>

namespace plat {

namespace {

sockaddr_in ToSockaddr(UdpEndpoint endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.ip);
    address.sin_port = htons(endpoint.port);
    return address;
}

UdpEndpoint FromSockaddr(const sockaddr_in& address)
{
    return UdpEndpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Enter() const
{
    // Counted before the checks: the other way round, Close could see a zero count between check
    // and increment and release the descriptor under this call.
    callsInside_.fetch_add(1);
    if (shutdown_.load() || fd_.load() < 0) {
        callsInside_.fetch_sub(1);
        return false;
    }
    return true;
}

void UdpSocket::Leave() const { callsInside_.fetch_sub(1); }

int UdpSocket::Open()
{
    Close();
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
        return -errno;
    }
    // On a reopen shutdown_ is still set here, so Enter refuses callers until the new descriptor
    // is in place and the flag is cleared.
    fd_.store(fd);
    shutdown_.store(false);
    return 0;
}

int UdpSocket::SetIntOption(int level, int name, int value)
{
    if (!Enter()) {
        return -ESHUTDOWN;
    }
    const int rc = ::setsockopt(fd_.load(), level, name, &value, sizeof value);
    // errno is taken before Leave, while it still belongs to this call.
    const int result = rc < 0 ? -errno : 0;
    Leave();
    return result;
}

int UdpSocket::SetBroadcast(bool on) { return SetIntOption(SOL_SOCKET, SO_BROADCAST, on ? 1 : 0); }

int UdpSocket::SetReuseAddress(bool on) { return SetIntOption(SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0); }

int UdpSocket::SetBufferSizes(int sendBytes, int receiveBytes)
{
    const int rc = SetIntOption(SOL_SOCKET, SO_SNDBUF, sendBytes);
    if (rc < 0) {
        return rc;
    }
    // A failure here leaves the new send size in force.
    return SetIntOption(SOL_SOCKET, SO_RCVBUF, receiveBytes);
}

int UdpSocket::SetNonBlocking(bool on)
{
    if (!Enter()) {
        return -ESHUTDOWN;
    }
    const int fd = fd_.load();
    int result = 0;
    // The current flags are read first so that only O_NONBLOCK changes.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK)) < 0) {
        result = -errno;
    }
    Leave();
    return result;
}

int UdpSocket::Bind(uint32_t ip, uint16_t port)
{
    if (!Enter()) {
        return -ESHUTDOWN;
    }
    const sockaddr_in address = ToSockaddr(UdpEndpoint{ip, port});
    const int rc = ::bind(fd_.load(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int result = rc < 0 ? -errno : 0;
    Leave();
    return result;
}

// A null out is accepted; the call then only reports whether the address can be read.
int UdpSocket::LocalEndpoint(UdpEndpoint* out) const
{
    if (!Enter()) {
        return -ESHUTDOWN;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    int result = 0;
    if (::getsockname(fd_.load(), reinterpret_cast<sockaddr*>(&address), &length) < 0) {
        result = -errno;
    } else if (address.sin_family != AF_INET) {
        result = -EAFNOSUPPORT;
    } else if (out != nullptr) {
        *out = FromSockaddr(address);
    }
    Leave();
    return result;
}

ssize_t UdpSocket::SendTo(std::span<const uint8_t> bytes, UdpEndpoint to) { return SendTo(bytes, {}, to); }

ssize_t UdpSocket::SendTo(std::span<const uint8_t> header, std::span<const uint8_t> body, UdpEndpoint to)
{
    if (!Enter()) {
        return -ESHUTDOWN;
    }
    sockaddr_in address = ToSockaddr(to);
    // iovec has no const form; sendmsg only reads through these pointers.
    iovec parts[2] = {{const_cast<uint8_t*>(header.data()), header.size()},
                      {const_cast<uint8_t*>(body.data()), body.size()}};
    msghdr message{};
    message.msg_name = &address;
    message.msg_namelen = sizeof address;
    message.msg_iov = parts;
    // An empty body drops the second part, which is how the one-span overload sends its bytes.
    message.msg_iovlen = body.empty() ? 1 : 2;
    ssize_t sent = ::sendmsg(fd_.load(), &message, MSG_NOSIGNAL);
    if (sent < 0) {
        sent = -errno;
    }
    Leave();
    return sent;
}

int UdpSocket::Receive(std::span<uint8_t> buffer, UdpDatagram* out, UdpWait wait)
{
    if (!Enter()) {
        return -ESHUTDOWN;
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ssize_t size = 0;
    int error = 0;
    if (wait == UdpWait::Block) {
        // Makes Thread_Stop call Shutdown on this socket while recvfrom blocks. On a thread
        // without a Thread record the scope does nothing.
        BlockingScope scope(&UdpSocket::Wake, this);
        // A stop that came before the scope found no waker to call; it must not leave this
        // task blocked for good.
        if (Thread_StopRequested()) {
            Leave();
            return -EINTR;
        }
        size = ::recvfrom(fd_.load(), buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&address),
                          &length);
        error = size < 0 ? errno : 0;
        // Leave before the scope ends: a suspended task parks there, and a Close meanwhile
        // must not wait for it.
        Leave();
    } else {
        size = ::recvfrom(fd_.load(), buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                          reinterpret_cast<sockaddr*>(&address), &length);
        error = size < 0 ? errno : 0;
        Leave();
    }
    if (size < 0) {
        // POSIX lets the two codes differ, so callers need to test only EAGAIN.
        if (error == EWOULDBLOCK) {
            error = EAGAIN;
        }
        return -error;
    }
    // recvfrom gives 0 on a shut-down socket, which looks like an empty datagram.
    if (size == 0 && shutdown_.load()) {
        return -ESHUTDOWN;
    }
    if (out != nullptr) {
        out->size = static_cast<size_t>(size);
        // With MSG_TRUNC size may exceed the buffer: a 1400-byte datagram in a 512-byte buffer
        // gives size 1400 and copied 512.
        out->copied = out->size < buffer.size() ? out->size : buffer.size();
        out->from = length >= sizeof address ? FromSockaddr(address) : UdpEndpoint{};
    }
    return 0;
}

void UdpSocket::Shutdown()
{
    // The flag is set before the socket is shut down, so a receiver woken with 0 bytes finds it
    // set and reports -ESHUTDOWN. Later callers stop here.
    if (shutdown_.exchange(true)) {
        return;
    }
    const int fd = fd_.load();
    if (fd >= 0) {
        // On an unconnected UDP socket this reports ENOTCONN but still marks the socket shut
        // down and wakes every receiver, which is all we want of it.
        ::shutdown(fd, SHUT_RDWR);
    }
}

void UdpSocket::Close()
{
    if (fd_.load() < 0) {
        return;
    }
    Shutdown();
    // Calls inside the descriptor are short now (a shut-down socket answers at once); the
    // descriptor is released only when the last has left.
    while (callsInside_.load() != 0) {
        std::this_thread::yield();
    }
    // The exchange hands the descriptor to one caller even if two threads close at once.
    const int fd = fd_.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
}

void UdpSocket::Wake(void* socket) { static_cast<UdpSocket*>(socket)->Shutdown(); }

void Udp_FormatAddress(uint32_t ip, char (&text)[16])
{
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu,
                  ip & 0xFFu);
}

}  // namespace plat
