/*
 * Checks the order, flags and results of operation calls passed through a tree of nodes, using
 * real nodes and recorders. The fixture clears the shared journal and builds a fresh tree before a
 * test body runs, but leaves it uninitialised, so tests call Init themselves before they tick or
 * send. Recorders append to the journal as they are called, which turns call order into plain data
 * to compare. Tests outside the fixture set up their own nodes and clear the journal where they
 * use it.
 */
#include "RORiv/Node/Node.h"
#include "RORiv/TestNodes.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <utility>

namespace {

// Every operate call of the recorder nodes, in order: (endpoint, operation).
std::vector<std::pair<int, int>> journal;

// The head must stay the first member: Recorder_Operate receives a pointer to it and casts that to
// the whole recorder.
struct Recorder {
    VQM_Node head;
    int endpoint = 0;
    int result = 0;
    uint32_t flagsAtInit = VQM_FLAG_IDLE;
};

int Recorder_Operate(VQM_Node* node, int operation, uintptr_t, uintptr_t)
{
    auto* r = reinterpret_cast<Recorder*>(node);
    journal.emplace_back(r->endpoint, operation);
    // An initialised recorder takes its flags from flagsAtInit, IDLE by default, so that later
    // masked passes can select it.
    if (operation == enVQM_evtInit) {
        Node_StoreFlags(node, r->flagsAtInit);
    }
    return r->result;
}

class NodeTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        journal.clear();
        tree.Build();
    }
    TestTree tree;
};

TEST_F(NodeTree, InitSetsTypesAndFlagsInSiblingOrder)
{
    TraceCapture trace;
    tree.Init();
    EXPECT_EQ(Node_Creator()->type.load(), enVQM_typeCreator);
    EXPECT_EQ(Node_Root()->head.type.load(), enVQM_typeRoot);
    // Root carries TX besides IDLE, unlike PathFind and the slots, which have no part in a pass
    // selected by TX.
    EXPECT_EQ(Node_Root()->head.flags.load(), VQM_FLAG_IDLE | VQM_FLAG_TX);
    EXPECT_EQ(PathFind_Node()->head.type.load(), enVQM_typePathFind);
    EXPECT_EQ(PathFind_Node()->head.flags.load(), VQM_FLAG_IDLE);
    EXPECT_EQ(Slot_HI08()->head.type.load(), enVQM_typeSlot);
    EXPECT_EQ(Slot_HI08()->head.flags.load(), VQM_FLAG_IDLE);
    EXPECT_EQ(Slot_HI08()->head.lastResult.load(), 0);
    EXPECT_EQ(HI08Dev_Device()->device.head.type.load(), enVQM_typeHI08Device);
    // A slot without a device stays not ready, like one whose device failed to open.
    EXPECT_EQ(Slot_Socket()->head.flags.load(), VQM_FLAG_BUSY);
    EXPECT_EQ(Slot_Socket()->head.type.load(), enVQM_typeSlot);
    EXPECT_LT(Slot_Socket()->head.lastResult.load(), 0);
}

TEST_F(NodeTree, InitAndKillRunInSiblingOrder)
{
    // Replace the test nodes by recorders so that one journal shows the order.
    Node_ResetTree();
    PathFind_Reset();
    Slot_ResetAll();
    // The index equals the endpoint number for 1 to 10; element 11 serves as Root's child and
    // element 0 stays unattached.
    Recorder recorders[12];
    VQM_Node* creator = Node_Creator();
    Recorder* rootChild = &recorders[11];
    Node_ResetHead(&rootChild->head, &Recorder_Operate);
    rootChild->endpoint = 100;
    // Root is attached before the endpoints, so its child, journalled as 100, comes ahead of
    // endpoint 1. Attaching it later would change the expected order.
    Node_AttachChild(creator, &Node_Root()->head);
    Endpoint_Register(0, &Node_Root()->head);
    Node_AttachChild(&Node_Root()->head, &rootChild->head);
    for (int e = 1; e <= 10; ++e) {
        Node_ResetHead(&recorders[e].head, &Recorder_Operate);
        recorders[e].endpoint = e;
        Node_AttachChild(creator, &recorders[e].head);
        Endpoint_Register(e, &recorders[e].head);
    }
    Node_Call(creator, enVQM_evtInit);
    std::vector<std::pair<int, int>> expected{{100, enVQM_evtInit}};
    for (int e = 1; e <= 10; ++e) {
        expected.emplace_back(e, enVQM_evtInit);
    }
    EXPECT_EQ(journal, expected);

    journal.clear();
    recorders[4].result = -8;  // a failing child does not stop the broadcast
    EXPECT_EQ(Node_Call(creator, enVQM_evtKill), 1);
    for (auto& entry : expected) {
        entry.second = enVQM_evtKill;
    }
    EXPECT_EQ(journal, expected);
    // The failure is kept in the child's own head, where it can be read after the broadcast has
    // gone on to endpoints 5 to 10.
    EXPECT_EQ(recorders[4].head.lastResult.load(), -8);
}

