#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/TestNodes.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// A node information record whose address keeps pointing at its own bytes when copied.
struct PeerInfo : VQM_NodeInfo {
    PeerInfo() = default;
    PeerInfo(const PeerInfo& other) : VQM_NodeInfo(other) { address.data = addressBytes; }
    PeerInfo& operator=(const PeerInfo& other)
    {
        VQM_NodeInfo::operator=(other);
        address.data = addressBytes;
        return *this;
    }
};

PeerInfo Peer(uint32_t serial, uint8_t address, const char* name = "Peer")
{
    PeerInfo info{};
    info.addressBytes[0] = 0x61;
    info.addressBytes[1] = address;
    info.address = VQM_Block{2, info.addressBytes};
    info.serial = serial;
    std::snprintf(info.name, sizeof info.name, "%s", name);
    info.productId = 0x1234;
    return info;
}

// A node-list payload (command 10) of the given peers.
Bytes ListPayload(const std::vector<const VQM_NodeInfo*>& peers)
{
    Bytes p(VQM_NODE_LIST_COUNT_OFFSET + NodeList_Bytes(static_cast<uint32_t>(peers.size())), 0);
    p[0] = enVQM_nlList;
    NodeList_PutCount(p.data() + VQM_NODE_LIST_COUNT_OFFSET, static_cast<uint32_t>(peers.size()));
    for (size_t i = 0; i < peers.size(); ++i) {
        NodeList_PutEntry(p.data() + VQM_NODE_LIST_COUNT_OFFSET, static_cast<uint32_t>(i), peers[i]);
    }
    return p;
}

struct Entry {
    int slot;
    uint32_t serial;
    uint8_t address;
    bool operator==(const Entry&) const = default;
};

std::vector<Entry> List()
{
    std::vector<Entry> out;
    for (const VQM_RemoteNode* r = PathFind_ListHead(); r != nullptr; r = r->next) {
        EXPECT_EQ(r->info.address.data, r->info.addressBytes);
        out.push_back({r->slotEndpoint, r->info.serial, r->info.addressBytes[1]});
    }
    EXPECT_EQ(static_cast<int>(out.size()), PathFind_Count());
    return out;
}

class PathFindMerge : public ::testing::Test {
protected:
    void SetUp() override { PathFind_Reset(); }
    void TearDown() override { PathFind_Reset(); }
    int Merge(const std::vector<const VQM_NodeInfo*>& peers, int slot)
    {
        PathFind_MarkSlot(PathFind_Node(), slot);
        Bytes p = ListPayload(peers);
        return PathFind_MergeList(PathFind_Node(), p.data(), static_cast<int>(p.size()), slot);
    }
};

TEST_F(PathFindMerge, KeepsUpdatesAddsAndDropsPerSlot)
{
    PeerInfo a = Peer(100, 1), b = Peer(100, 2), c = Peer(200, 1);
    EXPECT_EQ(Merge({&a, &b}, 2), 0);  // same serial, two addresses: two records
    EXPECT_EQ(Merge({&c}, 4), 0);
    EXPECT_EQ(List(), (std::vector<Entry>{{2, 100, 1}, {2, 100, 2}, {4, 200, 1}}));

    std::snprintf(a.name, sizeof a.name, "Renamed");
    EXPECT_EQ(Merge({&a}, 2), 0);  // b dropped, a updated in place
    EXPECT_EQ(List(), (std::vector<Entry>{{2, 100, 1}, {4, 200, 1}}));
    EXPECT_STREQ(PathFind_ListHead()->info.name, "Renamed");

    // The peer moves from the serial slot to the UDP slot: two records until slot 2 reports.
    PeerInfo moved = Peer(100, 9);
    EXPECT_EQ(Merge({&c, &moved}, 4), 0);
    EXPECT_EQ(List(), (std::vector<Entry>{{2, 100, 1}, {4, 200, 1}, {4, 100, 9}}));
    EXPECT_EQ(Merge({}, 2), 0);  // empty list: only that slot's records go
    EXPECT_EQ(List(), (std::vector<Entry>{{4, 200, 1}, {4, 100, 9}}));
}

