/*
 * Tests how serial frames are collected from a byte stream, checked, queued and sent, first with
 * bytes fed by hand and then over a pseudo-terminal. On the wire a frame is its payload and a
 * two-byte sum, COBS-encoded and closed by a zero byte. The receiver gathers bytes up to that
 * zero, drops what is too short, too long or has a wrong sum, passes identity frames to a handler,
 * and queues the others in a ring of eight until they are read. The last tests cover the count of
 * tries while asking a peer who it is, and the messages printed when a port cannot be opened.
 */
#include "RORiv/Slot/Cobs.h"
#include "platform/SerialPort.h"
#include "support/PtyPeer.h"
#include "support/SerialFrames.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The leading 'Q' makes this a data frame that goes to the ring and not to the identity handler;
// the tag in the other bytes tells frames apart. The size must be at least 1.
Bytes Q(uint8_t tag, size_t size = 4)
{
    Bytes b(size, tag);
    b[0] = 'Q';
    return b;
}

struct Controls {
    std::vector<Bytes> seen;
    static void Handler(void* context, std::span<const uint8_t> payload)
    {
        // The payload is copied, so the tests can look at it after the call that delivered it has
        // returned.
        static_cast<Controls*>(context)->seen.emplace_back(payload.begin(), payload.end());
    }
};

struct ReceiverFixture : ::testing::Test {
    std::unique_ptr<SerialReceiver> rx = std::make_unique<SerialReceiver>();
    Controls controls;

    void Feed(const Bytes& bytes) { SerialReceiver_Feed(rx.get(), bytes, &Controls::Handler, &controls); }
    Bytes Next()
    {
        Bytes out(SERIAL_MAX_PAYLOAD);
        // With room for the longest payload nothing is cut here. An empty result means that no
        // frame was waiting; otherwise the frame has been taken out of the ring.
        out.resize(static_cast<size_t>(SerialReceiver_Read(rx.get(), out)));
        return out;
    }
};

}  // namespace

TEST_F(ReceiverFixture, BadSumIsDroppedAndTheNextFrameStillDecodes)
{
    Feed(BadSumWire(Q(1)));
    Feed(Wire(Q(2)));
    EXPECT_EQ(Next(), Q(2));
    EXPECT_EQ(Next(), Bytes{});
}

TEST_F(ReceiverFixture, FrameSplitAnywhereIsReassembled)
{
    const Bytes wire = Wire(Q(3, 600));
    // The cuts fall at 1, 98, 195 and so on up to 583 in a wire form of a little over 600 bytes.
    for (size_t cut = 1; cut < wire.size(); cut += 97) {
        Feed(Bytes(wire.begin(), wire.begin() + static_cast<long>(cut)));
        // The closing zero is the last byte of the wire form, so the first part alone can never
        // complete a frame; the receiver has to keep it until the next feed.
        EXPECT_EQ(SerialReceiver_Pending(rx.get()), 0);
        Feed(Bytes(wire.begin() + static_cast<long>(cut), wire.end()));
        EXPECT_EQ(Next(), Q(3, 600)) << cut;
    }
    for (uint8_t byte : Wire(Q(4, 300))) {
        Feed(Bytes{byte});
    }
    EXPECT_EQ(Next(), Q(4, 300));
}

TEST_F(ReceiverFixture, TooShortTooLongAndOverflowingFramesAreDroppedWithoutHarm)
{
    Feed(Bytes{0x00, 0x00});        // empty frames
    Feed(Bytes{0x02, 0x51, 0x00});  // one byte decoded: no room for a sum
    Bytes framed(2049, 9);          // 2049 payload bytes: one too many
    framed[0] = 'Q';
    // The sum adds two bytes to the 2049, hence 2051. It is correct, so the length is the only
    // reason left to drop this frame.
    Bytes big(Cobs_MaxEncodedSize(2051));
    {
        Bytes withSum = framed;
        const uint16_t s = SerialFrame_Sum(framed);
        withSum.push_back(static_cast<uint8_t>(s >> 8));
        withSum.push_back(static_cast<uint8_t>(s));
        big.resize(Cobs_Encode(big, withSum));
    }
    Feed(big);
    Feed(Bytes(6000, 0x41));  // no delimiter for longer than the collector
    // This zero ends the overlong run. Without it the next frame's bytes would count as part of
    // that run and be dropped with it.
    Feed(Bytes{0x00});
    EXPECT_EQ(SerialReceiver_Pending(rx.get()), 0);

    Feed(Wire(Q(5, SERIAL_MAX_PAYLOAD)));
    EXPECT_EQ(Next(), Q(5, SERIAL_MAX_PAYLOAD));
}

