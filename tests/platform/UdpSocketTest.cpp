/*
 * Checks the UDP socket over loopback: contents, source and size of datagrams, address reuse, and
 * how a close, a shutdown or a stopped task ends a receive. Failures come back as negated errno
 * values; a send returns its byte count, while a receive returns 0 and describes the datagram in a
 * record. Each test starts from a socket bound to a port the kernel picked. The tests of a blocked
 * receive run it on a second thread and wait until that thread sleeps before they end it.
 */
#include "platform/Thread.h"
#include "platform/UdpSocket.h"
#include "support/Eventually.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

using namespace plat;

namespace {

// A socket bound to an ephemeral loopback port, and that port.
struct BoundSocket {
    UdpSocket socket;
    UdpEndpoint endpoint;

    // Port 0 lets the kernel choose a free port, so tests do not collide on a fixed one. The
    // number exists only after Bind, hence the order. The checks are EXPECT because googletest's
    // ASSERT macros cannot be used in a constructor.
    explicit BoundSocket(uint16_t port = 0)
    {
        EXPECT_EQ(socket.Open(), 0);
        EXPECT_EQ(socket.Bind(UDP_LOOPBACK_ADDRESS, port), 0);
        EXPECT_EQ(socket.LocalEndpoint(&endpoint), 0);
    }
};

}  // namespace

TEST(UdpSocket, LoopbackDatagramCarriesItsSourceAndHeaderBodySendIsOneDatagram)
{
    BoundSocket a;
    BoundSocket b;
    EXPECT_EQ(a.endpoint.ip, UDP_LOOPBACK_ADDRESS);
    EXPECT_NE(a.endpoint.port, 0);

    const std::vector<uint8_t> header{1, 2, 3};
    const std::vector<uint8_t> body{4, 5, 0, 6};
    // The count covers both parts, 3 + 4 = 7. The zero inside the body shows that lengths, not
    // terminators, delimit the data.
    ASSERT_EQ(a.socket.SendTo(header, body, b.endpoint), 7);

    std::vector<uint8_t> buffer(64);
    UdpDatagram d;
    ASSERT_EQ(b.socket.Receive(buffer, &d), 0);
    EXPECT_EQ(d.size, 7u);
    EXPECT_EQ(d.copied, 7u);
    EXPECT_FALSE(d.Truncated());
    EXPECT_EQ(d.from.ip, UDP_LOOPBACK_ADDRESS);
    EXPECT_EQ(d.from.port, a.endpoint.port);
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 7), (std::vector<uint8_t>{1, 2, 3, 4, 5, 0, 6}));
}

TEST(UdpSocket, OversizeDatagramIsReportedWithItsRealSize)
{
    BoundSocket a;
    BoundSocket b;
    std::vector<uint8_t> big(3000, 0xAB);
    ASSERT_EQ(a.socket.SendTo(big, b.endpoint), 3000);
    // The buffer is 944 bytes short of the 3000 sent. UDP drops what does not fit, so comparing
    // size with copied is how a caller learns of the loss.
    std::vector<uint8_t> buffer(2056);
    UdpDatagram d;
    ASSERT_EQ(b.socket.Receive(buffer, &d), 0);
    EXPECT_EQ(d.size, 3000u);
    EXPECT_EQ(d.copied, 2056u);
    EXPECT_TRUE(d.Truncated());
}

TEST(UdpSocket, EmptyDatagramIsNotMistakenForShutdownAndEmptySocketDoesNotBlock)
{
    BoundSocket a;
    BoundSocket b;
    std::vector<uint8_t> buffer(16);
    UdpDatagram d;
    // DontWait applies to this call alone; SetNonBlocking further down changes the socket, so a
    // plain Receive then gives the same -EAGAIN.
    EXPECT_EQ(b.socket.Receive(buffer, &d, UdpWait::DontWait), -EAGAIN);

    // Sending nothing still sends a datagram, and 0 is its successful byte count. The receiver
    // gets result 0 with size 0, whereas a shut-down socket gives -ESHUTDOWN.
    ASSERT_EQ(a.socket.SendTo(std::span<const uint8_t>(), b.endpoint), 0);
    ASSERT_EQ(b.socket.Receive(buffer, &d), 0);
    EXPECT_EQ(d.size, 0u);

    ASSERT_EQ(b.socket.SetNonBlocking(true), 0);
    EXPECT_EQ(b.socket.Receive(buffer, &d), -EAGAIN);
}