TEST_F(NodeTree, SendPassComesBeforeEveryOtherIdleWork)
{
    tree.Init();
    // This has to follow Init, which would otherwise set the node's flags again.
    Node_ClearFlags(&tree.nodes[7].head, VQM_FLAG_IDLE);  // wants no idle ticks
    tree.Send(9, 6);
    tree.Tick();
    // Endpoint 9 sent (to 6) before any test node took its idle tick.
    auto& n1 = tree.nodes[1].events;
    auto& n9 = tree.nodes[9].events;
    ASSERT_FALSE(n9.empty());
    EXPECT_EQ(n9.front(), enVQM_evtInit);
    // The whole exchange fits in one tick: node 9 is asked to send, node 6 receives, and node 9
    // gets the response, all before either sees evtIdle.
    EXPECT_EQ(n9[1], enVQM_evtMsgTx);
    EXPECT_EQ(n9[2], enVQM_evtMsgRxResponse);
    EXPECT_EQ(n9[3], enVQM_evtIdle);
    EXPECT_EQ(tree.nodes[6].events[1], enVQM_evtMsgRx);  // before its own idle
    EXPECT_EQ(tree.nodes[6].events[2], enVQM_evtIdle);
    EXPECT_EQ(n1.back(), enVQM_evtIdle);
    EXPECT_EQ(std::count(tree.nodes[7].events.begin(), tree.nodes[7].events.end(), enVQM_evtIdle), 0);
}

TEST(NodeBroadcast, MaskTableAndResults)
{
    Recorder r[4];
    for (int i = 0; i < 4; ++i) {
        Node_ResetHead(&r[i].head, &Recorder_Operate);
        r[i].endpoint = i;
        if (i > 0) {
            // The siblings are linked by hand with no parent, so the two functions under test get
            // just the head of a list.
            r[i - 1].head.next = &r[i].head;
        }
    }
    r[0].head.flags = VQM_FLAG_IDLE;
    r[1].head.flags = 0;
    r[2].head.flags = VQM_FLAG_IDLE | VQM_FLAG_TX;
    r[3].head.flags = VQM_FLAG_IDLE;
    r[0].result = 0;
    r[2].result = -3;
    r[3].result = 4;
    journal.clear();
    // Nodes 0, 2 and 3 have the IDLE bit and are called; node 1 is passed over. The return value
    // is not the number of calls: three run, yet 2 comes back.
    EXPECT_EQ(Node_Broadcast(&r[0].head, enVQM_evtIdle, 0, 0, VQM_FLAG_IDLE, VQM_FLAG_IDLE), 2);
    EXPECT_EQ(journal, (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}, {3, 0}}));
    EXPECT_EQ(r[1].head.lastResult.load(), -1);  // skipped: bit 0 clear
    EXPECT_EQ(r[2].head.lastResult.load(), -3);
    EXPECT_EQ(r[3].head.lastResult.load(), 4);
    EXPECT_EQ(Node_Broadcast(nullptr, 0, 0, 0, 0, 0), 0);

    // Offer: the first answer other than 4 ends it and is stored.
    for (auto& x : r) {
        x.head.lastResult = -1;
        x.result = 4;
    }
    journal.clear();
    // A mask and value of 0 admit every node, so all four are asked. An answer of 4 means not
    // taken, and when nobody takes the offer the result is 0.
    EXPECT_EQ(Node_Offer(&r[0].head, enVQM_evtMsgRx, 0, 0, 0, 0), 0);
    EXPECT_EQ(journal.size(), 4u);
    for (auto& x : r) {
        EXPECT_EQ(x.head.lastResult.load(), -1) << "all answered 4: nothing stored";
    }
    r[2].result = 2;
    journal.clear();
    // Node 2 alone has the TX bit, so it is the one node asked, and its answer 2 becomes the
    // result.
    EXPECT_EQ(Node_Offer(&r[0].head, enVQM_evtMsgRx, 0, 0, VQM_FLAG_TX, VQM_FLAG_TX), 2);
    EXPECT_EQ(journal, (std::vector<std::pair<int, int>>{{2, enVQM_evtMsgRx}}));
    EXPECT_EQ(r[2].head.lastResult.load(), 2);
    EXPECT_EQ(Node_Offer(nullptr, 0, 0, 0, 0, 0), 0);
}