TEST_F(ReceiverFixture, NinthFrameReplacesTheEighth)
{
    for (uint8_t i = 1; i <= 9; ++i) {
        Feed(Wire(Q(i)));
    }
    // The count stays at 8: a frame that finds the ring full takes the place of the newest entry,
    // so the seven older ones keep their order and frame 8 is lost.
    EXPECT_EQ(SerialReceiver_Pending(rx.get()), 8);
    for (uint8_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(Next(), Q(i));
    }
    EXPECT_EQ(Next(), Q(9));
    EXPECT_EQ(Next(), Bytes{});
}

TEST_F(ReceiverFixture, AnUnreadFrameIsNeverOverwrittenWhileEntriesAreFree)
{
    for (uint8_t i = 1; i <= 8; ++i) {
        Feed(Wire(Q(i)));
    }
    for (uint8_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(Next(), Q(i));
    }
    // Seven entries are free again; the eighth frame is still unread.
    Feed(Wire(Q(10)));
    Feed(Wire(Q(11)));
    EXPECT_EQ(Next(), Q(8));
    EXPECT_EQ(Next(), Q(10));
    EXPECT_EQ(Next(), Q(11));
    EXPECT_EQ(Next(), Bytes{});
    // And the ring keeps working across many wraps.
    for (uint8_t i = 20; i < 60; ++i) {
        // Forty frames, 20 to 59, pass through eight entries, so each entry is used five times.
        Feed(Wire(Q(i)));
        EXPECT_EQ(Next(), Q(i));
    }
}

TEST_F(ReceiverFixture, IdentityFramesGoToTheHandlerAndNeverTouchAFullRing)
{
    for (uint8_t i = 1; i <= 8; ++i) {
        Feed(Wire(Q(i)));
    }
    Bytes info(SERIAL_NODE_INFO_CAPACITY);
    info.resize(static_cast<size_t>(SerialIdentity_EncodeInfo(info, 42, "Remote", 7)));
    Feed(Wire(Bytes{SERIAL_NODE_REQUEST}));
    Feed(Wire(info));
    // The ring is still full, so a damaged frame must be recognised before it can replace
    // anything; otherwise frame 8 would be missing from the reads below.
    Feed(BadSumWire(Q(99)));
    ASSERT_EQ(controls.seen.size(), 2u);
    EXPECT_EQ(controls.seen[0], Bytes{SERIAL_NODE_REQUEST});
    EXPECT_EQ(controls.seen[1], info);
    for (uint8_t i = 1; i <= 8; ++i) {
        EXPECT_EQ(Next(), Q(i));
    }
}

TEST_F(ReceiverFixture, ReadCutsToTheBufferAndFreesTheEntry)
{
    Feed(Wire(Q(6, 100)));
    Bytes small(10);
    // Only the first 10 of the 100 bytes are handed over and the rest is lost with the entry, so a
    // caller that needs whole frames must offer SERIAL_MAX_PAYLOAD bytes.
    EXPECT_EQ(SerialReceiver_Read(rx.get(), small), 10);
    EXPECT_EQ(small, Q(6, 10));
    EXPECT_EQ(SerialReceiver_Pending(rx.get()), 0);
    SerialReceiver_Reset(rx.get());
    EXPECT_EQ(Next(), Bytes{});
}

// ---- Over a pseudo-terminal ---------------------------------------------------------------

namespace {

struct SerialLinkFixture : ReceiverFixture {
    PtyPeer pty;
    plat::SerialPort port;
    Bytes sendBuffer = Bytes(SERIAL_SEND_BUFFER_SIZE);

    void SetUp() override
    {
        // The pseudo-terminal comes first because it is what port number 1 leads to.
        ASSERT_TRUE(pty.Open(1));
        ASSERT_TRUE(port.Open(1).Ok());
    }
    void TearDown() override
    {
        port.Close();
        // The path settings outlast the port object, so they are put back for the tests that
        // follow.
        plat::SerialPort_ResetPaths();
        pty.Close();
    }

    void PeerWrite(const Bytes& bytes) { pty.Write(bytes); }
    Bytes PeerRead() { return pty.Read(); }