TEST(UdpSocket, PortInUseNeedsAddressReuseOnBothSockets)
{
    BoundSocket first;
    UdpSocket plain;
    ASSERT_EQ(plain.Open(), 0);
    EXPECT_EQ(plain.Bind(UDP_LOOPBACK_ADDRESS, first.endpoint.port), -EADDRINUSE);

    UdpSocket a;
    UdpSocket b;
    ASSERT_EQ(a.Open(), 0);
    ASSERT_EQ(b.Open(), 0);
    // Reuse has to be set before Bind and on both sockets: Linux looks at the flag of the newcomer
    // and of the socket already holding the port.
    ASSERT_EQ(a.SetReuseAddress(true), 0);
    ASSERT_EQ(b.SetReuseAddress(true), 0);
    ASSERT_EQ(a.SetBroadcast(true), 0);
    ASSERT_EQ(a.Bind(UDP_ANY_ADDRESS, 0), 0);
    UdpEndpoint where;
    ASSERT_EQ(a.LocalEndpoint(&where), 0);
    EXPECT_EQ(b.Bind(UDP_ANY_ADDRESS, where.port), 0);
}

TEST(UdpSocket, CloseWakesABlockedReceiverAndLaterCallsFailCleanly)
{
    BoundSocket b;
    // 1 is neither success nor a negated errno, so finding it unchanged before the close proves
    // that the receive has not returned.
    std::atomic<int> result{1};
    std::atomic<pid_t> receiverId{0};
    std::thread receiver([&] {
        std::vector<uint8_t> buffer(64);
        UdpDatagram d;
        receiverId = ThisThreadId();
        result = b.socket.Receive(buffer, &d);
    });
    // The close must wake a receiver that is blocked, not one still on its way there.
    EXPECT_TRUE(Eventually([&] { return ThreadAsleep(receiverId); }));
    EXPECT_EQ(result.load(), 1);
    b.socket.Close();
    receiver.join();
    EXPECT_EQ(result.load(), -ESHUTDOWN);
    EXPECT_FALSE(b.socket.IsOpen());

    std::vector<uint8_t> buffer(8);
    UdpDatagram d;
    // A call that starts after the close gets the same error as the one that was blocked during
    // it.
    EXPECT_EQ(b.socket.Receive(buffer, &d), -ESHUTDOWN);
    EXPECT_LT(b.socket.SendTo(buffer, UdpEndpoint{UDP_LOOPBACK_ADDRESS, 9}), 0);

    // The same object opens again.
    ASSERT_EQ(b.socket.Open(), 0);
    EXPECT_EQ(b.socket.Bind(UDP_LOOPBACK_ADDRESS, 0), 0);
}

TEST(UdpSocket, AfterShutdownEveryCallFailsUntilReopened)
{
    BoundSocket a;
    BoundSocket b;
    b.socket.Shutdown();
    // A second shutdown must do no harm.
    b.socket.Shutdown();
    std::vector<uint8_t> buffer(8);
    UdpDatagram d;
    // DontWait keeps the test from hanging if the shutdown had no effect: the result would then be
    // -EAGAIN.
    EXPECT_EQ(b.socket.Receive(buffer, &d, UdpWait::DontWait), -ESHUTDOWN);
    EXPECT_EQ(b.socket.SendTo(buffer, a.endpoint), -ESHUTDOWN);
    EXPECT_EQ(b.socket.LocalEndpoint(&d.from), -ESHUTDOWN);
    // Shutdown ends traffic but leaves the socket open; only the Close after it turns IsOpen
    // false.
    EXPECT_TRUE(b.socket.IsOpen());
    b.socket.Close();
    EXPECT_FALSE(b.socket.IsOpen());
}

namespace {

// The task function takes no argument, so the test hands it the socket through this pointer and
// reads the outcome from the two atomics.
UdpSocket* taskSocket = nullptr;
std::atomic<int> taskResult{1};
std::atomic<bool> taskEntered{false};

void ReceivingTask()
{
    std::vector<uint8_t> buffer(64);
    UdpDatagram d;
    // Set before the call, so it shows only that the task is about to receive; the test also waits
    // for the thread to be parked.
    taskEntered = true;
    taskResult = taskSocket->Receive(buffer, &d);
}

}  // namespace

TEST(UdpSocket, StoppingATaskBlockedInReceiveWakesIt)
{
    BoundSocket b;
    // Set before the thread exists, so the task cannot find a null pointer.
    taskSocket = &b.socket;
    Thread* thread = Thread_Create(&ReceivingTask, "rx");
    ASSERT_NE(thread, nullptr);
    Thread_Resume(thread);
    ASSERT_TRUE(Eventually([] { return taskEntered.load(); }));
    ASSERT_TRUE(Eventually([&] { return Thread_IsParked(thread); }));
    // Joins: it would hang here if the blocked receive were not woken.
    Thread_Stop(thread);
    // The join has made the result final. It would still be 1 had Receive never returned, and any
    // negative error is accepted.
    EXPECT_LT(taskResult.load(), 0);
}
