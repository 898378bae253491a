/*
 * Tests the DSP slot device against an emulated mailbox that hands back what was sent to it, first
 * alone and then under a whole node tree. A frame passed to HI08Dev_Write waits for its DSP, one
 * poll puts it into the mailbox, a later poll fetches it, and HI08Dev_Read hands it out with that
 * DSP's address. The tree tests use this loop as if it led to a far machine: messages leave
 * through a DSP, reach servers in the same tree, and the answers return the same way.
 */
#include "RORiv/Slot/HI08Dev.h"
#include "RORiv/TestNodes.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

namespace {

class HI08 : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The device is one shared object, so what an earlier test left in it has to go before it
        // is opened again.
        HI08Dev_Reset();
        ASSERT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevOpen, 0, 0), 0);
    }
    static VQM_SlotDevice* dev() { return &HI08Dev_Device()->device; }
    static int Write(int dsp, const Bytes& frame)
    {
        // A DSP address is one integer field: the type byte 0x61 and then the DSP's index, so DSP
        // 3 is 0x61 0x03.
        uint8_t address[] = {0x61, static_cast<uint8_t>(dsp)};
        const VQM_Block block{2, address};
        return HI08Dev_Write(dev(), frame.data(), static_cast<int>(frame.size()), &block);
    }
    static std::pair<int, Bytes> Read(Bytes* source = nullptr)
    {
        uint8_t buffer[VQM_SLOT_FRAME_SIZE];
        uint8_t address[32];
        // The block goes in with the room there is, 32 bytes, and comes back with the address
        // length that was really used; a block must therefore be set up anew for each read.
        VQM_Block block{32, address};
        const int n = HI08Dev_Read(dev(), buffer, sizeof buffer, &block);
        if (source != nullptr) {
            *source = BlockBytes(block);
        }
        return {n, n > 0 ? Bytes(buffer, buffer + n) : Bytes{}};
    }
};

TEST_F(HI08, OpenSetsTheDeviceUp)
{
    EXPECT_EQ(dev()->head.type.load(), enVQM_typeHI08Device);
    EXPECT_EQ(dev()->head.flags.load(), VQM_FLAG_IDLE);
    EXPECT_STREQ(dev()->addressFormat, "a");
    EXPECT_EQ(dev()->maxFrame, 2048);
    EXPECT_EQ(dev()->port, 4u);
    EXPECT_EQ(dev()->kind, enVQM_slotHI08);
    EXPECT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevSetParam, 0, 0), -11);
    EXPECT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevClose, 0, 0), 0);
}

TEST_F(HI08, FrameWrittenToDsp3ComesBackTwoPollsLater)
{
    const Bytes frame{'Q', 1, 2, 3};
    EXPECT_EQ(Write(3, frame), 4);
    EXPECT_EQ(Read().first, 0);
    HI08Dev_Poll(dev());  // into the mailbox
    EXPECT_EQ(Read().first, 0);
    HI08Dev_Poll(dev());  // back from the mailbox
    Bytes source;
    auto [n, bytes] = Read(&source);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(bytes, frame);
    EXPECT_EQ(source, (Bytes{0x61, 3}));
    EXPECT_EQ(Read().first, 0);
}

TEST_F(HI08, ThirdFrameBeforeAPollOverflows)
{
    TraceCapture trace;
    EXPECT_EQ(Write(3, {'Q', 1}), 2);
    EXPECT_EQ(Write(3, {'Q', 2}), 2);
    // Two frames can wait for one DSP. The third is refused with 0 and a trace line, and the two
    // already waiting stay as they are.
    EXPECT_EQ(Write(3, {'Q', 3}), 0);
    EXPECT_NE(trace.Take().find("HI08 Tx overflow[3]\r\n"), std::string::npos);
    // A frame needs one poll out and one poll back, so two frames need four polls at most; six
    // leave some to spare. Both then wait on the read side in the order they were written.
    for (int i = 0; i < 6; ++i) {
        HI08Dev_Poll(dev());
    }
    EXPECT_EQ(Read().second, (Bytes{'Q', 1}));
    EXPECT_EQ(Read().second, (Bytes{'Q', 2}));
    EXPECT_EQ(Read().first, 0);
}

