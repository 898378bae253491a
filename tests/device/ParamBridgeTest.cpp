/*
 * Drives parameter ids through the bridge into the settings model and checks what leaves on the
 * other side: entries queued for the observers, channels announced to the UI and repaint requests.
 * Recording hooks append these to three shared vectors, which the fixture clears before each test
 * and which tests clear again between steps, so that an expectation covers one step only. Stored
 * values are mostly read back by model id and not through the bridge, so a wrong mapping cannot
 * cancel itself out. The last test covers the shell hooks alone and works without the fixture.
 */
#include "DeviceFixture.h"

#include "RORiv/Node/Node.h"

#include <string>
#include <vector>

namespace {

// One queued entry. A number leaves the text empty and a string leaves the value at 0; the
// defaulted comparison lets tests compare whole queues, including order and count.
struct Queued {
    int32_t channel;
    uint32_t modelId;
    int32_t value;
    std::string text;
    bool operator==(const Queued&) const = default;
};

std::vector<Queued> queued;
std::vector<int> notified;
std::vector<int> refreshes;
// Stands in for the Global node at endpoint 8, whose trace flag switches the notify lines.
VQM_Node globalStandIn;

int32_t RecordValue(int32_t channel, uint32_t modelId, int32_t value)
{
    queued.push_back({channel, modelId, value, {}});
    return 0;
}

int32_t RecordString(int32_t channel, uint32_t modelId, std::string_view text)
{
    queued.push_back({channel, modelId, 0, std::string(text)});
    return 0;
}

class ParamBridgeTest : public DeviceFixture {
protected:
    void SetUp() override
    {
        DeviceFixture::SetUp();
        queued.clear();
        notified.clear();
        refreshes.clear();
        // globalStandIn outlives the single test, and one test switches its trace flag on, so the
        // tree and the node are reset and registered afresh each time.
        Node_ResetTree();
        Node_ResetHead(&globalStandIn, nullptr);
        Endpoint_Register(8, &globalStandIn);
        ObserverQueue_SetHooks({&RecordValue, &RecordString});
        UiNotifyHooks ui;
        ui.route = [](int code) {
            notified.push_back(code);
            // Answering 1 lets a test tell the hook's result from the 0 that UiNotify returns when
            // no hook is set.
            return 1;
        };
        UiNotify_SetHooks(ui);
        ShellHooks view;
        view.refresh = [](void*, int now) { refreshes.push_back(now); };
        Shell_SetHooks(view);
    }
};

int32_t Model(int channel, uint32_t id)
{
    // An unlikely start value makes a failed read stand out in the comparison that follows.
    int32_t v = -9999;
    EXPECT_EQ(Glob_GetValue(channel, id, &v), 0);
    return v;
}

}  // namespace

