/*
 * Runs the serial slot inside a whole middleware tree and checks how it turns device frames into
 * messages and messages back into frames. A test queues raw bytes with Arrive or posts a message
 * with tree.Send, then drives the tree by hand with Tick; one tick polls the device and a later
 * send pass delivers what was read. Results are read from the fake device's written list, from the
 * records the endpoint nodes keep, and from the slot's flags and last result. The nodes are
 * reached through global accessors, so the tree has to be built and initialised before a test
 * touches them.
 */
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/Slot.h"
#include "RORiv/TestNodes.h"
#include "support/SerialFrames.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

// GoogleTest creates a new fixture object for each test, so a changed address format or a
// shortened write in one test's tree member does not carry over to the next.
class SlotNode : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.Build();
        tree.Init();
        PathFind_Node()->state = 2;  // keep discovery out of these tests
    }
    // Queues a frame on the serial slot's device as if it came from COM 1.
    void Arrive(Bytes frame, Bytes source = {0x61, 0x01})
    {
        // The frame waits in the inbox until a tick polls the device. The source is what the
        // device reports as the sender's slot address; it is separate from the From block inside
        // the frame.
        tree.serial.inbox.emplace_back(std::move(frame), std::move(source));
    }
    VQM_SlotNode* serial() { return Slot_Serial(); }
    TestTree tree;
};

// One message takes two ticks: the first leaves the slot with TX set and IDLE cleared, the second
// delivers the message, writes the answer and swaps the two flags back.
TEST_F(SlotNode, ReceivedMessageIsDeliveredAndAnsweredToItsSource)
{
    Arrive(QFrame({0x61, 6}, {0x61, 5}, {0x80, 'x', 0}));
    tree.Tick();  // poll reads the frame: the slot wants to send, no idle tick
    EXPECT_FALSE(Node_HasFlags(&serial()->head, VQM_FLAG_IDLE));
    EXPECT_TRUE(Node_HasFlags(&serial()->head, VQM_FLAG_TX));
    tree.Tick();  // the send pass delivers it
    ASSERT_EQ(tree.nodes[6].rxPayloads.size(), 1u);
    EXPECT_EQ(tree.nodes[6].rxFrom[0], (Bytes{0x61, 5}));
    ASSERT_EQ(tree.serial.written.size(), 1u);
    // The answer is written to the address the device reported, COM 1, while the frame's From
    // (node 5) becomes the To of the answer.
    EXPECT_EQ(tree.serial.written[0].second, (Bytes{0x61, 0x01}));
    // 'R', protocol, To = [int 5], From = [int 6], payload 'E' 0.
    EXPECT_EQ(tree.serial.written[0].first,
              (Bytes{'R', 0x21, 1, 0, 0x29, 2, 0x61, 5, 0x31, 2, 0x61, 6, 0x41, 3, 0x45, 0x61, 0x00}));
    EXPECT_TRUE(Node_HasFlags(&serial()->head, VQM_FLAG_IDLE));
    EXPECT_FALSE(Node_HasFlags(&serial()->head, VQM_FLAG_TX));
}