TEST_F(HI08, RefusedFrameDoesNotStallTheDsp)
{
    // The longest frame taken is 2047 bytes, one less than maxFrame. The refused one must leave
    // nothing behind, or the frame written next would not come back after two polls.
    EXPECT_EQ(Write(2, Bytes(2048, 'Q')), 0);
    EXPECT_EQ(Write(2, Bytes(2047, 'Q')), 2047);
    HI08Dev_Poll(dev());
    HI08Dev_Poll(dev());
    EXPECT_EQ(Read().first, 2047);
    // The rings keep going round.
    for (int round = 0; round < 5; ++round) {
        // Only two frames can wait at a time, so five rounds force the ring positions to wrap; the
        // round number in the frame shows up a stale entry.
        EXPECT_EQ(Write(2, {'Q', static_cast<uint8_t>(round)}), 2);
        HI08Dev_Poll(dev());
        HI08Dev_Poll(dev());
        EXPECT_EQ(Read().second, (Bytes{'Q', static_cast<uint8_t>(round)})) << round;
    }
}

TEST_F(HI08, TraceShowsTheBytesGoingOutAndComingBack)
{
    Node_SetFlags(&dev()->head, VQM_FLAG_TRACE);
    TraceCapture trace;
    Write(0, {'Q', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    HI08Dev_Poll(dev());
    // The exact match also proves that the write itself traces nothing: the line comes from the
    // poll that sends. Bytes are printed ten to a row, so the eleventh starts a second row.
    EXPECT_EQ(trace.Take(), "HI08 Tx[ 11]:\r\n\t0x51 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 \r\n\t0x0a \r\n");
    HI08Dev_Poll(dev());
    // The first number is the mailbox status, whose low digits carry the length: 0x0b is 11 bytes.
    EXPECT_EQ(trace.Take(),
              "HI08 Rx[0xa5000b, 11]:\r\n\t0x51 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 \r\n\t0x0a \r\n");
}

TEST_F(HI08, AddressOutsideTheDspsWritesNothing)
{
    EXPECT_EQ(Write(4, {'Q'}), 0);
    // The value is 1, a valid DSP index, but the field type is 0x81 instead of 0x61, so the type
    // has to be checked as well as the number.
    uint8_t signedField[] = {0x81, 0x01};
    const VQM_Block bad{2, signedField};
    const uint8_t frame[] = {'Q', 1};
    EXPECT_EQ(HI08Dev_Write(dev(), frame, 2, &bad), 0);
    // With no data behind the block, the length must be looked at before the first address byte is
    // read.
    const VQM_Block empty{0, nullptr};
    EXPECT_EQ(HI08Dev_Write(dev(), frame, 2, &empty), 0);
}

TEST_F(HI08, MeterRequestDelaysThatDspByOneTick)
{
    // The request is used up by the one tick it delays: DSP 1 skips the first poll, sends in the
    // second and receives in the third, while DSP 0 keeps its usual two polls.
    EXPECT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevMeterReq, 1, 0), 0);
    EXPECT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevMeterReq, 4, 0), 0);  // ignored
    Write(1, {'Q', 1});
    Write(0, {'Q', 0});
    HI08Dev_Poll(dev());  // DSP 0 sends, DSP 1 skips this tick
    HI08Dev_Poll(dev());  // DSP 0 receives, DSP 1 sends
    EXPECT_EQ(Read().second, (Bytes{'Q', 0}));
    EXPECT_EQ(Read().first, 0);
    HI08Dev_Poll(dev());
    EXPECT_EQ(Read().second, (Bytes{'Q', 1}));
}

TEST_F(HI08, LongFrameIsDroppedOnRead)
{
    // Writing straight into the mailbox leaves out the sending poll, so a single poll is enough to
    // receive the frame.
    HI08Emu_Write(HI08_DSP_IDS[1], Bytes(100, 'Q').data(), 100);
    HI08Dev_Poll(dev());
    uint8_t buffer[50];
    uint8_t address[32];
    VQM_Block block{32, address};
    // A frame of 100 bytes does not fit in 50 and is thrown away whole, not cut; the caller gets
    // 0, the same as when nothing was waiting.
    EXPECT_EQ(HI08Dev_Read(dev(), buffer, sizeof buffer, &block), 0);
    EXPECT_EQ(Read().first, 0);  // and it is gone
}