TEST_F(ParamBridgeTest, MapTableCoversEveryBlockAndRefusesTheRest)
{
    // Blocks from 0x1100 to 0x12FF hold one id per channel, 64 to a block: 0x1145 is 0x1140 + 5,
    // so channel 5. From 0x2000 on, each channel has a run of ids, 6, 26, 36, 25 or 15 long by
    // block: 0x2008 is offset 8 = 1 * 6 + 2, so channel 1 and model id 0x502. System values use
    // channel 64.
    const struct {
        uint32_t id;
        int32_t channel;
        uint32_t modelId;
    } mapped[] = {
        {0x1000, 64, 0xC01},
        {0x1001, 64, 0xC02},
        {0x1100, 0, 0x200},
        {0x113F, 63, 0x200},
        {0x1145, 5, 0x100},
        {0x1181, 1, 0x300},
        {0x11C2, 2, 0x400},
        {0x1203, 3, 0xA00},
        {0x1244, 4, 0xE00},
        {0x1285, 5, 0xD00},
        {0x12C6, 6, 0xD01},
        {0x2000, 0, 0x500},
        {0x2008, 1, 0x502},
        {0x217F, 63, 0x505},
        {0x3000, 0, 0x600},
        {0x301A + 25, 1, 0x619},
        {0x3000 + 64 * 26 - 1, 63, 0x619},
        {0x4000, 0, 0x700},
        {0x4021, 0, 0x721},
        {0x4000 + 36 + 5, 1, 0x705},
        {0x4000 + 63 * 36 + 33, 63, 0x721},
        {0x5000, 0, 0x900},
        {0x5007, 0, 0x901},
        {0x5018, 0, 0x912},
        {0x5019, 1, 0x900},
        {0x5000 + 25 * 63 + 24, 63, 0x912},
        {0x6000, 0, 0x800},
        {0x600E, 0, 0x80E},
        {0x600F, 1, 0x800},
        {0x6000 + 64 * 15 - 1, 63, 0x80E},
        {0x9002, 64, 0xC03},
        {0x9011, 64, 0xC06},
        {0x9018, 64, 0xC0D},
        {0x9019, 64, 0xB09},
        {0x901B, 64, 0xC00},
        {0xA002, 64, 0xC1A},
        {0xA003, 64, 0xC1B},
        {0xA004, 64, 0xC1C},
        {0xA005, 64, 0xC22},
    };
    for (const auto& m : mapped) {
        SCOPED_TRACE(testing::Message() << std::hex << m.id);
        int32_t channel = -5;
        uint32_t modelId = 0;
        ASSERT_EQ(ParamBridge_Map(m.id, &channel, &modelId), 0);
        EXPECT_EQ(channel, m.channel);
        EXPECT_EQ(modelId, m.modelId);
    }
    // These are gaps and block ends. In the 0x4000 block only 34 of a channel's 36 ids are used,
    // so 0x4022 and 0x4023 are refused; in the 0x5000 block offsets 1 to 6 are. 0x2180 is 0x2000 +
    // 64 * 6, the first id after the last channel.
    const uint32_t unmapped[] = {
        0x1002,      0x103F, 0x1040, 0x10C0,     0x1300,      0x1340,           0x2180, 0x3680,  0x4022, 0x4023,
        0x4022 + 36, 0x4900, 0x5001, 0x5006,     0x5001 + 25, 0x5006 + 25 * 63, 0x5640, 0x63C0,  0x7000, 0x7008,
        0x8000,      0x9000, 0x9010, 0x9019 + 1, 0x901A,      0x901C,           0x9021, 0xA000,  0xA008, 0xA00A,
        0xA11E,      0xB000, 0xC006, 0xD000,     0xE000,      0xF000,           0x0000, 0x10000,
    };
    for (uint32_t id : unmapped) {
        SCOPED_TRACE(testing::Message() << std::hex << id);
        int32_t channel = -5;
        uint32_t modelId = 7;
        EXPECT_EQ(ParamBridge_Map(id, &channel, &modelId), -1);
        // A refusal leaves the caller's outputs as they were, so the start values must survive.
        EXPECT_EQ(channel, -5);
        int32_t v = 123;
        EXPECT_EQ(ParamBridge_Get(id, &v), -1);
        EXPECT_EQ(v, 123);
        EXPECT_EQ(ParamBridge_Set(id, 1), -1);
    }
    EXPECT_TRUE(queued.empty());
    // Gives the first model id of the section behind a block, or 0 when the block has none.
    EXPECT_EQ(ParamBridge_SectionOf(0x2000), 0x500u);
    EXPECT_EQ(ParamBridge_SectionOf(0x3000), 0x600u);
    EXPECT_EQ(ParamBridge_SectionOf(0x4000), 0x700u);
    EXPECT_EQ(ParamBridge_SectionOf(0x5000), 0x900u);
    EXPECT_EQ(ParamBridge_SectionOf(0x6000), 0x800u);
    EXPECT_EQ(ParamBridge_SectionOf(0x7000), 0u);
}

TEST_F(ParamBridgeTest, AnUnchangedValueIsNeitherWrittenQueuedNorNotified)
{
    // Channels 0 and 1 are linked so that a notice to the partner would appear if the unchanged
    // value caused one.
    ASSERT_EQ(Glob_SetValue(0, 0x300, 1), 0);  // even linked: nothing to tell
    notified.clear();
    int16_t counter = 0;
    {
        ModelLockGuard lock;
        counter = Model_Image().changeCounter;
    }
    // 0x2002 is channel 0, model id 0x502, which already holds 720 in a fresh model. The change
    // counter read before and after shows that nothing was written.
    EXPECT_EQ(ParamBridge_Set(0x2002, 720), 0);
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(notified.empty());
    EXPECT_TRUE(refreshes.empty());
    ModelLockGuard lock;
    EXPECT_EQ(Model_Image().changeCounter, counter);
}