    // Polls like the main task's tick until a frame is read or time runs out.
    Bytes PollForFrame(int ms = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        // Polls at least once, however short the time. A frame that is found has been taken from
        // the ring, and an empty result means that time ran out; identity frames go to controls
        // and do not end the wait.
        do {
            SerialReceiver_Poll(rx.get(), &port, &Controls::Handler, &controls);
            Bytes frame = Next();
            if (!frame.empty()) {
                return frame;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        } while (std::chrono::steady_clock::now() < end);
        return {};
    }
};

}  // namespace

TEST_F(SerialLinkFixture, FramesFromThePeerArriveAcrossPollsAndABadSumIsSkipped)
{
    const Bytes big = Q(7, SERIAL_MAX_PAYLOAD);
    Bytes stream = BadSumWire(Q(1));
    const Bytes second = Wire(big);
    // The bad frame and the first 700 bytes of the good one go out together, so the good frame has
    // to be put together from two writes.
    stream.insert(stream.end(), second.begin(), second.begin() + 700);
    PeerWrite(stream);
    SerialReceiver_Poll(rx.get(), &port, &Controls::Handler, &controls);
    EXPECT_EQ(Next(), Bytes{});
    PeerWrite(Bytes(second.begin() + 700, second.end()));
    EXPECT_EQ(PollForFrame(), big);
}

TEST_F(SerialLinkFixture, OversizeFrameOnTheLineIsDroppedAndANinthFrameReplacesTheEighth)
{
    Bytes tooLong(SERIAL_MAX_PAYLOAD + 1, 0x44);
    tooLong[0] = 'Q';
    Bytes withSum = tooLong;
    const uint16_t sum = SerialFrame_Sum(tooLong);
    withSum.push_back(static_cast<uint8_t>(sum >> 8));
    withSum.push_back(static_cast<uint8_t>(sum));
    Bytes wire(Cobs_MaxEncodedSize(withSum.size()));
    wire.resize(Cobs_Encode(wire, withSum));
    size_t written = wire.size();
    PeerWrite(wire);
    for (uint8_t i = 1; i <= 9; ++i) {
        const Bytes frame = Wire(Q(i));
        written += frame.size();
        PeerWrite(frame);
    }
    // The main task polls every tick; the peer's bytes may take a few ticks to arrive.
    size_t taken = 0;
    for (int tick = 0; tick < 2500 && taken < written; ++tick) {
        // Poll returns the number of bytes it took from the port, dropped frames included, which
        // is why the sum can be compared with all that was written. Nothing is read from the ring
        // meanwhile, so the ninth frame finds it full.
        taken += SerialReceiver_Poll(rx.get(), &port, &Controls::Handler, &controls);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_EQ(taken, written);
    for (uint8_t i = 1; i <= 7; ++i) {
        EXPECT_EQ(Next(), Q(i));
    }
    // Reading 1 to 7 and then 9 also shows that the oversize frame took no entry.
    EXPECT_EQ(Next(), Q(9));
    EXPECT_EQ(Next(), Bytes{});
}

TEST_F(SerialLinkFixture, SentFrameIsTheEncodedPayloadAndAnIdentityAnswerRoundTrips)
{
    const Bytes payload = Q(8, 40);
    // The result is the payload's length, 40, and not the longer length on the wire.
    EXPECT_EQ(SerialFrame_Send(&port, sendBuffer, payload), 40);
    EXPECT_EQ(PeerRead(), Wire(payload));

    Bytes info(SERIAL_NODE_INFO_CAPACITY);
    info.resize(static_cast<size_t>(SerialIdentity_EncodeInfo(info, 1234567, "PC_Remote", 0x5A)));
    ASSERT_EQ(SerialFrame_Send(&port, sendBuffer, info), static_cast<int>(info.size()));
    const Bytes wire = PeerRead();
    PeerWrite(wire);  // the peer's own answer has the same form
    // An identity frame never reaches the ring, so this call uses its whole 200 ms and returns
    // nothing; its purpose is to let the handler run.
    PollForFrame(200);
    ASSERT_EQ(controls.seen.size(), 1u);
    SerialPeerInfo peer;
    ASSERT_TRUE(SerialIdentity_ParseInfo(controls.seen[0], &peer));
    EXPECT_EQ(peer.serial, 1234567u);
    EXPECT_STREQ(peer.name, "PC_Remote");
    EXPECT_EQ(peer.productId, 0x5Au);
}

TEST_F(SerialLinkFixture, WritesAndReadsOnAClosedPortDoNothing)
{
    port.Close();
    EXPECT_EQ(SerialFrame_Send(&port, sendBuffer, Q(1)), 0);
    EXPECT_EQ(SerialReceiver_Poll(rx.get(), &port, &Controls::Handler, &controls), 0u);
    EXPECT_EQ(SerialFrame_Send(&port, sendBuffer, Bytes(SERIAL_MAX_PAYLOAD + 1, 1)), 0);
}

TEST_F(SerialLinkFixture, AReadErrorPrintsItsLineAndEndsThePoll)
{
    // A peer that hangs up reads as end of file, not as an error; a descriptor that cannot be
    // read at all (a folder put in its place) gives the error path.
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    // dup2 puts the folder under the descriptor number the port already holds, so the port still
    // counts as open and its next read fails.
    ASSERT_EQ(::dup2(folder, port.Descriptor()), port.Descriptor());
    ::close(folder);
    TraceCapture trace;
    EXPECT_EQ(SerialReceiver_Poll(rx.get(), &port, &Controls::Handler, &controls), 0u);
    const std::string text = trace.Take();
    EXPECT_NE(text.find("[enVQM_ccError(-1)] Could not read from port\r\n"), std::string::npos) << text;
}

TEST(SerialNodeQuery, SilentPeerGivesNinetyNineNotYetThenAnEmptyList)
{
    SerialNodeQuery query;
    SerialNodeQuery_Start(&query);
    // With 100 tries, polls 1 to 99 return -1 for not yet. The hundredth gives 0, nobody there,
    // and that result stays for later polls.
    for (int i = 1; i < SERIAL_NODE_QUERY_TRIES; ++i) {
        ASSERT_EQ(SerialNodeQuery_Poll(&query), -1) << i;
    }
    EXPECT_EQ(SerialNodeQuery_Poll(&query), 0);
    EXPECT_EQ(SerialNodeQuery_Poll(&query), 0);
}

TEST(SerialNodeQuery, AnswerMakesThePeerKnownAndAPartialAnswerChangesNothing)
{
    SerialNodeQuery query;
    SerialNodeQuery_Start(&query);
    EXPECT_EQ(SerialNodeQuery_Poll(&query), -1);
    Bytes info(SERIAL_NODE_INFO_CAPACITY);
    info.resize(static_cast<size_t>(SerialIdentity_EncodeInfo(info, 77, "Fader", 3)));
    {
        TraceCapture quiet;
        // An answer short by one byte is refused before anything is stored, so the serial stays 0
        // and the query goes on waiting.
        EXPECT_FALSE(SerialNodeQuery_Store(&query, Bytes(info.begin(), info.end() - 1)));
    }
    EXPECT_EQ(query.peer.serial, 0u);
    EXPECT_TRUE(SerialNodeQuery_Store(&query, info));
    // 1 means that the peer is known, beside -1 for not yet and 0 for no peer after the last try.
    EXPECT_EQ(SerialNodeQuery_Poll(&query), 1);
    EXPECT_STREQ(query.peer.name, "Fader");
    // A new request forgets the peer until it answers again.
    SerialNodeQuery_Start(&query);
    EXPECT_EQ(SerialNodeQuery_Poll(&query), -1);
}

TEST(SerialLinkOpen, FailuresPrintTheirLineWithThePortName)
{
    TraceCapture trace;
    plat::SerialPort port;
    plat::SerialPort_ConfigurePath(9, "/nonexistent/tty");
    // The third argument asks for the line with the port's name, which is printed even though the
    // open then fails. COM5 is opened without it and must not show one.
    EXPECT_EQ(SerialLink_OpenPort(&port, 9, true), -1);
    // /dev/null can be opened but is not a terminal, so asking for its line settings fails; this
    // separates a port that refuses from one that is missing.
    plat::SerialPort_ConfigurePath(5, "/dev/null");
    EXPECT_EQ(SerialLink_OpenPort(&port, 5, false), -1);
    plat::SerialPort_ResetPaths();
    EXPECT_FALSE(port.IsOpen());
    const std::string text = trace.Take();
    EXPECT_NE(text.find("Serial: [COM9]\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[enVQM_ccError(-1)] COM9 did not exist\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("[enVQM_ccError(-1)] Could not get state COM5\r\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Serial: [COM5]"), std::string::npos) << text;

    // Asked not to, a missing port says nothing; a port that is there but refuses still does.
    plat::SerialPort_ConfigurePath(9, "/nonexistent/tty");
    plat::SerialPort_ConfigurePath(5, "/dev/null");
    // The last argument silences only the message about a missing port; the result is still -1.
    EXPECT_EQ(SerialLink_OpenPort(&port, 9, false, nullptr, false), -1);
    EXPECT_EQ(SerialLink_OpenPort(&port, 5, false, nullptr, false), -1);
    plat::SerialPort_ResetPaths();
    const std::string quiet = trace.Take();
    EXPECT_EQ(quiet.find("COM9"), std::string::npos) << quiet;
    EXPECT_NE(quiet.find("Could not get state COM5"), std::string::npos) << quiet;
}

TEST_F(SerialLinkFixture, OpenPortByNumberUsesTheConfiguredPath)
{
    // SetUp has already opened this port; closing it first means that the frame below can only go
    // out through the one opened by number.
    port.Close();
    EXPECT_EQ(SerialLink_OpenPort(&port, 1, false), 0);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_EQ(SerialFrame_Send(&port, sendBuffer, Q(2)), 4);
    EXPECT_EQ(PeerRead(), Wire(Q(2)));
}
