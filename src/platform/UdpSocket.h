// An IPv4 UDP socket that owns its descriptor.
//
// Every call answers 0 (or a byte count) on success and a negative errno on failure, so the
// devices above can store the errno as their "last socket error" and print their own lines.
//
// Closing is safe while another thread is blocked in Receive on the same socket: Shutdown wakes
// the receiver (recvfrom returns at once on a shut-down socket), and Close waits until no call
// is inside the descriptor before it releases it, so a descriptor number reused by another
// open can never be read by a late receiver.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <sys/types.h>

namespace plat {

// An IPv4 address as a 32-bit number (first octet highest) and a port, both in host order.
struct UdpEndpoint {
    uint32_t ip = 0;
    uint16_t port = 0;
};

inline constexpr uint32_t UDP_ANY_ADDRESS = 0;
inline constexpr uint32_t UDP_LOOPBACK_ADDRESS = 0x7F000001;

// What one receive gave.
struct UdpDatagram {
    size_t copied = 0;  // bytes placed in the buffer
    size_t size = 0;    // the datagram's real size; above the buffer size when it was cut
    UdpEndpoint from;
    bool Truncated() const { return size > copied; }
};

enum class UdpWait { Block, DontWait };

class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // Creates the descriptor (close-on-exec). A socket that is open is closed first.
    int Open();
    bool IsOpen() const { return fd_.load() >= 0; }

    int SetBroadcast(bool on);
    int SetReuseAddress(bool on);
    int SetBufferSizes(int sendBytes, int receiveBytes);
    int SetNonBlocking(bool on);

    // Port 0 binds an ephemeral port; LocalEndpoint then tells which.
    int Bind(uint32_t ip, uint16_t port);
    int LocalEndpoint(UdpEndpoint* out) const;

    // Bytes sent, or a negative errno. A datagram is sent whole or not at all.
    ssize_t SendTo(std::span<const uint8_t> bytes, UdpEndpoint to);
    // Header and body sent as one datagram without copying them together.
    ssize_t SendTo(std::span<const uint8_t> header, std::span<const uint8_t> body, UdpEndpoint to);

    // Receives one datagram. The real size is always reported (MSG_TRUNC), so a datagram larger
    // than the buffer is seen as such instead of being cut silently. Returns 0 with *out filled,
    // -EAGAIN when nothing waits (DontWait or a non-blocking socket), -ESHUTDOWN once the socket
    // has been shut down or closed, or another negative errno.
    //
    // A blocking receive on a kernel task is a declared blocking call: stopping the task shuts
    // the socket down, which ends the receive with -ESHUTDOWN (or -EINTR when the stop came
    // before the receive began).
    int Receive(std::span<uint8_t> buffer, UdpDatagram* out, UdpWait wait = UdpWait::Block);

    // Wakes every receiver and makes every later call fail with -ESHUTDOWN. The descriptor stays
    // allocated until Close. Safe from any thread, any number of times.
    void Shutdown();
    // Shutdown, then waits until no call is inside the descriptor, then closes it.
    void Close();

    // Waker for plat::BlockingScope: context is a UdpSocket*.
    static void Wake(void* socket);

private:
    // Counts a call into the descriptor; false (and nothing counted) once the socket is shut down.
    bool Enter() const;
    void Leave() const;
    int SetIntOption(int level, int name, int value);

    std::atomic<int> fd_{-1};
    std::atomic<bool> shutdown_{false};
    mutable std::atomic<int> callsInside_{0};
};

// "a.b.c.d" of a host-order address, for trace lines and tests.
void Udp_FormatAddress(uint32_t ip, char (&text)[16]);

}  // namespace plat