TEST_F(ParamBridgeTest, ALinkedSetWritesBothQueuesOnceAndNotifiesThePartner)
{
    ASSERT_EQ(Glob_SetValue(0, 0x300, 1), 0);
    EXPECT_EQ(ParamBridge_Set(0x2008, 500), 0);
    EXPECT_EQ(Model(0, 0x502), 500);
    EXPECT_EQ(Model(1, 0x502), 500);
    // Id 0x2008 belongs to channel 1. Both partners hold the value in the model, but only the
    // channel that was addressed is queued, while the notice names the other one, 0.
    EXPECT_EQ(queued, (std::vector<Queued>{{1, 0x502, 500, {}}}));
    EXPECT_EQ(notified, std::vector<int>{0});
    EXPECT_EQ(refreshes, std::vector<int>{0});

    queued.clear();
    notified.clear();
    EXPECT_EQ(ParamBridge_Set(0x2002 + 6 * 2, 300), 0);  // channel 2, not linked
    EXPECT_EQ(queued, (std::vector<Queued>{{2, 0x502, 300, {}}}));
    EXPECT_TRUE(notified.empty());
}

TEST_F(ParamBridgeTest, SettingTheLinkNotifiesThePartner)
{
    EXPECT_EQ(ParamBridge_Set(0x1180 + 4, 1), 0);
    EXPECT_EQ(queued, (std::vector<Queued>{{4, 0x300, 1, {}}}));
    // Partners are an even channel and the odd one after it, so setting channel 4 announces 5 and
    // setting channel 5 announces 4.
    EXPECT_EQ(notified, std::vector<int>{5});
    notified.clear();
    EXPECT_EQ(ParamBridge_Set(0x1180 + 5, 0), 0);  // unlinking still tells the partner
    EXPECT_EQ(notified, std::vector<int>{4});
}

TEST_F(ParamBridgeTest, SystemValuesTravelOnlyAsTheActiveChannelWhileSyncIsOn)
{
    // With sync still off the value reaches the model but not the queue.
    EXPECT_EQ(ParamBridge_Set(0x1000, 5), 0);
    EXPECT_EQ(Model(64, 0xC01), 5);
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(ParamBridge_Set(0x1001, 1), 0);  // the sync switch itself is not sent
    EXPECT_TRUE(queued.empty());
    EXPECT_EQ(ParamBridge_Set(0x1000, 6), 0);
    EXPECT_EQ(queued, (std::vector<Queued>{{64, 0xC01, 6, {}}}));
    queued.clear();
    // Sync is on by now, yet these system values stay local: of those tried here, only the active
    // channel travels.
    EXPECT_EQ(ParamBridge_Set(0xA002, 4), 0);
    EXPECT_EQ(ParamBridge_Set(0x9011, 2), 0);
    EXPECT_EQ(Model(64, 0xC06), 2);
    EXPECT_TRUE(queued.empty());
    EXPECT_TRUE(notified.empty());
}

TEST_F(ParamBridgeTest, DeviceNumberIsNeverQueued)
{
    EXPECT_EQ(ParamBridge_Set(0x9019, 5), 0);
    EXPECT_EQ(Model(64, 0xB09), 5);
    EXPECT_EQ(ParamBridge_AddDelta(0x9019, 1), 0);  // the add path has no class exceptions
    EXPECT_EQ(Model(64, 0xB09), 6);
    // A delta is queued under the model id plus 0x1000, here 0xB09 + 0x1000, and carries the step
    // 1 instead of the resulting 6.
    EXPECT_EQ(queued, (std::vector<Queued>{{64, 0x1B09, 1, {}}}));
    queued.clear();
    EXPECT_EQ(ParamBridge_Set(0x9019, 7), 0);
    EXPECT_TRUE(queued.empty());
}

TEST_F(ParamBridgeTest, ClusterLetterIsShownFromZero)
{
    ASSERT_EQ(Glob_SetValue(64, 0xC00, 'C'), 0);
    int32_t v = -1;
    EXPECT_EQ(ParamBridge_Get(0x901B, &v), 0);
    // The model keeps the letter itself and the bridge counts from 'A': 'C' reads as 2, and 4 is
    // stored as 'E'.
    EXPECT_EQ(v, 2);
    EXPECT_EQ(ParamBridge_Set(0x901B, 4), 0);
    EXPECT_EQ(Model(64, 0xC00), 'E');
    EXPECT_EQ(ParamBridge_Set(0x901B, 9), 0);  // beyond "F" stays "F"
    EXPECT_EQ(Model(64, 0xC00), 'F');
    EXPECT_TRUE(queued.empty());
}

