// The UDP slot device on loopback: its operations, its two tasks, and its read and write.
#include "RORiv/Node/ByteOrder.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "platform/Adapters.h"
#include "support/Eventually.h"
#include "support/SearchFrames.h"
#include "support/TextCount.h"
#include "support/TraceCapture.h"
#include "support/UdpTest.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using plat::UDP_LOOPBACK_ADDRESS;
using plat::UdpEndpoint;

// Also the serial that the responder must ignore in requests, since it marks them as the station's
// own.
constexpr uint32_t kSerial = 4242;

// Stands in for the station's own name and serial. Either pointer may be null when the caller
// wants just the other value.
void LocalInfo(char* name, uint32_t* serial)
{
    if (name != nullptr) {
        std::strcpy(name, "Here");
    }
    if (serial != nullptr) {
        *serial = kSerial;
    }
}

// The length in the header and the number of bytes that follow are separate arguments, so a test
// can make them disagree. Both header fields are big-endian.
Bytes Datagram(uint32_t magic, uint32_t length, size_t bytes, uint8_t fill = 0x51)
{
    Bytes d(SOCKET_HEADER_SIZE + bytes, fill);
    Be_PutU32(d.data(), magic);
    Be_PutU32(d.data() + 4, length);
    return d;
}

Bytes Frame(size_t n, uint8_t fill) { return Datagram(SOCKET_DATAGRAM_MAGIC, static_cast<uint32_t>(n), n, fill); }

// Gives the address in the form the slot uses, so it can be compared with what a read returns or
// passed to a write. The buffer is cut to the length that was encoded.
Bytes AddressOf(UdpEndpoint at)
{
    Bytes b(32);
    SrlzCursor cursor{32, b.data()};
    b.resize(static_cast<size_t>(Socket_PutAddress(&cursor, at)));
    return b;
}

// The device is one object shared by the whole process, so its state is reset before and after
// each test. The peer is a plain UDP socket that plays the far station.
struct SocketDevFixture : ::testing::Test {
    SocketDevice* d = SocketDev_Device();
    plat::UdpSocket peer;
    UdpEndpoint peerAt;

    void SetUp() override
    {
        Task_InitTable();
        SocketDev_Reset();
        d->device.localInfo = &LocalInfo;
        // A free port keeps the test from colliding with a station already using the usual service
        // port. It has to be set before the open, which binds the responder to it.
        SocketDev_SetServicePort(FreeUdpPort());
        ASSERT_EQ(peer.Open(), 0);
        ASSERT_EQ(peer.Bind(plat::UDP_ANY_ADDRESS, 0), 0);
        ASSERT_EQ(peer.LocalEndpoint(&peerAt), 0);
        peerAt.ip = UDP_LOOPBACK_ADDRESS;
    }
    // The tasks are stopped first, because they use the sockets and state that the reset clears.
    // The adapter list and the clock offset are global too and would otherwise leak into the next
    // test.
    void TearDown() override
    {
        Task_StopAll();
        SocketDev_Reset();
        plat::Adapters_ResetForTest();
        Time_SetOffsetForTest(0);
    }

    int Op(int operation, uintptr_t a1 = 0, uintptr_t a2 = 0)
    {
        return SlotDevice_Operate(&d->device, operation, a1, a2);
    }
    UdpEndpoint DataAt() const { return UdpEndpoint{UDP_LOOPBACK_ADDRESS, d->dataPort}; }
    UdpEndpoint ServiceAt() const { return UdpEndpoint{UDP_LOOPBACK_ADDRESS, static_cast<uint16_t>(d->device.port)}; }
    // The search socket's port is asked from the socket itself, so replies can be sent straight to
    // it without a broadcast.
    UdpEndpoint SearchAt() const
    {
        UdpEndpoint at;
        d->searchSocket.LocalEndpoint(&at);
        at.ip = UDP_LOOPBACK_ADDRESS;
        return at;
    }