TEST_F(HI08, NodeListHoldsTheFourDsps)
{
    uint8_t list[VQM_SLOT_NODE_LIST_CAPACITY];
    EXPECT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevInfoReq, 0, 0), 0);
    ASSERT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list), sizeof list), 0);
    ASSERT_EQ(NodeList_GetCount(list), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        const VQM_NodeInfo* info = NodeList_GetEntry(list, i);
        // Serials and names count from 1 while addresses count from 0, so DSP1 has serial 1 and
        // address 0x61 0x00.
        EXPECT_EQ(info->serial, i + 1);
        EXPECT_EQ(std::string(info->name), "DSP" + std::to_string(i + 1));
        EXPECT_EQ(BlockBytes(info->address), (Bytes{0x61, static_cast<uint8_t>(i)}));
        EXPECT_EQ(info->productId, 0u);
    }
    EXPECT_EQ(HI08Dev_Operate(&dev()->head, enVQM_oprDevInfoGet, reinterpret_cast<uintptr_t>(list), 8), -4);
}

TEST(HI08Emu, MailboxStatusAndIds)
{
    HI08Emu_Reset();
    // The emulator is addressed by id, not by index: id 16 is index 2, and 5 belongs to no DSP and
    // gives -1.
    EXPECT_EQ(HI08Emu_Index(16), 2);
    EXPECT_EQ(HI08Emu_Index(5), -1);
    uint32_t status = 0;
    // Starts at 1 so that the 0 expected below must have been written by the call.
    int present = 1;
    HI08Emu_ReadStatus(8, &status, &present);
    EXPECT_EQ(present, 0);
    const uint8_t bytes[] = {1, 2, 3};
    EXPECT_EQ(HI08Emu_Write(8, bytes, 3), 3);
    HI08Emu_ReadStatus(8, &status, &present);
    EXPECT_EQ(present, 1);
    EXPECT_EQ(status, 0xA50003u);
    EXPECT_EQ(HI08Emu_Discard(8, 3), 3);
    HI08Emu_ReadStatus(8, &status, &present);
    EXPECT_EQ(present, 0);
    // A block that is too long is refused whole: 0 is returned instead of a shortened count.
    EXPECT_EQ(HI08Emu_Write(8, bytes, 4096), 0);
    EXPECT_EQ(HI08Emu_Ready(24), 1);
}

// The whole tree: messages travel out through the DSP slot and come back in-process.
class RemoteThroughDsp : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.Build();
        tree.Init();
        PathFind_Node()->state = 2;  // no discovery traffic
        // A server's rxResult picks its answer: 0 gives the acknowledgement 0x45 0x61 0x00, 2
        // sends responsePayload, 1 sends nothing, and a negative code goes back as 0x45 0x81 and
        // the code in one byte.
        tree.nodes[6].rxResult = 0;
        tree.nodes[7].rxResult = 2;
        tree.nodes[7].responsePayload = {0x81, 'A', 'c', 'k', 'P', 0};
    }
    TestTree tree;
};

TEST_F(RemoteThroughDsp, RemoteEndpointsReachTheServersAndAnswerBack)
{
    // Endpoints 10000 and 10001 lead through DSP 0, 10002 and 10003 through DSP 3; each pair
    // covers both servers.
    struct Case {
        int endpoint;
        int server;
        uint8_t dsp;
        Bytes response;
    } cases[] = {
        {10000, 6, 0, {0x45, 0x61, 0x00}},
        {10001, 7, 0, {0x81, 'A', 'c', 'k', 'P', 0}},
        {10002, 6, 3, {0x45, 0x61, 0x00}},
        {10003, 7, 3, {0x81, 'A', 'c', 'k', 'P', 0}},
    };
    for (const Case& c : cases) {
        TestNode& client = tree.nodes[5];
        TestNode& server = tree.nodes[c.server];
        // All cases run on one tree, so the records of the case before must be cleared for the
        // counts of one below to hold.
        client.responses.clear();
        client.responseFrom.clear();
        client.responseSlotAddress.clear();
        server.rxFrom.clear();
        tree.Send(5, c.endpoint);
        tree.Tick();  // sent: the forward gives no response yet
        EXPECT_EQ(client.lastSendResult, 1) << c.endpoint;
        EXPECT_TRUE(client.responses.empty());
        int ticks = 0;
        // The limit of 20 ticks turns a lost message into a failed check instead of an endless
        // loop.
        while (client.responses.empty() && ticks < 20) {
            tree.Tick();
            ++ticks;
        }
        ASSERT_EQ(client.responses.size(), 1u) << c.endpoint;
        // Far hop: the server saw the route back to the client: [int 5].
        ASSERT_EQ(server.rxFrom.size(), 1u);
        EXPECT_EQ(server.rxFrom[0], (Bytes{0x61, 5})) << c.endpoint;
        // Back home: From is the full route to the server, the slot address the DSP's.
        EXPECT_EQ(client.responses[0], c.response) << c.endpoint;
        // For endpoint 10003 this reads 3, 3, 7: the DSP slot in the tree, DSP 3 behind it, and
        // server 7.
        EXPECT_EQ(client.responseFrom[0], (Bytes{0x61, 3, 0x61, c.dsp, 0x61, static_cast<uint8_t>(c.server)}));
        EXPECT_EQ(client.responseSlotAddress[0], (Bytes{0x61, c.dsp}));
    }
}