// The table pairs a broken frame with the result the slot must end on. A tag's low three bits give
// the size of its length field: 0x41 0x7F claims 127 bytes with one left, 0x44 reads FF FF FF FF
// as a negative length, and 0x46 asks for a six-byte length. Frames that parse but have no node to
// take them end with -100 instead of -5.
TEST_F(SlotNode, MalformedFramesAreDroppedWithoutHarm)
{
    const struct {
        const char* name;
        Bytes frame;
        int result;
    } cases[] = {
        {"type only", {'Q'}, -9},
        {"bad tag", {'Q', 0x50, 0x01, 0x00}, -5},
        {"length past end", {'Q', 0x21, 0x01, 0x00, 0x41, 0x7F, 0x80}, -5},
        {"length 4 bytes negative", {'Q', 0x44, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02}, -5},
        {"length field 6 bytes", {'Q', 0x46, 1, 0, 0, 0, 0, 0, 0x80}, -5},
        {"empty To", {'Q', 0x21, 0x01, 0x00, 0x29, 0x00, 0x41, 0x01, 0x80}, -5},
        {"no receiver", {'Q', 0x21, 0x01, 0x00, 0x41, 0x01, 0x80}, -5},
        {"unknown endpoint", QFrame({0x61, 15}, {}, {0x80}), -100},
        {"response to nobody", QFrame({0x61, 19}, {}, {0x45, 0x61, 0}, 'R'), -100},
        {"remote node list", QFrame({0x61, 0}, {0x61, 5}, {10, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}), -5},
    };
    for (const auto& c : cases) {
        TraceCapture trace;
        Arrive(c.frame);
        tree.Tick();                       // the slot reads the frame
        Messenger_Idle(Node_Messenger());  // the send pass handles it
        // The result is checked together with IDLE, because a bad frame must also release the
        // slot; otherwise the next case could not be read.
        EXPECT_EQ(serial()->head.lastResult.load(), c.result) << c.name;
        EXPECT_TRUE(Node_HasFlags(&serial()->head, VQM_FLAG_IDLE)) << c.name;
    }
    // The refused node list must leave no trace in the path finder, although its frame was well
    // formed enough to be delivered.
    EXPECT_EQ(PathFind_Count(), 0);
    for (int e : {5, 6, 7}) {
        EXPECT_TRUE(tree.nodes[e].rxPayloads.empty());
    }
    // The 'E' -5 of the refused node list goes back to the sender; nothing else was written.
    ASSERT_EQ(tree.serial.written.size(), 1u);
    // The last three bytes are the answer's payload: 'E', the tag of a negative one-byte integer,
    // and 0xFB, which is -5 in two's complement.
    EXPECT_EQ(Bytes(tree.serial.written[0].first.end() - 3, tree.serial.written[0].first.end()),
              (Bytes{0x45, 0x81, 0xFB}));
    // The slot still works.
    Arrive(QFrame({0x61, 6}, {}, {0x80}));
    tree.Ticks(2);
    EXPECT_EQ(tree.nodes[6].rxPayloads.size(), 1u);
}

// The first byte selects how a frame is traced. Text has no terminator in the frame, so the trace
// must stop at the received length: '3' 'a' 'b' 'c' prints abc and nothing after it.
TEST_F(SlotNode, TraceOfTextAndUnknownFramesStaysInsideTheFrame)
{
    Node_SetFlags(&serial()->head, VQM_FLAG_TRACE);
    TraceCapture trace;
    Arrive({'3', 'a', 'b', 'c'});  // no terminator
    tree.Tick();
    EXPECT_EQ(trace.Take(), "Slot Serial Rx::abc");
    EXPECT_FALSE(Node_HasFlags(&serial()->head, VQM_FLAG_TX)) << "dropped";
    Arrive({'X', 1, 2});
    tree.Tick();
    const std::string text = trace.Take();
    EXPECT_NE(text.find("Slot Serial Rx::"), std::string::npos);
    EXPECT_NE(text.find("[nCC(-30)] Unknown MSG\r\n"), std::string::npos);
    EXPECT_FALSE(Node_HasFlags(&serial()->head, VQM_FLAG_TX));
    Arrive({'2'});
    tree.Tick();
    EXPECT_EQ(trace.Take(), "Slot Serial Rx::Midi msg\r\n");
}

// Calls the trace routine directly, without the TRACE flag, so the flag is evidently tested by its
// callers. The number on the Node Addr line is the length of the whole frame, here 26, not that of
// the address. The payload line gives the real length, 12, but prints the first ten bytes.
TEST_F(SlotNode, TraceOfAMessageFrame)
{
    uint8_t frame[] = {'Q',  0x21, 0x01, 0x00, 0x29, 0x02, 0x61, 0x06, 0x31, 0x02, 0x81, 0xFE, 0x41,
                       0x0C, 1,    2,    3,    4,    5,    6,    7,    8,    9,    10,   11,   12};
    serial()->sourceAddressBytes[0] = 0x61;
    serial()->sourceAddressBytes[1] = 0x01;
    serial()->sourceAddress.length = 2;
    TraceCapture trace;
    EXPECT_EQ(Slot_TraceFrame(serial(), sizeof frame, 0, frame), 0);
    EXPECT_EQ(trace.Take(),
              "Slot Serial Rx::Message\r\n"
              "    Node Addr: ( 26) 0x1\r\n"
              "    Protocol : (  1) 0x00\r\n"
              "    To       : (  2) 0x6\r\n"
              "    From     : (  2) -2\r\n"
              "    Payload  : ( 12) 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 0x0a\r\n");
    // A block longer than the frame: only the bytes present are shown.
    uint8_t cut[] = {'R', 0x41, 0x40, 0xAA, 0xBB, 0xCC};
    // The block claims 0x40, so the line says 64, but three bytes remain in the frame; they are
    // shown and the call returns -5.
    EXPECT_EQ(Slot_TraceFrame(serial(), sizeof cut, 0, cut), -5);
    EXPECT_NE(trace.Take().find("    Payload  : ( 64) 0xaa 0xbb 0xcc\r\n"), std::string::npos);
    uint8_t badTag[] = {'R', 0x51, 0x01, 0x00};
    EXPECT_EQ(Slot_TraceFrame(serial(), sizeof badTag, 0, badTag), -21);
    EXPECT_NE(trace.Take().find("Unsupported TAG\r\n"), std::string::npos);
}

