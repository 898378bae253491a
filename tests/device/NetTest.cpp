// The Network node: accepting discovered nodes as observers, misses, the device table from
// units of this cluster (serial match, name takeover, unseen passes), service texts, and the
// cluster-changed skip.
#include "GlobFixture.h"

#include <map>

namespace {

std::map<uint32_t, std::string> g_texts;
// Serves as the serviceTextOf hook: 0 means no text for this serial. At most 64 bytes are copied,
// terminator included when it fits; a text of 64 or more characters arrives without one, so the
// reader must add it.
int TextOf(uint32_t serialNumber, char* out64)
{
    auto it = g_texts.find(serialNumber);
    if (it == g_texts.end()) {
        return 0;
    }
    std::memcpy(out64, it->second.c_str(), std::min<size_t>(it->second.size() + 1, 64));
    return 1;
}

// Drives the node by hand: Discover replaces the peers, Pass moves the test clock past a period
// and ticks, and ObserverOf or the model shows the outcome. Tests can therefore count misses in
// passes.
class Net : public GlobFixture {
protected:
    void SetUp() override
    {
        GlobFixture::SetUp();
        g_texts.clear();
        GlobHooks hooks;
        hooks.serviceTextOf = &TextOf;
        Glob_SetHooks(hooks);
        // Starts the period at the present test time; otherwise the first tick could already be
        // due.
        Net_Node()->lastTick.store(g_globNow.load());
    }
    // Replaces PathFind's list with these peers, each with its slot.
    void Discover(const std::vector<VQM_RemoteNode>& given)
    {
        // Copies point their address at their own bytes.
        std::vector<VQM_RemoteNode> peers = given;
        for (VQM_RemoteNode& p : peers) {
            p.info.address.data = p.info.addressBytes;
        }
        // Forgets the peers of an earlier call, so Discover({}) leaves none.
        PathFind_Reset();
        for (int slot : {GLOB_SLOT_SERIAL, GLOB_SLOT_UDP}) {
            std::vector<const VQM_NodeInfo*> infos;
            for (const auto& p : peers) {
                if (p.slotEndpoint == slot) {
                    infos.push_back(&p.info);
                }
            }
            // The message is a list header up to the count offset, then the count, then the
            // entries. A slot without peers still sends a list with count 0.
            Bytes list(VQM_NODE_LIST_COUNT_OFFSET + NodeList_Bytes(static_cast<uint32_t>(infos.size())), 0);
            list[0] = enVQM_nlList;
            NodeList_PutCount(list.data() + VQM_NODE_LIST_COUNT_OFFSET, static_cast<uint32_t>(infos.size()));
            for (size_t i = 0; i < infos.size(); ++i) {
                NodeList_PutEntry(list.data() + VQM_NODE_LIST_COUNT_OFFSET, static_cast<uint32_t>(i), infos[i]);
            }
            PathFind_MarkSlot(PathFind_Node(), slot);
            PathFind_MergeList(PathFind_Node(), list.data(), static_cast<int>(list.size()), slot);
        }
    }
    void Pass()
    {
        g_globNow += NET_PERIOD_MS + 1;
        Net_Tick(Net_Node());
    }
    int ObserverOf(uint32_t serialNumber)
    {
        for (int i = 0; i < GLOB_OBSERVERS; ++i) {
            if (Glob_Observer(i)->state != OBSERVER_FREE && Glob_Observer(i)->info.serial == serialNumber) {
                return i;
            }
        }
        return -1;
    }
};

TEST_F(Net, AcceptRules)
{
    // The low byte decides between 0x01010F41 and 0x01010F42, where just 0x41 is accepted; with
    // 0x0102 in the upper half, both 0x41 and 0x42 pass.
    struct Case {
        uint32_t productId;
        int accepted;
    } cases[] = {
        {0x01020042, 1},                   // a remote of another cluster
        {0x01020041, 1}, {0x01010F41, 1},  // a unit of this cluster
        {0x01010F42, 0},                   // a unit of another cluster
        {0x01030041, 1}, {0x02010F41, 0},  // another product family
        {0x00000000, 0},
    };
    for (const Case& c : cases) {
        VQM_NodeInfo info{};
        info.productId = c.productId;
        EXPECT_EQ(Net_AcceptNode(&info), c.accepted) << std::hex << c.productId;
    }
}

// A peer missing from discovery keeps its observer, and the value queued for it, through four
// passes; the fifth frees the entry and empties the buffer.
TEST_F(Net, ObserversAreBoundKeptForFourMissesAndClearedAtTheFifth)
{
    Discover({Remote(500, GLOB_SLOT_UDP, kUdpPeer, kRemoteId, "remote"),
              Remote(501, GLOB_SLOT_SERIAL, kSerialPeer, 0x01050041, "other"),
              Remote(502, GLOB_SLOT_UDP, Bytes{0x61, 0x07}, 0x01010F42, "foreign")});
    Pass();
    const int r = ObserverOf(500);
    const int o = ObserverOf(501);
    ASSERT_GE(r, 0);
    ASSERT_GE(o, 0);
    EXPECT_EQ(ObserverOf(502), -1);
    EXPECT_EQ(Glob_Observer(r)->channelFilter, 64);
    EXPECT_EQ(Glob_Observer(r)->targetEndpoint, 8);
    // The address must point into the observer's own copy, since the discovery entry it came from
    // is replaced by the next Discover.
    EXPECT_EQ(Glob_Observer(r)->info.address.data, Glob_Observer(r)->info.addressBytes);
    EXPECT_EQ(Glob_Observer(o)->updatesEnabled, 0u);  // kind 5 takes no updates
    EXPECT_EQ(Net_Node()->acceptedCount.load(), 2);

    Glob_QueueToObservers(0, 0x200, 1);
    Discover({});
    for (int i = 0; i < 4; ++i) {
        Pass();
        EXPECT_EQ(ObserverOf(500), r) << "pass " << i;
    }
    EXPECT_EQ(Glob_Observer(r)->buffers[0].count, 1u);
    Pass();
    EXPECT_EQ(ObserverOf(500), -1);
    EXPECT_EQ(Glob_Observer(r)->buffers[0].count, 0u);
    EXPECT_EQ(Glob_AcceptedObservers(), 0);
}

TEST_F(Net, AcceptedCountSetsTheInterval)
{
    std::vector<VQM_RemoteNode> peers;
    for (uint32_t i = 0; i < 7; ++i) {
        peers.push_back(Remote(600 + i, GLOB_SLOT_UDP, Bytes{0x61, static_cast<uint8_t>(i + 1)}, kRemoteId));
    }
    Discover(peers);
    Pass();
    EXPECT_EQ(Glob_UpdateInterval(), 140u);
}

TEST_F(Net, UnitsOfThisClusterFillTheDeviceTable)
{
    // After the > come eight map values, 8 to 15, then the device number 4, then AD and DA gains
    // in turn: 1, 3, 5, 7 are meant for AD and 2, 4, 6, 8 for DA.
    g_texts[700] = ">8_9_10_11_12_13_14_15_4_1_2_3_4_5_6_7_8_";
    Discover({Remote(700, GLOB_SLOT_UDP, kUdpPeer, 0x01010341, "U1"),
              Remote(701, GLOB_SLOT_SERIAL, kSerialPeer, 0x01010341, "serial"),
              Remote(702, GLOB_SLOT_UDP, Bytes{0x61, 0x09}, 0x01010342, "other")});
    Pass();
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    // This device and U1; the unit on the serial slot and the one of another cluster get no entry.
    ASSERT_EQ(image.deviceCount, 2);
    const ClusterDeviceEntry& d = image.devices[1];
    EXPECT_EQ(d.present, CLUSTER_PRESENT);
    EXPECT_EQ(d.node.serial, 700u);
    EXPECT_EQ(d.inputMask, 0x03);
    EXPECT_EQ(d.inputMap[0], 8);
    EXPECT_EQ(d.inputMap[7], 15);
    EXPECT_EQ(d.deviceNumber, 4);
    EXPECT_EQ(d.adGain, (std::array<int16_t, 4>{1, 3, 5, 7}));
    EXPECT_EQ(d.daGain[0], 2);
    EXPECT_EQ(d.daGain[2], 6);
    EXPECT_EQ(d.daGain[3], 6) << "8 is outside the DA gains: the old value stays";
    // Mask 0x03 covers the first two inputs, which map to channels 8 and 9. Channel 10 is in the
    // map as well but has no mask bit, so it is not present.
    EXPECT_EQ(image.channels[8].present, 1);
    EXPECT_EQ(image.channels[10].present, 0);
}

TEST_F(Net, UnseenUnitsTurnAbsentAndANewSerialTakesOverByName)
{
    Discover({Remote(700, GLOB_SLOT_UDP, kUdpPeer, 0x01010341, "U1"),
              Remote(701, GLOB_SLOT_UDP, Bytes{0x61, 0x02}, 0x01010341, "U2")});
    Pass();
    Discover({Remote(701, GLOB_SLOT_UDP, Bytes{0x61, 0x02}, 0x01010341, "U2")});
    for (int i = 0; i < 4; ++i) {
        Pass();
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().devices[1].present, CLUSTER_UNCONFIRMED);
    }
    Pass();
    {
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().devices[1].present, CLUSTER_ABSENT);
    }
    // U1 comes back with a new serial number: it takes over its old entry by name.
    Discover({Remote(799, GLOB_SLOT_UDP, kUdpPeer, 0x01010341, "U1"),
              Remote(701, GLOB_SLOT_UDP, Bytes{0x61, 0x02}, 0x01010341, "U2")});
    Pass();
    ModelLockGuard lock;
    // This device, U1 and U2: the new serial took over an entry, where a separate one would make
    // the count 4.
    EXPECT_EQ(Model_Image().deviceCount, 3);
    EXPECT_EQ(Model_Image().devices[1].node.serial, 799u);
    EXPECT_EQ(Model_Image().devices[1].present, CLUSTER_PRESENT);
}

