/*
 * Sends datagrams over loopback to the device's data socket and checks what ends up in its receive
 * ring. A datagram is an 8-byte header, magic and then frame length, followed by the frame; the
 * receive step checks it and either stores the frame with its sender's endpoint or reports why
 * not, and reading takes frames out oldest first. Early tests call the receive step directly, one
 * datagram at a time. Later ones run it in a loop on another thread, ended by closing the socket
 * or stopping the task.
 */
#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Slot/SocketWire.h"
#include "VQKernel/VQTime.h"
#include "platform/Thread.h"
#include "support/TextCount.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// How long a wait for another thread may take before the case goes on and fails on its checks;
// only a broken case waits this long, so it is sized for a loaded machine, not for speed.
constexpr auto kPatience = std::chrono::seconds(60);

// The length written in the header is independent of the bytes that follow, so a test can make the
// two disagree. The fill covers the whole buffer first and the header then overwrites its first
// eight bytes, high byte first.
Bytes Datagram(uint32_t magic, uint32_t length, size_t payloadBytes, uint8_t fill = 0x5A)
{
    Bytes d(8 + payloadBytes, fill);
    Be_PutU32(d.data(), magic);
    Be_PutU32(d.data() + 4, length);
    return d;
}

// The header length matches the frame here, so a 2-byte frame makes a 10-byte datagram.
Bytes Valid(const Bytes& frame)
{
    Bytes d = Datagram(SOCKET_DATAGRAM_MAGIC, static_cast<uint32_t>(frame.size()), 0);
    d.insert(d.end(), frame.begin(), frame.end());
    return d;
}

// The device's data socket on loopback, a sender, and the ring they fill.
struct RingFixture : ::testing::Test {
    plat::UdpSocket data;
    uint16_t dataPort = 0;
    plat::UdpSocket sender;
    // Kept so that the source endpoint stored with a frame can be compared with the real sender.
    plat::UdpEndpoint senderAt;
    std::unique_ptr<SocketRxRing> ring = std::make_unique<SocketRxRing>();
    SocketErrorState errors;

    void SetUp() override
    {
        // The service picks its own port and hands it back; a zero would mean there is nothing to
        // send to.
        ASSERT_EQ(Socket_CreateService(&data, &dataPort, &errors), 0);
        ASSERT_NE(dataPort, 0);
        ASSERT_EQ(sender.Open(), 0);
        ASSERT_EQ(sender.Bind(plat::UDP_LOOPBACK_ADDRESS, 0), 0);
        ASSERT_EQ(sender.LocalEndpoint(&senderAt), 0);
    }

    plat::UdpEndpoint To() const { return plat::UdpEndpoint{plat::UDP_LOOPBACK_ADDRESS, dataPort}; }

    // Sends one datagram and lets the receive step take it (the data socket's small buffer
    // holds only a few datagrams, as on the station).
    SocketRxStep SendAndReceive(const Bytes& datagram)
    {
        EXPECT_EQ(sender.SendTo(datagram, To()), static_cast<ssize_t>(datagram.size()));
        return SocketRxRing_ReceiveOne(ring.get(), &data, &errors);
    }

    // Offers room for the largest frame and then shrinks the vector to what was read. An empty
    // ring (-1) and a stored empty frame (0) both leave it empty, so callers must look at the
    // return value.
    int Read(Bytes* frame, plat::UdpEndpoint* from)
    {
        frame->assign(SOCKET_MAX_FRAME, 0);
        const int n = SocketRxRing_Read(ring.get(), *frame, from);
        frame->resize(n < 0 ? 0 : static_cast<size_t>(n));
        return n;
    }
};

}  // namespace