// The three fields of To are used up step by step: 2 selects the serial slot, 1 becomes the device
// address, and 6 is what remains as To in the frame.
TEST_F(SlotNode, ForwardWritesAQuestionFrameAndAwaitsTheResponse)
{
    // Endpoint 5 sends through the serial slot: To = [int 2][unsigned 1][int 6].
    tree.Send(5, -1, {0x61, 2, 0x61, 1, 0x61, 6}, {0x80, 'q', 0});
    tree.Tick();
    // A result of 1 means the message went out and its response is still pending, hence no
    // response is recorded yet.
    EXPECT_EQ(tree.nodes[5].lastSendResult, 1);
    EXPECT_TRUE(tree.nodes[5].responses.empty());
    ASSERT_EQ(tree.serial.written.size(), 1u);
    EXPECT_EQ(tree.serial.written[0].second, (Bytes{0x61, 1}));
    EXPECT_EQ(tree.serial.written[0].first,
              (Bytes{'Q', 0x21, 1, 0, 0x29, 2, 0x61, 6, 0x31, 2, 0x61, 5, 0x41, 3, 0x80, 'q', 0}));
    // The far station answers: To = [int 5], From = [int 6].
    Arrive(QFrame({0x61, 5}, {0x61, 6}, {0x45, 0x61, 0}, 'R'), {0x61, 1});
    tree.Ticks(2);
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    EXPECT_EQ(tree.nodes[5].responses[0], (Bytes{0x45, 0x61, 0}));
    // The far node's bare [6] comes back extended with the slot and its address, giving the same
    // path that the request was sent to.
    EXPECT_EQ(tree.nodes[5].responseFrom[0], (Bytes{0x61, 2, 0x61, 1, 0x61, 6}));
    EXPECT_EQ(tree.nodes[5].responseSlotAddress[0], (Bytes{0x61, 1}));
}

TEST_F(SlotNode, TraceOfSentFramesShowsTheSendAddress)
{
    Node_SetFlags(&serial()->head, VQM_FLAG_TRACE);
    TraceCapture trace;
    tree.Send(5, -1, {0x61, 2, 0x61, 1, 0x61, 6}, {0x80});
    tree.Tick();
    EXPECT_NE(trace.Take().find("Slot Serial Tx::Message\r\n"
                                "    Node Addr: ( 15) 0x1\r\n"
                                "    Protocol : (  1) 0x00\r\n"
                                "    To       : (  2) 0x6\r\n"
                                "    From     : (  2) 0x5\r\n"
                                "    Payload  : (  1) 0x80\r\n"),
              std::string::npos);
    // The answer comes in: traced as received, with its source address.
    Arrive(QFrame({0x61, 5}, {0x61, 6}, {0x45, 0x61, 0}, 'R'), {0x61, 1});
    tree.Tick();
    EXPECT_NE(trace.Take().find("Slot Serial Rx::Response\r\n    Node Addr: ( 17) 0x1\r\n"), std::string::npos);
}