TEST_F(PathFindMerge, AllocationFailureStopsTheMergeAndDropsNothing)
{
    PeerInfo a = Peer(1, 1), b = Peer(2, 2), c = Peer(3, 3);
    EXPECT_EQ(Merge({&a}, 3), 0);
    PathFind_SetAllocLimitForTest(1);
    TraceCapture trace;
    EXPECT_EQ(Merge({&b, &c}, 3), -12);
    EXPECT_NE(trace.Take().find("[nCC(-12)] MallocErr\r\n"), std::string::npos);
    // a stays (stale), b was added, c was not.
    EXPECT_EQ(List(), (std::vector<Entry>{{3, 1, 1}, {3, 2, 2}}));
    EXPECT_EQ(PathFind_ListHead()->stale, 1);
}

TEST_F(PathFindMerge, CountIsBoundedByTheBytesPresent)
{
    PeerInfo a = Peer(1, 1);
    Bytes p = ListPayload({&a});
    NodeList_PutCount(p.data() + VQM_NODE_LIST_COUNT_OFFSET, 2);
    TraceCapture trace;
    EXPECT_EQ(PathFind_MergeList(PathFind_Node(), p.data(), static_cast<int>(p.size()), 2), -5);
    EXPECT_EQ(PathFind_MergeList(PathFind_Node(), p.data(), 7, 2), -5);
    EXPECT_EQ(PathFind_Count(), 0);
}

TEST(PathFindAddress, Equality)
{
    const uint8_t a[] = {1, 2}, b[] = {1, 3};
    EXPECT_EQ(PathFind_AddressEqual(2, a, 2, a), 1);
    EXPECT_EQ(PathFind_AddressEqual(2, a, 2, b), 0);
    EXPECT_EQ(PathFind_AddressEqual(1, a, 2, a), 0);
    EXPECT_EQ(PathFind_AddressEqual(0, nullptr, 0, nullptr), 1);
}

class PathFindTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.Build();
        peer = Peer(4711, 1, "Serial peer");
        tree.serial.peers = {&peer};
        tree.Init();
    }
    void TearDown() override { PathFind_Reset(); }
    TestTree tree;
    PeerInfo peer;
};

TEST_F(PathFindTree, RefreshCollectsTheListsOfEverySlot)
{
    Node_SetFlags(&PathFind_Node()->head, VQM_FLAG_TRACE);
    TraceCapture trace;
    tree.Tick();  // PathFind's idle tick starts the refresh
    EXPECT_EQ(PathFind_Node()->state.load(), 1);
    tree.Tick();  // the requests leave; the slots collect at their next idle tick
    tree.Tick();  // the lists come back to endpoint 0
    const std::string text = trace.Take();
    EXPECT_NE(text.find("VQM_PathFind::Req. NodeList from Slot[2]\r\n"
                        "VQM_PathFind::Req. NodeList from Slot[3]\r\n"),
              std::string::npos);
    EXPECT_NE(text.find("VQM_PathFind::NodeList from Slot[2]\r\n"), std::string::npos);
    EXPECT_NE(text.find("VQM_PathFind::NodeList from Slot[3]\r\n"), std::string::npos);
    // The slot without a device is not ready: it has nothing to list and is not asked, so no
    // refusal of a busy receiver is reported with every pass.
    EXPECT_EQ(text.find("NodeList from Slot[4]"), std::string::npos) << text;
    EXPECT_EQ(text.find("VQM_Messenger::ReceiverBusy"), std::string::npos) << text;
    EXPECT_EQ(List(), (std::vector<Entry>{{2, 4711, 1}, {3, 1, 0}, {3, 2, 1}, {3, 3, 2}, {3, 4, 3}}));
    EXPECT_STREQ(PathFind_ListHead()->info.name, "Serial peer");

    // No further refresh until asked; then the serial peer is gone.
    tree.serial.peers.clear();
    tree.Ticks(3);
    EXPECT_EQ(PathFind_Count(), 5);
    PathFind_RequestRefresh();
    tree.Ticks(3);
    EXPECT_EQ(List(), (std::vector<Entry>{{3, 1, 0}, {3, 2, 1}, {3, 3, 2}, {3, 4, 3}}));
}

TEST_F(PathFindTree, SlotKeepsAskingItsDeviceUntilTheListIsComplete)
{
    tree.serial.infoGetResult = -1;
    tree.Ticks(5);
    EXPECT_EQ(Slot_Serial()->nodeListState, 1);
    EXPECT_EQ(PathFind_Count(), 4);
    tree.serial.infoGetResult = 0;
    tree.Ticks(2);
    EXPECT_EQ(Slot_Serial()->nodeListState, 0);
    EXPECT_EQ(PathFind_Count(), 5);
}