TEST_F(RingFixture, ReceivedDatagramsAreCheckedReportedAndOnlyGoodOnesStored)
{
    struct Case {
        const char* what;
        Bytes datagram;
        SocketRxStep step;
        int code;
        const char* line;
    };
    // Eight bytes long, claiming 0xFFFFFFFC more. Header plus length wraps in 32 bits to 4, so a
    // check that adds them that way would find the datagram long enough.
    const Bytes wrap = Datagram(SOCKET_DATAGRAM_MAGIC, 0xFFFFFFFCu, 0);
    // The bad datagrams mostly break one rule each: the oversize one has a truthful length of
    // 2992, and the one with the wrong magic has a correct length. The order matters, because a
    // dropped datagram's bytes stay in the entry that the next case is received into.
    const Case cases[] = {
        {"header only", Datagram(SOCKET_DATAGRAM_MAGIC, 0, 0), SocketRxStep::Stored, 0, nullptr},
        {"length 10 with 20 bytes", Datagram(SOCKET_DATAGRAM_MAGIC, 10, 20), SocketRxStep::Dropped, 13,
         "Socket_ReceiveThread - Illegal message size\r\n"},
        // The entry still holds the dropped datagram: a short one must not be judged by it.
        {"magic only", Bytes(wrap.begin(), wrap.begin() + 4), SocketRxStep::Dropped, 13,
         "Socket_ReceiveThread - Illegal message size\r\n"},
        {"empty datagram", Bytes{}, SocketRxStep::Dropped, 13, "Socket_ReceiveThread - Illegal message size\r\n"},
        {"wrapping length", wrap, SocketRxStep::Dropped, 13, "Socket_ReceiveThread - Illegal message size\r\n"},
        {"oversize", Datagram(SOCKET_DATAGRAM_MAGIC, 2992, 2992), SocketRxStep::Dropped, 13,
         "Socket_ReceiveThread - Illegal message size\r\n"},
        {"wrong magic", Datagram(0x11223344, 2, 2), SocketRxStep::Dropped, 10,
         "Socket_ReceiveThread - Illegal message format\r\n"},
        {"largest frame", Datagram(SOCKET_DATAGRAM_MAGIC, 2048, 2048, 0x77), SocketRxStep::Stored, 0, nullptr},
    };
    uint32_t offset = 0;
    for (const Case& c : cases) {
        TraceCapture trace;
        // Cleared for each case, so a stored datagram has to leave it at 0 and a code from the
        // case before cannot pass for a new one.
        errors.code = 0;
        // Each case a second later, so the once-a-second limit lets every line through.
        offset += TRACE_LIMIT_WINDOW_MS;
        Time_SetOffsetForTest(offset);
        EXPECT_EQ(SendAndReceive(c.datagram), c.step) << c.what;
        EXPECT_EQ(errors.code.load(), c.code) << c.what;
        const std::string text = trace.Take();
        if (c.line != nullptr) {
            EXPECT_NE(text.find(std::string("[nSocketErr(-1)] ") + c.line), std::string::npos) << c.what << text;
        } else {
            EXPECT_EQ(text, "") << c.what;
        }
    }
    // Only two of the eight cases are stored; the dropped ones must not use up an entry.
    EXPECT_EQ(SocketRxRing_Count(ring.get()), 2);

    Bytes frame;
    plat::UdpEndpoint from;
    // The datagram that was only a header is a real entry with an empty frame, so it reads as 0
    // and not as -1.
    EXPECT_EQ(Read(&frame, &from), 0);
    EXPECT_EQ(from.ip, plat::UDP_LOOPBACK_ADDRESS);
    EXPECT_EQ(from.port, senderAt.port);
    EXPECT_EQ(Read(&frame, &from), 2048);
    EXPECT_EQ(frame, Bytes(2048, 0x77));
    EXPECT_EQ(Read(&frame, &from), -1);
}