// The format "aaa" makes the slot take three fields as its address. Each is one tag byte plus ten
// data bytes, so 3 x 11 = 33 bytes, which is refused with -10 before anything reaches the device.
// The sender still gets a response, where 0xF6 is -10.
TEST_F(SlotNode, ForwardWithTooLongSlotPartWritesNothing)
{
    std::strcpy(tree.serial.device.addressFormat, "aaa");
    Bytes to{0x61, 2};
    for (int i = 0; i < 3; ++i) {  // three 11-byte fields: 33 bytes of slot address
        to.push_back(0x6A);
        to.insert(to.end(), 10, 0x11);
    }
    to.insert(to.end(), {0x61, 6});
    TraceCapture trace;
    tree.Send(5, -1, to);
    tree.Tick();
    EXPECT_TRUE(tree.serial.written.empty());
    EXPECT_NE(trace.Take().find("[nCC(-10)] enVQM_evtMsgRxFwd\r\n"), std::string::npos);
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    EXPECT_EQ(tree.nodes[5].responses[0], (Bytes{0x45, 0x81, 0xF6}));
}

// The device reports one byte less than asked, 17 of 18. That counts as a failed send, so the
// sender gets 'E' with 0xF8, which is -8, at once and does not wait for the far station.
TEST_F(SlotNode, FailedWriteGivesErrorAcknowledgement)
{
    tree.serial.writeShortBy = 1;
    TraceCapture trace;
    tree.Send(5, -1, {0x61, 2, 0x61, 1, 0x61, 6});
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].lastSendResult, -8);
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    EXPECT_EQ(tree.nodes[5].responses[0], (Bytes{0x45, 0x81, 0xF8}));
    EXPECT_NE(trace.Take().find("Error writing [18,17]\r\n"), std::string::npos);
}

TEST_F(SlotNode, ResponseOfAMessageFromAnotherSlotGoesToTheAddressInTo)
{
    // A message came in on the DSP slot and is answered by the far side of the serial slot:
    // the serial slot takes its address off To, not its own last source address.
    serial()->sourceAddressBytes[0] = 0x61;
    // Address 9 here and address 3 in the message are decoys: if either were used, the write would
    // not go to address 1.
    serial()->sourceAddressBytes[1] = 0x09;
    serial()->sourceAddress.length = 2;
    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    uint8_t to[] = {0x61, 0x01, 0x61, 0x05};
    uint8_t otherSource[] = {0x61, 0x03};
    uint8_t payload[] = {0x45, 0x61, 0x00};
    m->to = VQM_Block{4, to};
    m->slotAddress = VQM_Block{2, otherSource};
    m->payload = VQM_Block{3, payload};
    m->responseOperation = enVQM_oprMsgSend;
    EXPECT_EQ(Node_Call(&serial()->head, enVQM_evtMsgRxResponse, Message_Arg(m)), 0);
    ASSERT_EQ(tree.serial.written.size(), 1u);
    EXPECT_EQ(tree.serial.written[0].second, (Bytes{0x61, 0x01}));
    EXPECT_EQ(tree.serial.written[0].first[0], 'R');
}

// With an empty To the message is meant for slot node 2 itself, not for a station behind it. Its
// first payload byte 0x42 is the 66 in the trace.
TEST_F(SlotNode, PayloadOtherThanNodeListRequestIsUnsupported)
{
    TraceCapture trace;
    tree.Send(5, 2, {}, {0x42});
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].lastSendResult, -11);
    EXPECT_NE(trace.Take().find("VQM_Slot::UnsupportedOperation [66]\r\n"), std::string::npos);
}

// The tree gives the socket slot no device, so it stays BUSY and a send through it fails with
// -101; killing it must still succeed.
TEST_F(SlotNode, SlotWithoutDeviceIsNotReadyAndNeverPolled)
{
    EXPECT_TRUE(Node_HasFlags(&Slot_Socket()->head, VQM_FLAG_BUSY));
    tree.Send(5, -1, {0x61, 4, 0x61, 1, 0x61, 6});
    TraceCapture trace;
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].lastSendResult, -101);
    EXPECT_EQ(Node_Call(&Slot_Socket()->head, enVQM_evtKill), 0);
}

// Callers can walk the table upwards until null. Indexes past the end and negative ones give null
// too.
TEST_F(SlotNode, DeviceTableEndsAtFirstNull)
{
    EXPECT_EQ(SlotDeviceTable_At(0), &tree.serial.device);
    EXPECT_EQ(SlotDeviceTable_At(1), &HI08Dev_Device()->device);
    EXPECT_EQ(SlotDeviceTable_At(2), nullptr);
    EXPECT_EQ(SlotDeviceTable_At(10), nullptr);
    EXPECT_EQ(SlotDeviceTable_At(-1), nullptr);
}

}  // namespace