    // Reads through the device until a frame of length > 0 comes, as the slot does each tick.
    int ReadFrame(Bytes* frame, Bytes* address, int ms = 10000)
    {
        // Polls because a read does not wait: 0 means nothing has arrived yet. A negative result
        // also ends the polling and leaves the frame empty, so callers must check the returned
        // length.
        uint8_t addressBytes[32] = {};
        int n = 0;
        Eventually(
            [&] {
                frame->assign(SOCKET_MAX_FRAME, 0);
                // The block's length is the capacity on the way in and the address length on the
                // way out, so it is set up again for each try.
                VQM_Block block{32, addressBytes};
                n = SocketDev_Read(&d->device, frame->data(), static_cast<int>(frame->size()), &block);
                if (n > 0 && address != nullptr) {
                    address->assign(addressBytes, addressBytes + block.length);
                }
                return n != 0;
            },
            ms);
        frame->resize(n > 0 ? static_cast<size_t>(n) : 0);
        return n;
    }
};

}  // namespace

// Follows the whole life of the device: open creates the tasks and fills in the identity, starting
// the tasks lets frames through, stopping joins them, and close shuts the sockets.
TEST_F(SocketDevFixture, OpenSetsUpTheDeviceAndItsTwoTasksCarryFramesUntilStopped)
{
    TraceCapture trace;
    Node_SetFlags(&d->device.head, VQM_FLAG_TRACE);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    EXPECT_EQ(d->device.head.type.load(), enVQM_typeSocketDevice);
    EXPECT_EQ(std::string(d->device.addressFormat), "\x60\x60");
    EXPECT_EQ(d->device.maxFrame, 2048);
    EXPECT_EQ(d->device.kind, enVQM_slotSocket);
    // Not polled (the receive task fills the ring), ready, and the trace asked for before the
    // open is kept.
    EXPECT_EQ(d->device.head.flags.load(), VQM_FLAG_TRACE);
    // For this device the rate field carries the station's serial number.
    EXPECT_EQ(d->device.rate, kSerial);
    EXPECT_STREQ(d->serviceText, "4242_Here_SLOT");
    EXPECT_NE(d->dataPort, 0);
    const SocketIdentity identity = SocketIdentityStore_Get(&d->identity);
    EXPECT_EQ(identity.serial, kSerial);
    EXPECT_STREQ(identity.name, "Here");
    EXPECT_EQ(identity.dataPort, d->dataPort);
    EXPECT_EQ(Task_Count(), 2);

    ASSERT_EQ(Task_StartAll(), 0u);
    const Bytes frame = Frame(5, 'Q');
    ASSERT_EQ(peer.SendTo(frame, DataAt()), static_cast<ssize_t>(frame.size()));
    Bytes got;
    Bytes from;
    ASSERT_EQ(ReadFrame(&got, &from), 5);
    EXPECT_EQ(got, Bytes(5, 'Q'));
    EXPECT_EQ(from, AddressOf(peerAt));
    // Both tasks run with the device's trace.
    std::string lines;
    EXPECT_TRUE(Eventually([&] {
        // Taking the trace empties it, and the two lines may come in different polls, so the text
        // is gathered across them.
        lines += trace.Take();
        return lines.find("Socket_ReceiveThread - started\r\n") != std::string::npos &&
               lines.find("VQM_Socket_EquireTask wait for message...\r\n") != std::string::npos;
    })) << lines;

    // The stop joins both tasks; the close that follows finds nothing left running and reports
    // nothing.
    ASSERT_EQ(Task_StopAll(), 0u);
    EXPECT_EQ(Task_Count(), 0);
    // Throws away what the stop printed, so that the later check sees the output of the close
    // alone.
    trace.Take();
    EXPECT_EQ(Op(enVQM_oprDevClose), 0);
    EXPECT_FALSE(d->dataSocket.IsOpen());
    EXPECT_FALSE(d->searchSocket.IsOpen());
    EXPECT_FALSE(d->responderSocket.IsOpen());
    EXPECT_EQ(trace.Take(), "");
    EXPECT_EQ(SocketDev_ErrorCode(), 0);
}