TEST_F(RingFixture, RingHoldsAllButOneEntryAndTheNextIsReportedAndLost)
{
    constexpr int fits = SOCKET_RING_ENTRIES - 1;
    TraceCapture trace;
    for (int i = 0; i < fits; ++i) {
        // The second byte numbers the frames, so the reads below can check which ones were kept
        // and in what order.
        ASSERT_EQ(SendAndReceive(Valid({'Q', static_cast<uint8_t>(i)})), SocketRxStep::Stored) << i;
    }
    EXPECT_EQ(trace.Take(), "");
    EXPECT_EQ(SendAndReceive(Valid({'Q', 200})), SocketRxStep::Full);
    EXPECT_EQ(SendAndReceive(Valid({'Q', 201})), SocketRxStep::Full);
    EXPECT_EQ(SendAndReceive(Valid({'Q', 202})), SocketRxStep::Full);
    // A peer can fill the ring as fast as it sends: the line comes once a second, with a count.
    EXPECT_EQ(trace.Take(), "Rx buffer full\r\n");
    // Of the three losses, the first was traced at once and two were held back. Moving the clock
    // on by one window and flushing releases them as a count.
    Time_SetOffsetForTest(TRACE_LIMIT_WINDOW_MS);
    Trace_FlushLimits();
    EXPECT_EQ(trace.Take(), "Rx buffer full ... (2 more like this)\r\n");
    EXPECT_EQ(SocketRxRing_Count(ring.get()), fits);

    Bytes frame;
    plat::UdpEndpoint from;
    for (int i = 0; i < fits; ++i) {
        ASSERT_EQ(Read(&frame, &from), 2);
        // The oldest frames are still there in order: a full ring turns the new datagram away and
        // does not overwrite. The cast matches the one used when sending, where the number is cut
        // to one byte.
        EXPECT_EQ(frame[1], static_cast<uint8_t>(i));
    }
    EXPECT_EQ(Read(&frame, &from), -1);
    // Room again: the next datagram is stored, and the ring wraps cleanly.
    for (int i = 0; i < SOCKET_RING_ENTRIES + 150; ++i) {
        // One in and one out, for more turns than there are entries, so the positions pass the end
        // of the ring while it holds at most one frame.
        ASSERT_EQ(SendAndReceive(Valid({'R', static_cast<uint8_t>(i)})), SocketRxStep::Stored);
        ASSERT_EQ(Read(&frame, &from), 2);
        EXPECT_EQ(frame[1], static_cast<uint8_t>(i));
    }
}

TEST_F(RingFixture, ReadCutsToTheCallersBuffer)
{
    ASSERT_EQ(SendAndReceive(Valid(Bytes(100, 3))), SocketRxStep::Stored);
    Bytes small(10);
    plat::UdpEndpoint from;
    // The frame has 100 bytes and the buffer 10. The entry is released all the same, so the other
    // 90 bytes are gone and the ring is empty.
    EXPECT_EQ(SocketRxRing_Read(ring.get(), small, &from), 10);
    EXPECT_EQ(SocketRxRing_Count(ring.get()), 0);
}

TEST_F(RingFixture, DatagramSendPutsTheHeaderAndCutsTheFrameTo2048)
{
    plat::UdpSocket out;
    uint16_t outPort = 0;
    ASSERT_EQ(Socket_CreateService(&out, &outPort, &errors), 0);
    // The result counts frame bytes without the header: 2048, not 2056.
    EXPECT_EQ(SocketDatagram_Send(&out, Bytes(2100, 0x31), To(), &errors), 2048);
    // Being stored shows that the header was written with the length after the cut; 2100 would not
    // match the bytes that follow.
    ASSERT_EQ(SocketRxRing_ReceiveOne(ring.get(), &data, &errors), SocketRxStep::Stored);
    Bytes frame;
    plat::UdpEndpoint from;
    EXPECT_EQ(Read(&frame, &from), 2048);
    // The datagram leaves from the sending service's own port, so the receiver knows where to
    // answer.
    EXPECT_EQ(from.port, outPort);

    TraceCapture trace;
    // Shutting the socket down makes the next send fail, which must give -1, the error code and
    // one trace message.
    out.Shutdown();
    EXPECT_EQ(SocketDatagram_Send(&out, Bytes(4, 1), To(), &errors), -1);
    EXPECT_EQ(errors.code.load(), SocketErr_Send);
    EXPECT_NE(trace.Take().find("[nSocketErr(-1)] Could not send message\r\n"), std::string::npos);
}

