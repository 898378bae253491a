/*
 * Tests how messages are delivered between local endpoints and how frames are parsed, serialised
 * and addressed. The fixture's tests queue messages with Send(), run a pass with Tick(), then read
 * what the sending and receiving nodes recorded. The others call the functions directly; those
 * that need a message take the one from Node_Messenger() and reset it before use. Many failures
 * are checked twice, by result code and by the trace text a TraceCapture collects.
 */
#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/TestNodes.h"
#include "VQKernel/VQTime.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

class Messenger : public ::testing::Test {
protected:
    // gtest makes a new fixture for each TEST_F, so each test has its own tree, built and then
    // initialised before its body runs.
    void SetUp() override
    {
        tree.Build();
        tree.Init();
    }
    TestTree tree;
};

// One completion code: what the receiver is told to return, what the sender must then record, and
// the exact response, which is not looked at when answered is false.
struct LocalCase {
    int receiverResult;
    int sendResult;
    bool answered;
    Bytes response;
};

TEST_F(Messenger, LocalSendAnswersEachCompletionCode)
{
    // Result 1 brings no response and 2 brings the receiver's own payload; the rest are answered
    // with the code itself. The last bytes show its width: F8 is -8 in one byte, and D4 FE, low
    // byte first, is 0xFED4 or -300 in two.
    const LocalCase cases[] = {
        {0, 0, true, {0x45, 0x61, 0x00}},       {-8, -8, true, {0x45, 0x81, 0xF8}},
        {-11, -11, true, {0x45, 0x81, 0xF5}},   {-300, -300, true, {0x45, 0x82, 0xD4, 0xFE}},
        {2, 2, true, {0x81, 'A', 'c', 'k', 0}}, {1, 1, false, {}},
        {4, 4, true, {0x45, 0x61, 0x04}},
    };
    for (const LocalCase& c : cases) {
        TestNode& rx = tree.nodes[6];
        TestNode& tx = tree.nodes[5];
        rx.rxResult = c.receiverResult;
        rx.responsePayload = {0x81, 'A', 'c', 'k', 0};
        // The nodes live through all the cases, so the old response must go before the count is
        // checked. The receiver's payloads are not cleared, which is why the last one is compared
        // below.
        tx.responses.clear();
        tree.Send(5, 6);
        tree.Tick();
        EXPECT_EQ(tx.lastSendResult, c.sendResult) << c.receiverResult;
        // An ASSERT, since responses[0] is read next and must exist.
        ASSERT_EQ(tx.responses.size(), c.answered ? 1u : 0u) << c.receiverResult;
        if (c.answered) {
            EXPECT_EQ(tx.responses[0], c.response) << c.receiverResult;
            EXPECT_TRUE(tx.responseFrom[0].empty());
        }
        // Checked for every code: the receiver gets the message whole even when it then reports an
        // error.
        EXPECT_EQ(rx.rxPayloads.back(), (Bytes{0x80, 'h', 'i', 0}));
    }
}

TEST_F(Messenger, DestinationLookupFailuresGoToTheSenderAsResults)
{
    // dest and to go into Send(), result is what the sender must record, and text is the line
    // expected in the trace.
    struct Case {
        int dest;
        Bytes to;
        int result;
        const char* text;
    } cases[] = {
        {-1, {}, -5, "BadMessage\r\n"},
        {-1, {0x81, 0xFF}, -5, "BadMessage\r\n"},        // negative first int
        {-1, {0xC0, 0x41, 0x00}, -5, "BadMessage\r\n"},  // not an int
        {-1, {0x61, 25}, -5, "BadMessage\r\n"},          // outside the table
        {25, {}, -5, "BadMessage\r\n"},
        {15, {}, -100, "NoSuchEndpoint\r\n"},
        {10004, {}, -102, "NoSuchRmEndpoint\r\n"},
        {10020, {}, -102, "NoSuchRmEndpoint\r\n"},
    };
    // A To field comes from whoever sent the message: each place reports its first failure of a
    // second and counts the rest, so the lines are looked for in what all the cases printed.
    TraceCapture trace;
    std::string printed;
    for (const Case& c : cases) {
        tree.nodes[5].responses.clear();
        tree.Send(5, c.dest, c.to);
        tree.Tick();
        EXPECT_EQ(tree.nodes[5].lastSendResult, c.result) << c.dest;
        // A failed lookup reaches the sender only as its send result; no response message is made.
        EXPECT_TRUE(tree.nodes[5].responses.empty());
        printed += trace.Take();
    }
    // This proves that each text was printed at least once, not which case printed it.
    for (const Case& c : cases) {
        EXPECT_NE(printed.find(c.text), std::string::npos) << c.text;
    }
}