// Covers a datagram shorter than the header, a wrong magic, a length that differs from the bytes
// sent, and one byte over the limit of 2048. The last case wraps: 0xFFFFFFFC plus the 8 header
// bytes is 4 in 32 bits, so a size check built on that sum would be fooled.
TEST_F(SocketDevFixture, ReceiveTaskTakesOnlyWellFormedDatagrams)
{
    TraceCapture trace;
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    ASSERT_EQ(Task_StartAll(), 0u);
    const struct {
        Bytes datagram;
        const char* line;
    } refused[] = {
        {Bytes{0x87, 0x51, 0x63}, "Illegal message size"},
        {Datagram(0x11223344, 2, 2), "Illegal message format"},
        {Datagram(SOCKET_DATAGRAM_MAGIC, 10, 20), "Illegal message size"},
        {Datagram(SOCKET_DATAGRAM_MAGIC, 2049, 2049), "Illegal message size"},
        {Datagram(SOCKET_DATAGRAM_MAGIC, 0xFFFFFFFC, 0), "Illegal message size"},
    };
    uint32_t offset = 0;
    for (const auto& c : refused) {
        // A second apart, so the once-a-second limit on these lines lets each through.
        offset += TRACE_LIMIT_WINDOW_MS;
        Time_SetOffsetForTest(offset);
        ASSERT_EQ(peer.SendTo(c.datagram, DataAt()), static_cast<ssize_t>(c.datagram.size()));
        // The error code is the signal that the receive task has handled the datagram.
        ASSERT_TRUE(Eventually([&] { return d->errors.code.load() != 0; })) << c.line;
        const std::string text = trace.Take();
        EXPECT_NE(text.find(std::string("[nSocketErr(-1)] Socket_ReceiveThread - ") + c.line), std::string::npos)
            << text;
        // Cleared so that the wait in the next round cannot be satisfied by this round's error.
        d->errors.code = 0;
    }
    Bytes got;
    uint8_t bytes[32];
    VQM_Block address{32, bytes};
    // None of the refused datagrams may have left an entry in the ring.
    EXPECT_EQ(SocketDev_Read(&d->device, bytes, 32, &address), 0);

    // The largest frame passes whole.
    ASSERT_EQ(peer.SendTo(Frame(2048, 0x77), DataAt()), 2056);
    ASSERT_EQ(ReadFrame(&got, nullptr), 2048);
    EXPECT_EQ(got, Bytes(2048, 0x77));
}

// One entry stays unused, so the ring takes one frame less than its size.
TEST_F(SocketDevFixture, RingHoldsAllButOneEntryBetweenReads)
{
    TraceCapture trace;
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    ASSERT_EQ(Task_StartAll(), 0u);
    constexpr int fits = SOCKET_RING_ENTRIES - 1;
    for (int i = 0; i < fits; ++i) {
        ASSERT_EQ(peer.SendTo(Frame(1, static_cast<uint8_t>(i)), DataAt()), 9);
        // Waits until the frame is in the ring before sending the next, so the count and the order
        // are certain.
        ASSERT_TRUE(Eventually([&] { return SocketRxRing_Count(&d->ring) == i + 1; })) << i;
    }
    // This frame finds the ring full and is dropped. The reads that follow must give the older
    // frames unchanged and in order, so a full ring does not overwrite them.
    ASSERT_EQ(peer.SendTo(Frame(1, 0xEE), DataAt()), 9);
    ASSERT_TRUE(Eventually([&] { return trace.Take().find("Rx buffer full\r\n") != std::string::npos; }));
    for (int i = 0; i < fits; ++i) {
        Bytes got;
        ASSERT_EQ(ReadFrame(&got, nullptr, 100), 1);
        EXPECT_EQ(got[0], static_cast<uint8_t>(i));
    }
    Bytes none;
    EXPECT_EQ(ReadFrame(&none, nullptr, 50), 0);
    // Room again: the next datagram is taken.
    ASSERT_EQ(peer.SendTo(Frame(1, 0xAB), DataAt()), 9);
    ASSERT_EQ(ReadFrame(&none, nullptr), 1);
    EXPECT_EQ(none[0], 0xAB);
}