TEST_F(NodeTree, UnsupportedOperationsAnswerMinus11WithTheirClassName)
{
    tree.Init();
    TraceCapture trace;
    EXPECT_EQ(Node_Call(Node_Creator(), 77), -11);
    EXPECT_NE(trace.Take().find("[nRes(-11)] VQM_Creator::UnsupportedOperation [77]\r\n"), std::string::npos);
    EXPECT_EQ(Node_Call(&Node_Root()->head, 77), -11);
    EXPECT_NE(trace.Take().find("VQM_Root::UnsupportedOperation [77]\r\n"), std::string::npos);
    EXPECT_EQ(Node_Call(&PathFind_Node()->head, 77), -11);
    // PathFind reports under the name VQM_Model, so a search of the trace for its own name would
    // miss this line.
    EXPECT_NE(trace.Take().find("VQM_Model::UnsupportedOperation [77]\r\n"), std::string::npos);
    EXPECT_EQ(Node_Call(&Slot_HI08()->head, 77), -11);
    EXPECT_NE(trace.Take().find("VQM_Slot::UnsupportedOperation [77]\r\n"), std::string::npos);
    EXPECT_EQ(Slot_HI08()->head.lastResult.load(), -11);
}

TEST_F(NodeTree, RootTracesTheOperationItTakes)
{
    tree.Init();
    // Init leaves Root's flags at exactly IDLE and TX, so TRACE is added afterwards.
    Node_SetFlags(&Node_Root()->head, VQM_FLAG_TRACE);
    TraceCapture trace;
    tree.Tick();
    // One search text spans both lines, which also pins that evtMsgTx directly follows evtIdle.
    EXPECT_NE(trace.Take().find("VQM_Root:: evtIdle\r\nVQM_Root:: evtMsgTx\r\n"), std::string::npos);
}

TEST(RemoteEndpoints, AddressBytesOfTheFourRecords)
{
    Node_ResetTree();
    Node_BuildRemoteEndpoints();
    // An address is three integer items, each tag 0x61 and one value byte. Record 2, for example,
    // reads 3, 3, 6.
    const std::vector<Bytes> expected{{0x61, 3, 0x61, 0, 0x61, 6},
                                      {0x61, 3, 0x61, 0, 0x61, 7},
                                      {0x61, 3, 0x61, 3, 0x61, 6},
                                      {0x61, 3, 0x61, 3, 0x61, 7}};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(Node_RemoteEndpoint(i), nullptr);
        EXPECT_EQ(BlockBytes(Node_RemoteEndpoint(i)->block), expected[i]) << i;
        // The block points into the record's own bytes, so a memberwise copy would still refer to
        // the first record.
        EXPECT_EQ(Node_RemoteEndpoint(i)->block.data, Node_RemoteEndpoint(i)->bytes);
    }
    for (int i = 4; i < 20; ++i) {
        EXPECT_EQ(Node_RemoteEndpoint(i), nullptr);
    }
}

TEST_F(NodeTree, MessageToEndpointZeroReachesPathFindOnlyWhileReady)
{
    tree.Init();
    // A query (11) to endpoint 0 from a local node is answered by PathFind through Root.
    tree.Send(5, 0, {}, {11});
    tree.Tick();
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    EXPECT_EQ(tree.nodes[5].responses[0][0], 11);

    Node_SetFlags(&PathFind_Node()->head, VQM_FLAG_BUSY);
    tree.Send(5, 0, {}, {11});
    tree.Tick();
    // Responses accumulate over ticks, so the second one is at index 1.
    ASSERT_EQ(tree.nodes[5].responses.size(), 2u);
    // Nobody took it: Root answers 0, the acknowledgement.
    EXPECT_EQ(tree.nodes[5].responses[1], (Bytes{0x45, 0x61, 0x00}));
}

TEST(NodeFlags, ConcurrentSetAndClearLoseNoBit)
{
    VQM_Node node;
    // No operate function is needed, since this node is never called.
    Node_ResetHead(&node, nullptr);
    node.flags = 0;
    constexpr int kRounds = 200000;
    std::thread console([&] {
        for (int i = 0; i < kRounds; ++i) {
            // Both threads change different bits of one word. With a separate load and store, this
            // thread could read TX as set, and write it back after the other thread had cleared
            // it.
            Node_SetFlags(&node, VQM_FLAG_TRACE);
            Node_ClearFlags(&node, VQM_FLAG_TRACE);
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        Node_SetFlags(&node, VQM_FLAG_TX);
        Node_ClearFlags(&node, VQM_FLAG_TX);
        Node_SetFlags(&node, VQM_FLAG_IDLE);
    }
    console.join();
    // Each thread ends by clearing its own toggled bit, so after the join just IDLE may remain.
    EXPECT_EQ(node.flags.load(), VQM_FLAG_IDLE);
}

}  // namespace