TEST_F(RingFixture, ClosingTheSocketEndsAReceiveLoopWithOneLineInsteadOfAnErrorFlood)
{
    TraceCapture trace;
    std::atomic<int> turns{0};
    std::atomic<int> last{-1};
    std::thread receiveThread([&] {
        for (;;) {
            const SocketRxStep step = SocketRxRing_ReceiveOne(ring.get(), &data, &errors);
            ++turns;
            last = static_cast<int>(step);
            if (step == SocketRxStep::Closed || step == SocketRxStep::Stopped) {
                return;
            }
        }
    });
    ASSERT_EQ(sender.SendTo(Valid({'Q', 1}), To()), 10);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // Waits until the first frame is stored, so the close below meets a loop that has finished its
    // first turn.
    while (SocketRxRing_Count(ring.get()) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    data.Close();
    receiveThread.join();
    // One turn for the stored datagram and one for the close. A loop that took the closed socket
    // for an ordinary error would keep turning.
    EXPECT_EQ(turns.load(), 2);
    EXPECT_EQ(last.load(), static_cast<int>(SocketRxStep::Closed));
    EXPECT_EQ(errors.code.load(), SocketErr_Closed);
    const std::string text = trace.Take();
    EXPECT_EQ(Count(text, "Socket_ReceiveThread - Socket closed\r\n"), 1u) << text;
    // Closing the socket leaves the frame already in the ring, where it can still be read.
    EXPECT_EQ(SocketRxRing_Count(ring.get()), 1);
}

namespace {

// The task functions take no arguments, so the tests hand over the socket and the ring here before
// resuming a task. Both belong to the fixture, so the task must be stopped before the test ends.
std::atomic<plat::UdpSocket*> stopSocket{nullptr};
std::atomic<SocketRxRing*> stopRing{nullptr};
std::atomic<int> stopTurns{0};
std::atomic<int> stopLast{-1};
std::atomic<bool> stopEntered{false};
SocketErrorState stopErrors;

void ReceiveTask()
{
    // Set before the first receive, so a test can tell a task that is running from one still held
    // at its start.
    stopEntered = true;
    for (;;) {
        const SocketRxStep step = SocketRxRing_ReceiveOne(stopRing, stopSocket, &stopErrors);
        ++stopTurns;
        stopLast = static_cast<int>(step);
        if (step == SocketRxStep::Closed || step == SocketRxStep::Stopped) {
            return;
        }
    }
}

}  // namespace

TEST_F(RingFixture, StoppingTheReceiveTaskEndsItQuietly)
{
    TraceCapture trace;
    stopSocket = &data;
    stopRing = ring.get();
    plat::Thread* task = plat::Thread_Create(&ReceiveTask, "Socket_Rx");
    ASSERT_NE(task, nullptr);
    plat::Thread_Resume(task);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    // A thread still at its gate counts as parked too: wait until it runs, then until it
    // waits inside the receive.
    while (!stopEntered && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    while (!plat::Thread_IsParked(task) && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    plat::Thread_Stop(task);
    // The receive was waiting when the stop came, so its only turn is the one that returns
    // Stopped. Unlike a closed socket, a stop leaves no trace line.
    EXPECT_EQ(stopTurns.load(), 1);
    EXPECT_EQ(stopLast.load(), static_cast<int>(SocketRxStep::Stopped));
    EXPECT_EQ(trace.Take(), "");
}

TEST_F(RingFixture, ConcurrentWriterAndReaderHandOverWholeFramesInOrder)
{
    TraceCapture trace;  // "Rx buffer full" may appear when the reader falls behind
    std::atomic<bool> done{false};
    std::thread receiveThread([&] {
        // Only a closed socket ends this loop; after a full ring or a dropped datagram it goes on
        // receiving.
        while (SocketRxRing_ReceiveOne(ring.get(), &data, &errors) != SocketRxStep::Closed) {
        }
        done = true;
    });
    constexpr int kFrames = 3000;
    std::thread sendThread([&] {
        for (int i = 0; i < kFrames; ++i) {
            // Each frame's length and bytes follow from its number, so a torn copy shows.
            const size_t length = 2 + static_cast<size_t>(i % 700);
            Bytes frame(length, static_cast<uint8_t>(i));
            // The first byte holds the high part of the number and the rest the low part. Frame
            // 300 is 302 bytes long: a 1, then 301 bytes of 44.
            frame[0] = static_cast<uint8_t>(i >> 8);
            sender.SendTo(Valid(frame), To());
            // A short pause after every eighth frame slows the sender down, since the data socket
            // buffers only a few datagrams.
            if (i % 8 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        }
    });
    int lastSeen = -1;
    int received = 0;
    Bytes frame;
    plat::UdpEndpoint from;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // All frames have been sent before the first read, so the ring may have filled up and lost
    // some. The checks below ask for order and whole frames, not for a complete set.
    sendThread.join();
    while (std::chrono::steady_clock::now() < until) {
        const int n = Read(&frame, &from);
        if (n < 0) {
            // There are three ways out: the last frame was seen, the ring stays empty for another
            // 50 ms after at least one frame was read, or the deadline passes.
            if (lastSeen == kFrames - 1) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            // The sender has finished; whatever the socket still holds arrives soon or was lost.
            if (SocketRxRing_Count(ring.get()) == 0 && received > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (SocketRxRing_Count(ring.get()) == 0) {
                    break;
                }
            }
            continue;
        }
        const int number = (frame[0] << 8) | frame[1];
        // Gaps are allowed, but a number that repeats or goes back means that an entry was read
        // twice or out of order.
        ASSERT_GT(number, lastSeen);
        ASSERT_EQ(static_cast<size_t>(n), 2 + static_cast<size_t>(number % 700));
        // Starts at 1 because byte 0 holds the high part of the number; the other bytes must all
        // be the low part.
        for (int k = 1; k < n; ++k) {
            ASSERT_EQ(frame[static_cast<size_t>(k)], static_cast<uint8_t>(number)) << number;
        }
        lastSeen = number;
        ++received;
    }
    // The close is what ends the receive loop, so it has to come before the join.
    data.Close();
    receiveThread.join();
    EXPECT_TRUE(done.load());
    EXPECT_GT(received, 0);
}

namespace {

std::atomic<bool> runTrace{true};

// Runs the complete thread body on the same shared pointers, in place of the hand-written loop
// above.
void RunReceiveTask() { SocketRxRing_Run(stopRing, stopSocket, &stopErrors, &runTrace); }

}  // namespace

TEST_F(RingFixture, ReceiveThreadBodyStoresUntilItsTaskStops)
{
    TraceCapture trace;
    stopSocket = &data;
    stopRing = ring.get();
    plat::Thread* task = plat::Thread_Create(&RunReceiveTask, "Socket_Rx");
    ASSERT_NE(task, nullptr);
    plat::Thread_Resume(task);
    // The task may not have reached its receive yet; the bound socket keeps the datagram until it
    // does.
    ASSERT_EQ(sender.SendTo(Valid({'Q', 7}), To()), 10);
    const auto until = std::chrono::steady_clock::now() + kPatience;
    while (SocketRxRing_Count(ring.get()) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(SocketRxRing_Count(ring.get()), 1);
    // Joins: the body must end when its task is stopped in the middle of a receive.
    plat::Thread_Stop(task);
    // The starting line is all that is traced: neither storing a good frame nor being stopped adds
    // another.
    EXPECT_EQ(trace.Take(), "Socket_ReceiveThread - started\r\n");
}