TEST_F(SocketDevFixture, WriteSendsOneDatagramToTheSlotAddress)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    Bytes to = AddressOf(peerAt);
    VQM_Block address{static_cast<int>(to.size()), to.data()};
    const Bytes frame{'Q', 0x21, 0x01, 0x00};
    // The result counts the frame without its header: 4 is returned although 12 bytes go out.
    EXPECT_EQ(SocketDev_Write(&d->device, frame.data(), 4, &address), 4);
    Bytes got;
    UdpEndpoint from;
    ASSERT_TRUE(ReceiveWithin(peer, &got, &from, 5000));
    EXPECT_EQ(got, (Bytes{0x87, 0x51, 0x63, 0x42, 0, 0, 0, 4, 'Q', 0x21, 0x01, 0x00}));
    // The datagram leaves from the data port, so a station that replies to its source address
    // reaches the receive task.
    EXPECT_EQ(from.port, d->dataPort);

    // Longer frames are cut to 2048.
    const Bytes big(3000, 0x33);
    EXPECT_EQ(SocketDev_Write(&d->device, big.data(), 3000, &address), 2048);
    ASSERT_TRUE(ReceiveWithin(peer, &got, nullptr, 5000));
    EXPECT_EQ(got.size(), 2056u);

    // An address that is not [IP][port] is refused and nothing goes out.
    Bytes junk{0x61};
    VQM_Block bad{1, junk.data()};
    EXPECT_LT(SocketDev_Write(&d->device, frame.data(), 4, &bad), 0);
    // The port field holds three bytes, lowest first: 0x70 0x11 0x01 is 0x011170, or 70000, which
    // is above 65535 and must not be cut down to a valid port.
    Bytes port70000{0x61, 0x01, 0x63, 0x70, 0x11, 0x01};
    VQM_Block badPort{6, port70000.data()};
    EXPECT_LT(SocketDev_Write(&d->device, frame.data(), 4, &badPort), 0);
    EXPECT_FALSE(ReceiveWithin(peer, &got, nullptr, 100));
}

TEST_F(SocketDevFixture, ResponderAnswersWithTheStationsIdentity)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    const uint32_t productId = 0x00C0FFEE;
    // The parameter is passed as the address of the value, which is why 0 in its place is an
    // error.
    EXPECT_EQ(Op(enVQM_oprDevSetParam, reinterpret_cast<uintptr_t>(&productId)), 0);
    EXPECT_EQ(Op(enVQM_oprDevSetParam, 0), enVQM_ccError);
    ASSERT_EQ(Task_StartAll(), 0u);

    Bytes got;
    ASSERT_EQ(peer.SendTo(Request(1), ServiceAt()), 76);
    ASSERT_TRUE(ReceiveWithin(peer, &got, nullptr, 10000));
    EXPECT_EQ(got, Reply(kSerial, d->dataPort, "Here", productId));

    // Requests carrying our own serial, or meant for another service, get no answer; one that
    // is not exactly a request neither.
    peer.SendTo(Request(kSerial), ServiceAt());
    peer.SendTo(Request(2, 0x8006), ServiceAt());
    Bytes longer = Request(3);
    longer.push_back(0);
    peer.SendTo(longer, ServiceAt());
    // One wait covers the three requests, since an answer to any of them would arrive at the same
    // peer socket.
    EXPECT_FALSE(ReceiveWithin(peer, &got, nullptr, 500));
    // An answer to this request shows that the responder is still running after those it ignored.
    ASSERT_EQ(peer.SendTo(Request(4, 0x0001), ServiceAt()), 76);
    ASSERT_TRUE(ReceiveWithin(peer, &got, nullptr, 10000));
    EXPECT_EQ(got, Reply(kSerial, d->dataPort, "Here", productId));
}