TEST_F(Net, HostileServiceTextsLeaveOldValues)
{
    // Nothing is read without the leading >. After it, a bad field keeps the old value but still
    // takes its place: -1 leaves map slot 0 as it was, and the 8 in that text is still the device
    // number. The map accepts 127 though not 99, and the device number accepts 63 though not 70. A
    // number with no underscore after it, as in >5, is not taken.
    struct Case {
        const char* text;
        int map0;
        int deviceNumber;
        int ad0;
    } cases[] = {
        {"", 0, 1, 3},
        {"0_1_2_", 0, 1, 3},
        {">", 0, 1, 3},
        {">99_1_2_3_4_5_6_7_70_12_", 0, 1, 3},
        {">127_1_2_3_4_5_6_7_63_9_", 127, 63, 9},
        {">-1_x_2_3_4_5_6_7_8_", 0, 8, 3},
        {">5_1_2_3_4_5_6_7_99999999999999999999_", 5, 1, 3},
        {">5", 0, 1, 3},
        {">3_1_2_3_4_5_6_7_2_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_4_6_", 3, 2, 4},
    };
    for (const Case& c : cases) {
        ClusterDeviceEntry entry{};
        entry.deviceNumber = 1;
        entry.adGain.fill(3);
        Net_ParseServiceText(c.text, entry);
        EXPECT_EQ(entry.inputMap[0], c.map0) << c.text;
        EXPECT_EQ(entry.deviceNumber, c.deviceNumber) << c.text;
        EXPECT_EQ(entry.adGain[0], c.ad0) << c.text;
    }
    // A text longer than 63 characters from discovery is cut and terminated.
    g_texts[700] = std::string(">") + std::string(200, '1');
    Discover({Remote(700, GLOB_SLOT_UDP, kUdpPeer, 0x01010341, "U1")});
    Pass();
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().devices[1].present, CLUSTER_PRESENT);
}