TEST_F(ParamBridgeTest, AddDeltaQueuesTheDeltaWithoutAChangeTest)
{
    ASSERT_EQ(Glob_SetValue(2, 0x300, 1), 0);
    // Offset 10 within the channel's run gives model id 0x70A, and the bands start at 0x705, hence
    // band 5.
    const uint32_t band = 0x4000 + 36 * 3 + 10;  // channel 3, graphic band 5
    EXPECT_EQ(ParamBridge_AddDelta(band, 3), 0);
    EXPECT_EQ(ParamBridge_AddDelta(band, 0), 0);
    EXPECT_EQ(Model(3, 0x70A), 3);
    EXPECT_EQ(Model(2, 0x70A), 3);
    // The zero step is queued and announced as well, because no comparison with the old value is
    // made here. The queue names only channel 3, although channel 2 moved with it.
    EXPECT_EQ(queued, (std::vector<Queued>{{3, 0x170A, 3, {}}, {3, 0x170A, 0, {}}}));
    EXPECT_EQ(notified, (std::vector<int>{2, 2}));
    EXPECT_EQ(ParamBridge_AddDelta(0x4022, 1), -1);
}

TEST_F(ParamBridgeTest, StringsQueueOnlyChangesAndNotifyNoPartner)
{
    ASSERT_EQ(Glob_SetValue(6, 0x300, 1), 0);
    EXPECT_EQ(ParamBridge_SetString(0x1200 + 6, "Vocal"), 0);
    EXPECT_EQ(ParamBridge_SetString(0x1200 + 6, "Vocal"), 0);
    EXPECT_EQ(queued, (std::vector<Queued>{{6, 0xA00, 0, "Vocal"}}));
    EXPECT_TRUE(notified.empty());
    char out[32] = {};
    // Channel 7 is the linked partner of 6 and reads back the same text, so the string was written
    // to both although no notice was sent.
    EXPECT_EQ(ParamBridge_GetString(0x1200 + 7, out, sizeof out), 0);
    EXPECT_STREQ(out, "Vocal");
    EXPECT_EQ(ParamBridge_SetString(0x1240 + 1, "a.pch"), 0);
    EXPECT_EQ(queued.back(), (Queued{1, 0xE00, 0, "a.pch"}));
    // 0x2002 is mapped but numeric, so the string call refuses it.
    EXPECT_EQ(ParamBridge_SetString(0x2002, "x"), -1);
    EXPECT_EQ(ParamBridge_GetString(0x7000, out, sizeof out), -1);
}

TEST_F(ParamBridgeTest, UiNotifyTracesRoutesAndAsksForARepaint)
{
    EXPECT_EQ(UiNotify(5), 1);
    EXPECT_EQ(trace.Take(), "");
    Node_SetFlags(&globalStandIn, VQM_FLAG_TRACE);
    EXPECT_EQ(UiNotify(64), 1);
    // The trace line counts channels from one, so code 64 prints as 65.
    EXPECT_EQ(trace.Take(), "UiNotify:: Ch[65]\n");
    EXPECT_EQ(notified, (std::vector<int>{5, 64}));
    EXPECT_EQ(refreshes, (std::vector<int>{0, 0}));

    UiNotify_SetHooks({});  // before the UI is built only the repaint is asked for
    EXPECT_EQ(UiNotify(3), 0);
    EXPECT_EQ(refreshes.size(), 3u);
}

TEST(ShellHooks, DoNothingBeforeTheViewAndForwardAfter)
{
    // Static, because the hooks are plain function pointers: a lambda converts to one only without
    // captures, and it can use static locals without capturing them.
    static std::vector<std::vector<int>> calls;
    calls.clear();
    Shell_SetHooks({});
    Shell_InvalidateRect(0, 0, 319, 239);
    Shell_RefreshView(1);
    EXPECT_TRUE(calls.empty());

    static int marker = 0;
    ShellHooks view;
    view.context = &marker;
    view.invalidate = [](void* context, int l, int t, int r, int b) {
        EXPECT_EQ(context, &marker);
        calls.push_back({l, t, r, b});
    };
    view.refresh = [](void*, int now) { calls.push_back({now}); };
    Shell_SetHooks(view);
    Shell_InvalidateRect(0, 0, 319, 239);
    Shell_InvalidateRect(10, 20, 10, 20);
    Shell_RefreshView(1);
    Shell_RefreshView(0);
    // Callers give the last pixel inside the rectangle, and the hook gets the first one outside:
    // 319 becomes 320, and a single point at 10, 20 becomes a rectangle one pixel wide and high.
    EXPECT_EQ(calls, (std::vector<std::vector<int>>{{0, 0, 320, 240}, {10, 20, 11, 21}, {1}, {0}}));
    Shell_SetHooks({});
    Shell_RefreshView(1);
    EXPECT_EQ(calls.size(), 4u);
}