// With an empty adapter list the search has no network to broadcast on, so the replies are the
// ones the peer sends. Of four datagrams two must end up in the list.
TEST_F(SocketDevFixture, SearchCollectsRepliesForTheWindowAndHandsOutNodeInformation)
{
    plat::Adapters_InstallForTest({});
    TraceCapture trace;
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    EXPECT_EQ(Op(enVQM_oprDevInfoReq), 0);
    std::vector<uint8_t> list(VQM_SLOT_NODE_LIST_CAPACITY);
    const auto get = [&](size_t capacity) {
        return Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), capacity);
    };
    // Junk among the replies is dropped and does not end the reading.
    peer.SendTo(Reply(11, 5001, "One", 0x21), SearchAt());
    peer.SendTo(Bytes(20, 0x12), SearchAt());
    peer.SendTo(Reply(22, 5002, "Two", 0x22), SearchAt());
    Bytes other = Reply(33, 5003, "Other");
    Be_PutU32(other.data() + 16, 7);  // another slot kind
    peer.SendTo(other, SearchAt());
    // The window is still open, so the list is not ready yet and -1 tells the caller to ask again.
    EXPECT_EQ(get(list.size()), -1);
    // Moves the clock to the end of the window instead of waiting for it.
    Time_SetOffsetForTest(SOCKET_SEARCH_WINDOW_MS);
    ASSERT_EQ(get(list.size()), 0);
    ASSERT_EQ(NodeList_GetCount(list.data()), 2u);
    const VQM_NodeInfo* one = NodeList_GetEntry(list.data(), 0);
    const VQM_NodeInfo* two = NodeList_GetEntry(list.data(), 1);
    EXPECT_EQ(one->serial, 11u);
    EXPECT_STREQ(one->name, "One");
    EXPECT_EQ(one->productId, 0x21u);
    // The address is built with port 5001, which the reply names as the data port, not with the
    // port the reply was sent from.
    EXPECT_EQ(Bytes(one->address.data, one->address.data + one->address.length),
              AddressOf(UdpEndpoint{UDP_LOOPBACK_ADDRESS, 5001}));
    // The address points into its own entry, so a plain copy of an entry would still point at the
    // original.
    EXPECT_EQ(one->address.data, one->addressBytes);
    EXPECT_EQ(two->serial, 22u);
    EXPECT_EQ(Count(trace.Take(), "Unrecognized message format"), 0u);  // trace is off

    // A list buffer with room for one pointer takes one.
    ASSERT_EQ(get(NodeList_Bytes(1)), 0);
    // The finished result can be fetched again, and a smaller buffer shortens the list without an
    // error. Two bytes cannot even hold an empty list, so that call fails.
    EXPECT_EQ(NodeList_GetCount(list.data()), 1u);
    EXPECT_EQ(get(2), enVQM_ccBufferTooSmall);

    // A new search starts empty.
    EXPECT_EQ(Op(enVQM_oprDevInfoReq), 0);
    // The clock offset is still in force, so this also shows that the new window is counted from
    // the new request.
    EXPECT_EQ(get(list.size()), -1);
}

TEST_F(SocketDevFixture, SearchReachesAnotherStationsResponder)
{
    // The other station's responder has the service port (ours, which cannot share it, is left
    // without); the broadcast reaches it, and it answers.
    plat::Adapters_InstallForTest({{"lo", 0x7F000001, 0xFF000000}});
    plat::UdpSocket otherSocket;
    // Must come before the open: whoever binds the service port first keeps it.
    ASSERT_EQ(Socket_CreateResponderService(&otherSocket, static_cast<uint16_t>(d->device.port)), 0);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    EXPECT_EQ(SocketDev_ServiceState().bindResult, -EADDRINUSE);
    ASSERT_EQ(Task_StartAll(), 0u);
    SocketIdentityStore other;
    SocketIdentityStore_SetNode(&other, 777, "Other");
    SocketIdentityStore_SetDataPort(&other, 6000);
    std::thread responder([&] { SocketResponder_Run(&otherSocket, &SocketIdentityStore_Source, &other, nullptr); });

    std::vector<uint8_t> list(VQM_SLOT_NODE_LIST_CAPACITY);
    ASSERT_EQ(Op(enVQM_oprDevInfoReq), 0);
    const auto start = std::chrono::steady_clock::now();
    int r = -1;
    // Runs on the real clock, so it keeps asking until the window has passed, with 20 seconds as
    // the limit.
    while ((r = Op(enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list.data()), list.size())) != 0 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Closing the socket is what makes the responder return; without it the join would wait
    // forever.
    otherSocket.Close();
    responder.join();
    // Checked after the join, because leaving the test with a thread that is still joinable would
    // end the process.
    ASSERT_EQ(r, 0);
    ASSERT_EQ(NodeList_GetCount(list.data()), 1u);
    EXPECT_EQ(NodeList_GetEntry(list.data(), 0)->serial, 777u);
    EXPECT_STREQ(NodeList_GetEntry(list.data(), 0)->name, "Other");
}