TEST_F(PathFindTree, QueryAnswersCountAndHeadAndRefreshCommandsSetTheState)
{
    tree.Ticks(3);
    tree.Send(5, 0, {}, {enVQM_nlQuery});
    tree.Tick();
    ASSERT_EQ(tree.nodes[5].responses.size(), 1u);
    const Bytes& answer = tree.nodes[5].responses[0];
    ASSERT_EQ(answer.size(), 8u + sizeof(uintptr_t));
    EXPECT_EQ(answer[0], enVQM_nlQuery);
    EXPECT_EQ(NodeList_GetCount(answer.data() + 4), 5u);
    uintptr_t head = 0;
    std::memcpy(&head, answer.data() + 8, sizeof head);
    EXPECT_EQ(head, reinterpret_cast<uintptr_t>(PathFind_ListHead()));

    tree.Send(5, 0, {}, {enVQM_nlRefreshRemote});
    tree.Tick();
    EXPECT_EQ(PathFind_Node()->state.load(), 2);
    tree.Send(5, 0, {}, {enVQM_nlRefreshNear});
    tree.Tick();
    EXPECT_EQ(PathFind_Node()->state.load(), 1);
    tree.Send(5, 0, {}, {0x55});  // not PathFind's: Root answers 0
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].responses.back(), (Bytes{0x45, 0x61, 0x00}));
}

TEST_F(PathFindTree, NodeListFromANodeThatIsNoSlotIsRefused)
{
    tree.Ticks(3);
    PeerInfo fake = Peer(666, 6);
    TraceCapture trace;
    tree.Send(5, 0, {}, ListPayload({&fake}));
    tree.Tick();
    EXPECT_EQ(tree.nodes[5].lastSendResult, -5);
    EXPECT_EQ(PathFind_Count(), 5);
}

TEST_F(PathFindTree, NodeListMessagesFromAnotherStationAreRefused)
{
    tree.Ticks(3);
    // A frame arriving on the serial slot, as if a peer posed as a slot: every node-list
    // command is refused, and nothing is answered with a pointer.
    for (uint8_t command : {enVQM_nlList, enVQM_nlQuery, enVQM_nlRefreshNear, enVQM_nlRefreshRemote}) {
        tree.serial.written.clear();
        Bytes frame{'Q', 0x21, 1, 0, 0x29, 2, 0x61, 0, 0x31, 2, 0x61, 5, 0x41, 16, command};
        frame.resize(frame.size() + 15, 0);
        frame[frame.size() - 12] = 1;  // count 1 for command 10
        tree.serial.inbox.emplace_back(frame, Bytes{0x61, 1});
        TraceCapture trace;
        tree.Ticks(2);
        ASSERT_EQ(tree.serial.written.size(), 1u) << int(command);
        const Bytes& reply = tree.serial.written[0].first;
        EXPECT_EQ(Bytes(reply.end() - 3, reply.end()), (Bytes{0x45, 0x81, 0xFB})) << int(command);
    }
    EXPECT_EQ(PathFind_Count(), 5);
    EXPECT_EQ(PathFind_Node()->state.load(), 1);
}

TEST_F(PathFindTree, KillFreesTheListAndReadersCopyUnderTheLock)
{
    tree.Ticks(3);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        VQM_RemoteNode copy[8];
        while (!done.load()) {
            const int n = PathFind_CopyList(copy, 8);
            for (int i = 0; i < std::min(n, 8); ++i) {
                ASSERT_EQ(copy[i].info.address.data, copy[i].info.addressBytes);
            }
        }
    });
    for (int i = 0; i < 50; ++i) {
        PathFind_RequestRefresh();
        tree.Ticks(3);
    }
    done = true;
    reader.join();
    VQM_RemoteNode copy[8];
    EXPECT_EQ(PathFind_CopyList(copy, 8), 5);
    EXPECT_EQ(copy[0].next, nullptr);
    Node_Call(Node_Creator(), enVQM_evtKill);
    EXPECT_EQ(PathFind_Count(), 0);
    EXPECT_EQ(PathFind_ListHead(), nullptr);
}

}  // namespace