TEST_F(Messenger, BusyReceiverIsRefusedAndToAddressReachesLocalEndpoint)
{
    // The flag stays set to the end of the test, so the second half sends to endpoint 7 instead.
    Node_SetFlags(&tree.nodes[6].head, VQM_FLAG_BUSY);
    {
        TraceCapture trace;
        tree.Send(5, 6);
        tree.Tick();
        EXPECT_EQ(tree.nodes[5].lastSendResult, -101);
        EXPECT_NE(trace.Take().find("VQM_Messenger::ReceiverBusy\r\n"), std::string::npos);
        // The refusal comes before delivery: the busy receiver has recorded nothing.
        EXPECT_TRUE(tree.nodes[6].rxPayloads.empty());
    }
    // Destination -1 and To = [int 7]: the first int names the local receiver.
    tree.Send(5, -1, {0x61, 7});
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].lastSendResult, 0);
    ASSERT_EQ(tree.nodes[7].rxPayloads.size(), 1u);
    EXPECT_TRUE(tree.nodes[7].rxFrom[0].empty());
    // Index 0 is the sender's first response in the whole test, so this also shows that the busy
    // refusal left none behind.
    EXPECT_EQ(tree.nodes[5].responses.at(0), (Bytes{0x45, 0x61, 0x00}));
}

TEST_F(Messenger, EachSenderGetsOneFreshMessagePerPassInEndpointOrder)
{
    // Endpoint 9 sends first, yet the payload {2} from endpoint 5 must arrive first: the pass goes
    // by endpoint number, not by the order of sending.
    tree.Send(9, 6, {}, {1});
    tree.Send(5, 6, {}, {2});
    tree.Tick();
    ASSERT_EQ(tree.nodes[6].rxPayloads.size(), 2u);
    EXPECT_EQ(tree.nodes[6].rxPayloads[0], Bytes{2});
    EXPECT_EQ(tree.nodes[6].rxPayloads[1], Bytes{1});
    tree.Tick();
    EXPECT_EQ(tree.nodes[6].rxPayloads.size(), 2u);  // bit 1 was cleared by the senders
}