// The first tick after the mark restarts the period. The next pass refreshes observers but not the
// device table and clears the mark, and the pass after that adds the unit.
TEST_F(Net, ClusterChangeSkipsOneDeviceRefresh)
{
    Discover({Remote(700, GLOB_SLOT_UDP, kUdpPeer, 0x01010341, "U1")});
    Glob_MarkClusterChanged();
    Net_Tick(Net_Node());  // the period starts again from the change
    const uint32_t restarted = Net_Node()->lastTick.load();
    EXPECT_EQ(restarted, g_globNow.load());
    Pass();
    EXPECT_GE(ObserverOf(700), 0) << "observers are refreshed";
    {
        ModelLockGuard lock;
        EXPECT_EQ(Model_Image().deviceCount, 1) << "the device table is not";
    }
    EXPECT_FALSE(Glob_ClusterChanged());
    Pass();
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().deviceCount, 2);
}

TEST_F(Net, TickWaitsAWholePeriodAndAsksForANewDiscoveryPass)
{
    Net_Node()->enabled.store(1);
    Discover({Remote(500, GLOB_SLOT_UDP, kUdpPeer, kRemoteId)});
    Advance(NET_PERIOD_MS - 100);
    EXPECT_EQ(ObserverOf(500), -1);
    Advance(200);
    EXPECT_GE(ObserverOf(500), 0);
    // Leaves discovery in state 1 without its idle flag; the pass must bring back both, state 0
    // and the flag.
    PathFind_Node()->state.store(1);
    Node_ClearFlags(&PathFind_Node()->head, VQM_FLAG_IDLE);
    Pass();
    EXPECT_EQ(PathFind_Node()->state.load(), 0);
    EXPECT_TRUE(Node_HasFlags(&PathFind_Node()->head, VQM_FLAG_IDLE));
}

}  // namespace