TEST_F(RemoteThroughDsp, ErrorAcknowledgementTravelsBack)
{
    tree.nodes[6].rxResult = -8;
    tree.Send(5, 10000);
    tree.Ticks(8);
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    // -8 in one signed byte is 0xF8, since 256 - 8 = 248.
    EXPECT_EQ(tree.nodes[5].responses[0], (Bytes{0x45, 0x81, 0xF8}));
}

TEST_F(RemoteThroughDsp, NoResponseWhenTheServerAnswersOne)
{
    tree.nodes[6].rxResult = 1;
    tree.Send(5, 10000);
    // An answer is back within 8 ticks in the test above, so 10 ticks without one show that none
    // was sent.
    tree.Ticks(10);
    EXPECT_EQ(tree.nodes[6].rxPayloads.size(), 1u);
    EXPECT_TRUE(tree.nodes[5].responses.empty());
}

TEST_F(RemoteThroughDsp, TwoHopsThroughTheSameSlotKeepThePayloadAndTheRoute)
{
    // Out through DSP 0, relayed on arrival out through DSP 3, then to Server1.
    Bytes payload(600, 0x5A);
    payload[0] = 0x80;
    // Endpoint -1 goes with a route given by hand, here slot 3, DSP 0, slot 3, DSP 3, server 6.
    tree.Send(5, -1, {0x61, 3, 0x61, 0, 0x61, 3, 0x61, 3, 0x61, 6}, payload);
    tree.Ticks(20);
    ASSERT_EQ(tree.nodes[6].rxPayloads.size(), 1u);
    EXPECT_EQ(tree.nodes[6].rxPayloads[0], payload);
    // The route back names the first hop (slot 3, DSP 0) and client 5. The last hop through DSP 3
    // is not in it, just as a single hop shows the server only the client.
    EXPECT_EQ(tree.nodes[6].rxFrom[0], (Bytes{0x61, 3, 0x61, 0, 0x61, 5}));
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    EXPECT_EQ(tree.nodes[5].responses[0], (Bytes{0x45, 0x61, 0x00}));
    EXPECT_EQ(tree.nodes[5].responseFrom[0], (Bytes{0x61, 3, 0x61, 0, 0x61, 3, 0x61, 3, 0x61, 6}));
}

TEST_F(RemoteThroughDsp, TooLongFrameIsAWriteError)
{
    TraceCapture trace;
    // 1 type + 3 protocol + 4 To + 4 From + 3 + 2033 payload = 2048 bytes: one too many.
    tree.Send(5, 10000, {}, Bytes(2033, 0x80));
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].lastSendResult, -8);
    // The two numbers are the length asked for and what the device's write returned, 0 for a
    // refused frame.
    EXPECT_NE(trace.Take().find("Error writing [2048,0]\r\n"), std::string::npos);
    // The failure is known on this side, so the error acknowledgement is there after a single
    // tick, with no trip through the DSP.
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    EXPECT_EQ(tree.nodes[5].responses[0], (Bytes{0x45, 0x81, 0xF8}));
    // The DSP path still works.
    tree.Send(5, 10000);
    tree.Ticks(8);
    EXPECT_EQ(tree.nodes[5].responses.size(), 2u);
}

}  // namespace