// A frame from its blocks: tag + 1 length byte each.
Bytes Frame(std::initializer_list<std::pair<uint8_t, Bytes>> blocks)
{
    Bytes out;
    for (const auto& [tag, bytes] : blocks) {
        // The tag byte on the wire is the tag plus the number of length bytes, here one, so a
        // block may hold at most 255 bytes. {0x28, {0x61, 6}} becomes 29 02 61 06.
        out.push_back(static_cast<uint8_t>(tag + 1));
        out.push_back(static_cast<uint8_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

TEST(MessengerParse, MalformedFramesAreRefused)
{
    Node_ResetTree();
    VQM_Message* m = Node_Messenger();
    struct Case {
        const char* name;
        Bytes frame;
        int result;
        const char* text;
    } cases[] = {
        {"bad tag", {0x50, 0x01, 0x00}, -5, "BadAddress1\r\n"},
        {"length 0", {0x29, 0x00, 0x00, 0x41, 0x01, 0x01}, -5, "BadMessage2\r\n"},
        {"two payloads", {0x41, 0x01, 0x01, 0x41, 0x01, 0x02}, -5, "BadMessage3\r\n"},
        {"past the end", {0x41, 0x05, 0x01, 0x02}, -5, "BadMessage\r\n"},
        {"5 length bytes", {0x45, 0x01, 0, 0, 0, 0, 0x09}, -5, "BadMessage\r\n"},
        {"7 length bytes", {0x47, 1, 0, 0, 0, 0, 0, 0, 0x09}, -5, "BadMessage\r\n"},
        {"negative length", {0x44, 0xF0, 0xFF, 0xFF, 0xFF, 0x09}, -5, "BadMessage\r\n"},
        {"huge length", {0x44, 0xFF, 0xFF, 0xFF, 0x7F, 0x09}, -5, "BadMessage\r\n"},
        {"header cut", {0x21, 0x01, 0x00, 0x43, 0x10, 0x00}, -5, "BadMessage\r\n"},
        {"2 bytes after a bad block", {0x21, 0x01, 0x00, 0x41, 0x03, 0x00}, -5, "BadMessage\r\n"},
    };
    uint32_t offset = 0;
    for (const Case& c : cases) {
        Message_Reset(m);
        // The blocks the parser sets point into this copy, so they are checked below, before the
        // round ends and the copy goes.
        Bytes frame = c.frame;
        TraceCapture trace;
        // A second apart: a peer's malformed frames are reported once a second per place.
        offset += TRACE_LIMIT_WINDOW_MS;
        // Round n runs with an offset of n windows, so each round's line is printed and not merely
        // counted.
        Time_SetOffsetForTest(offset);
        EXPECT_EQ(Messenger_ParseFrame(m, static_cast<int>(frame.size()), frame.data()), c.result) << c.name;
        // All the cases give -5, so the text tells which check refused the frame. Its line end
        // matters: without it "BadMessage" would also match "BadMessage2".
        EXPECT_NE(trace.Take().find(c.text), std::string::npos) << c.name;
        // Whatever was set points inside the frame.
        for (const VQM_Block* b : {&m->protocol, &m->to, &m->from, &m->priv, &m->payload}) {
            // A refused frame may still have set the blocks ahead of the bad one, as "header cut"
            // has a whole block first. Blocks never set have length 0 and are skipped.
            if (b->length > 0) {
                EXPECT_GE(b->data, frame.data());
                EXPECT_LE(b->data + b->length, frame.data() + frame.size()) << c.name;
            }
        }
    }
}

TEST(MessengerParse, APeerSendingMalformedFramesIsReportedOnceASecondWithACount)
{
    Node_ResetTree();
    VQM_Message* m = Node_Messenger();
    TraceCapture trace;
    // All 50 frames fail at the same place within one window: the first is printed and the other
    // 49 are counted.
    for (int i = 0; i < 50; ++i) {
        Message_Reset(m);
        Bytes frame{0x50, 0x01, 0x00};
        EXPECT_EQ(Messenger_ParseFrame(m, static_cast<int>(frame.size()), frame.data()), -5);
    }
    const std::string first = trace.Take();
    EXPECT_NE(first.find("[nCC(-5)] BadAddress1\r\n"), std::string::npos) << first;
    // The inner find gives the first match; searching again from one character later must find
    // nothing, so the line was printed once.
    EXPECT_EQ(first.find("BadAddress1", first.find("BadAddress1") + 1), std::string::npos) << first;
    Time_SetOffsetForTest(TRACE_LIMIT_WINDOW_MS);
    // The count is printed by the flush once the window has passed; no further bad frame is
    // needed.
    Trace_FlushLimits();
    EXPECT_NE(trace.Take().find("[nCC(-5)] BadAddress1 ... (49 more like this)\r\n"), std::string::npos);
}

TEST(MessengerParse, WellFormedFrameSetsEveryBlock)
{
    Node_ResetTree();
    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    // The tags are given without the length count, in the order protocol, to, from, priv, payload,
    // which is also the order the serialiser writes.
    Bytes frame = Frame({{0x20, {7}}, {0x28, {0x61, 6}}, {0x30, {0x61, 5}}, {0x38, {9, 9}}, {0x40, {0x80, 'x', 0}}});
    frame.push_back(0x41);  // two trailing bytes are ignored
    frame.push_back(0x05);
    ASSERT_EQ(Messenger_ParseFrame(m, static_cast<int>(frame.size()), frame.data()), 0);
    EXPECT_EQ(m->protocolByte, 7);
    EXPECT_EQ(BlockBytes(m->to), (Bytes{0x61, 6}));
    EXPECT_EQ(BlockBytes(m->from), (Bytes{0x61, 5}));
    EXPECT_EQ(BlockBytes(m->priv), (Bytes{9, 9}));
    EXPECT_EQ(BlockBytes(m->payload), (Bytes{0x80, 'x', 0}));

    // Serialising it again gives the same bytes.
    uint8_t out[64];
    const int n = Messenger_SerializeBlocks(m, out, sizeof out);
    // The two ignored trailing bytes are left out. The rest can match byte for byte because the
    // serialiser also uses a single length byte for blocks this short.
    EXPECT_EQ(Bytes(out, out + n), Bytes(frame.begin(), frame.end() - 2));
}

TEST(MessengerSerialize, BlockHeadersOrderAndSpace)
{
    Node_ResetTree();
    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    Bytes payload(300, 0xAB);
    m->payload = VQM_Block{300, payload.data()};
    uint8_t to[] = {0x61, 6};
    m->to = VQM_Block{2, to};
    uint8_t buffer[400];
    const int n = Messenger_SerializeBlocks(m, buffer, sizeof buffer);
    // The protocol block takes 3 bytes although the test never set it, To takes 2 + 2, and the
    // payload takes a 3 byte header and its 300 bytes: 310 in all.
    ASSERT_EQ(n, 3 + 4 + 3 + 300);
    EXPECT_EQ(Bytes(buffer, buffer + 7), (Bytes{0x21, 0x01, 0x00, 0x29, 0x02, 0x61, 0x06}));
    // 300 is 0x012C and needs two length bytes, low byte first, so the tag byte is 0x42 rather
    // than 0x41.
    EXPECT_EQ(Bytes(buffer + 7, buffer + 10), (Bytes{0x42, 0x2C, 0x01}));

    TraceCapture trace;
    // One byte less than the 310 needed, to test the exact limit.
    EXPECT_EQ(Messenger_SerializeBlocks(m, buffer, 309), -4);
    const std::string text = trace.Take();
    EXPECT_NE(text.find("BufferTooSmall\r\n"), std::string::npos);
    EXPECT_NE(text.find("ErrorSerialize\r\n"), std::string::npos);
}

TEST(MessengerSerialize, ChainedBlockIsWrittenWhole)
{
    // Segment 1 (3 bytes, negative length), then the next {length, pointer} pair right behind.
    uint8_t second[] = {4, 5};
    alignas(VQM_Block) uint8_t storage[3 + sizeof(VQM_Block)] = {1, 2, 3};
    const VQM_Block next{2, second};
    // Copied bytewise because the pair starts at offset 3, where a VQM_Block is not aligned and
    // could not be written in place.
    std::memcpy(storage + 3, &next, sizeof next);
    // The sign marks the chain: -3 means 3 bytes of data with another pair behind them. The total
    // is 3 + 2 = 5.
    const VQM_Block chain{-3, storage};
    EXPECT_EQ(Node_ChainLength(&chain), 5);
    EXPECT_EQ(Node_ChainLength(nullptr), 0);
    uint8_t out[16];
    uint8_t* pos = out;
    int left = sizeof out;
    // The return value counts the 2 header bytes as well, 2 + 5 = 7, and left falls by the same
    // amount, from 16 to 9. The output has one header for the whole chain.
    EXPECT_EQ(Node_PutTaggedBlock(&pos, &chain, SrlzTag_Payload, &left), 7);
    EXPECT_EQ(Bytes(out, out + 7), (Bytes{0x41, 5, 1, 2, 3, 4, 5}));
    EXPECT_EQ(left, 9);
}

TEST(MessengerAddress, MeasureTakesTheSlotPartOffTo)
{
    Node_ResetTree();
    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    uint8_t to[] = {0x64, 0x01, 0x00, 0x00, 0x7F, 0x62, 0x34, 0x12, 0x61, 0x06};
    m->to = VQM_Block{sizeof to, to};
    VQM_Block part;
    ASSERT_EQ(Messenger_MeasureSlotAddress(m, &part, "\x60\x60"), 0);
    // The part is not copied: it points at the start of the original bytes, and To moves on by its
    // 8 bytes to the last 2.
    EXPECT_EQ(part.data, to);
    EXPECT_EQ(part.length, 8);
    EXPECT_EQ(BlockBytes(m->to), (Bytes{0x61, 0x06}));
    ASSERT_EQ(Messenger_MeasureSlotAddress(m, &part, ""), 0);
    EXPECT_EQ(part.length, 0);
    EXPECT_EQ(m->to.length, 2);
    // A signed field where an unsigned one is expected.
    uint8_t bad[] = {0x81, 0xFF};
    m->to = VQM_Block{2, bad};
    TraceCapture trace;
    EXPECT_EQ(Messenger_MeasureSlotAddress(m, &part, "a"), -23);
}

TEST(MessengerAddress, TraceAddressAndBlockEqual)
{
    uint8_t address[] = {0x61, 0x03, 0x81, 0xFE, 0x62, 0x34, 0x12, 0xC0};
    TraceCapture trace;
    const VQM_Block block{sizeof address, address};
    // The fields before the last byte are still printed although the result is -1, so a failure
    // doesn't mean an empty trace.
    EXPECT_EQ(Node_TraceAddress(&block), -1);
    EXPECT_EQ(trace.Take(), " 0x3 -2 0x1234");
    const VQM_Block cut{5, address + 4 - 4};  // ends inside the third field
    EXPECT_EQ(Node_TraceAddress(&cut), -1);
    uint8_t same[] = {0x61, 0x03};
    const VQM_Block a{2, address}, b{2, same}, c{1, same};
    // 0 means equal, as with memcmp, so the result must not be used as a truth value. Block c has
    // the same first byte as a and differs only in length.
    EXPECT_EQ(Node_BlockEqual(&a, &b), 0);
    EXPECT_EQ(Node_BlockEqual(&a, &c), -1);
}

TEST(MessengerOps, ResponseHeaderAndUnsupported)
{
    Node_ResetTree();
    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    m->sourceEndpoint = 5;
    uint8_t from[] = {0x61, 3};
    m->from = VQM_Block{2, from};
    uint8_t buffer[16];
    // The result is the length written: 4 bytes of source endpoint, low byte first, then a 4 byte
    // block. That block holds the message's From under the tag byte 0x29, which is To's, so the
    // response is addressed back to where the message came from.
    EXPECT_EQ(VQM_Messenger(&m->head, enVQM_oprRspHeader, reinterpret_cast<uintptr_t>(buffer), 16), 8);
    EXPECT_EQ(Bytes(buffer, buffer + 8), (Bytes{5, 0, 0, 0, 0x29, 2, 0x61, 3}));
    TraceCapture trace;
    // Too little room gives -4, the code the serialiser gives for a short buffer; an operation the
    // messenger doesn't know gives -11 and a trace line.
    EXPECT_EQ(VQM_Messenger(&m->head, enVQM_oprRspHeader, reinterpret_cast<uintptr_t>(buffer), 3), -4);
    EXPECT_EQ(VQM_Messenger(&m->head, 140, 0, 0), -11);
    EXPECT_NE(trace.Take().find("[nCC(-11)] "), std::string::npos);
}

}  // namespace