// Losing the responder costs the station its answers to searches but not its data path, so the
// open still returns 0.
TEST_F(SocketDevFixture, ServicePortInUseIsOneLineAndTheSlotStillCarriesFrames)
{
    plat::UdpSocket holder;
    ASSERT_EQ(holder.Open(), 0);
    ASSERT_EQ(holder.Bind(plat::UDP_ANY_ADDRESS, static_cast<uint16_t>(d->device.port)), 0);
    TraceCapture trace;
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    const std::string text = trace.Take();
    EXPECT_EQ(Count(text, "\n"), 1u) << text;
    EXPECT_NE(text.find("VQM_Socket_EquireTask - Unable to bind socket\r\n"), std::string::npos) << text;
    EXPECT_EQ(Task_Count(), 1);  // the receive task only
    ASSERT_EQ(Task_StartAll(), 0u);
    ASSERT_EQ(peer.SendTo(Frame(3, 'R'), DataAt()), 11);
    Bytes got;
    EXPECT_EQ(ReadFrame(&got, nullptr), 3);
}

TEST_F(SocketDevFixture, CloseWithoutAStopEndsBothTasksAndTheDeviceOpensAgain)
{
    TraceCapture trace;
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    ASSERT_EQ(Task_StartAll(), 0u);
    // Both bodies must be running before the close, or the test would not show that the close ends
    // them.
    ASSERT_TRUE(Eventually([&] { return d->receiveRunning.load() == 1 && d->responderRunning.load() == 1; }));
    EXPECT_EQ(Op(enVQM_oprDevClose), 0);
    EXPECT_EQ(d->receiveRunning.load(), 0);
    EXPECT_EQ(d->responderRunning.load(), 0);
    // Leaves time for a task that kept retrying on the closed socket to fill the trace.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // At most the one line of the closed socket, never a flood.
    EXPECT_LE(Count(trace.Take(), "\n"), 1u);

    // The tasks were started before, so those created by this open run without another start.
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    ASSERT_EQ(peer.SendTo(Frame(2, 'Q'), DataAt()), 10);
    Bytes got;
    EXPECT_EQ(ReadFrame(&got, nullptr), 2);
    Bytes reply;
    ASSERT_EQ(peer.SendTo(Request(9), ServiceAt()), 76);
    EXPECT_TRUE(ReceiveWithin(peer, &reply, nullptr, 10000));
}

// The tasks first run when their device is already closed. They must return at once, with no trace
// line and no error code.
TEST_F(SocketDevFixture, TasksCreatedButNeverStartedEndQuietlyAfterAClose)
{
    TraceCapture trace;
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    EXPECT_EQ(Op(enVQM_oprDevClose), 0);
    ASSERT_EQ(Task_StartAll(), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(Task_StopAll(), 0u);
    EXPECT_EQ(trace.Take(), "");
    EXPECT_EQ(SocketDev_ErrorCode(), 0);
}

// An operation the device does not know returns 0, not an error. A read without a buffer fails,
// which sets it apart from the 0 of an empty ring.
TEST_F(SocketDevFixture, OtherOperationsAnswerZeroAndReadNeedsABuffer)
{
    EXPECT_EQ(Op(enVQM_oprDevMeterReq, 1), 0);
    EXPECT_EQ(Op(77), 0);
    uint8_t bytes[4];
    VQM_Block address{4, bytes};
    EXPECT_EQ(SocketDev_Read(&d->device, nullptr, 10, &address), enVQM_ccError);
    EXPECT_EQ(SocketDev_Read(&d->device, bytes, 4, &address), 0);
}

// Both pairs of tasks start against the same device, so the pair from the first open has to notice
// that it is outdated and leave.
TEST_F(SocketDevFixture, ReopenedBeforeTheKernelStartsRunsOneBodyOfEach)
{
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);
    ASSERT_EQ(Op(enVQM_oprDevOpen), 0);  // closes and opens again: four tasks wait to start
    EXPECT_EQ(Task_Count(), 4);
    ASSERT_EQ(Task_StartAll(), 0u);
    ASSERT_TRUE(Eventually([&] { return d->receiveRunning.load() == 1 && d->responderRunning.load() == 1; }));
    // Gives a surplus body time to show up before the counters are read again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(d->receiveRunning.load(), 1);
    EXPECT_EQ(d->responderRunning.load(), 1);
    // Each frame is read back before the next is sent, so a lost or doubled one would show as a
    // wrong value.
    for (uint8_t i = 1; i <= 3; ++i) {
        ASSERT_EQ(peer.SendTo(Frame(1, i), DataAt()), 9);
        Bytes got;
        ASSERT_EQ(ReadFrame(&got, nullptr), 1);
        EXPECT_EQ(got[0], i);
    }
}
