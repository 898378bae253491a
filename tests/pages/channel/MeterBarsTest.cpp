// Meter bars: the overload hold of the status bar, the fall of the small level bars, the places
// of the bars linked and unlinked, the large bars' scale, the gain-reduction bars and the
// dynamic-EQ group's relayout, and which hub rows meter data reaches.
#include "pages/PagesFixture.h"

#include "pages/channel/ChannelBar.h"
#include "panel/root/StatusItems.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace {

using pagestest::PagesTest;

// Feeds nine-byte meter frames to the bars of a channel page and checks the values, rectangles and
// hub subscriptions that result. A frame goes through MeterUi_ApplyMeterData to the rows of
// MeterNotifyHub, whose ids are 0xD000 + 16 * channel + byte index, and from there to the
// listening bars. The bar tests build the two panels, activate them and only then send data or
// notifications. The small bars are in the global ChannelBarShared, the large ones in the page's
// own meter panel, so both sets can be checked after one frame.
struct Page {
    PageRecord page;
    ChannelBar bar;
    ChannelMeterPanel meters;
};

class MeterBarsTest : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        PageRecord_InitStatic(&page.page, &PageBase_Proc, nullptr, 1);
        // Channels 0, 1, 4 and 5 are two complete pairs. Pair 6 and 7 is left out, because a later
        // test needs an absent channel to move to.
        SetPresent(0, 1);
        SetPresent(1, 1);
        SetPresent(4, 1);
        SetPresent(5, 1);
    }
    // Kept apart from SetUp so that a test can set parameters first, as the dynamic-EQ test does
    // with its type, and apart from Activate so that the current channel can be changed in
    // between.
    void Build()
    {
        ChannelBar_Create(&page.bar, nullptr, nullptr, &page.page.head);
        ChannelMeterPanel_Create(&page.meters, nullptr, nullptr, &page.page.head);
    }
    // Both panels get the parameter hub as the last argument. The link test later sends its
    // notification through that same hub and expects both panels to lay out their bars again.
    void Activate()
    {
        Ui_Send(&page.bar.panel.head, UiMsg_Activate, 0, 0, Ui_Word(&ParamNotifyHub.head));
        Ui_Send(&page.meters.panel.head, UiMsg_Activate, 0, 0, Ui_Word(&ParamNotifyHub.head));
    }
    // Byte 0 is the input level, byte 1 the output level and byte 2 the overload flag; the other
    // six stay 0. Levels are signed values stored in unsigned bytes, so -33 travels as 223 and
    // must come out as -33 again. The array is returned by value, so a pointer from a temporary is
    // good only until the end of the calling statement.
    static std::array<uint8_t, 9> Bytes(int8_t in, int8_t out, uint8_t overload = 0)
    {
        return {static_cast<uint8_t>(in), static_cast<uint8_t>(out), overload, 0, 0, 0, 0, 0, 0};
    }
    static StatusItem* Overload() { return reinterpret_cast<StatusItem*>(UiBuild_StatusOverloadItem()); }
    static UiRect RectOf(const MeterBar& m) { return Frame_Rect(m.bar.frame); }
    Page page;
};

bool Same(UiRect a, UiRect b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

TEST_F(MeterBarsTest, OverloadHoldsForTwentyUpdatesAndRepaintsOnlyAtItsEdges)
{
    Build();
    Activate();
    StatusItem* item = Overload();
    ASSERT_NE(item, nullptr);
    const auto over = Bytes(-10, -10, 1);
    const auto clean = Bytes(-10, -10, 0);
    MeterUi_ApplyMeterData(0, over.data());
    EXPECT_EQ(item->model.value, kOverloadHold);
    for (int i = 1; i < 5; ++i) {
        MeterUi_ApplyMeterData(0, clean.data());
        EXPECT_EQ(item->model.value, kOverloadHold - i);
    }
    // A second overload while held sets the counter back to 20.
    MeterUi_ApplyMeterData(0, over.data());
    EXPECT_EQ(item->model.value, kOverloadHold);
    // Counts from the renewed hold: exactly kOverloadHold clean frames bring it to 0, and the one
    // after that must not take it below 0.
    for (int i = 0; i < kOverloadHold; ++i) {
        MeterUi_ApplyMeterData(0, clean.data());
    }
    EXPECT_EQ(item->model.value, 0);
    MeterUi_ApplyMeterData(0, clean.data());
    EXPECT_EQ(item->model.value, 0);
    // Another channel's overload does not touch the hold.
    MeterUi_ApplyMeterData(1, over.data());
    EXPECT_EQ(item->model.value, 0);
}

TEST_F(MeterBarsTest, SmallLevelBarJumpsUpAndFallsFourPerUpdate)
{
    Build();
    Activate();
    const MeterBar& input = ChannelBarShared.levels[0];
    EXPECT_EQ(input.bar.value, -60);
    MeterUi_ApplyMeterData(0, Bytes(0, 0).data());
    EXPECT_EQ(input.bar.value, 0);
    // The target is -60 throughout, but each update moves the bar only 4 down from 0. A direct
    // jump or a different step fails at the first value.
    const int expected[] = {-4, -8, -12, -16};
    for (int v : expected) {
        MeterUi_ApplyMeterData(0, Bytes(-60, -60).data());
        EXPECT_EQ(input.bar.value, v);
    }
    // The large bars fall by 3.
    const MeterBar& large = page.meters.levels[0];
    // The same four frames moved this bar too: 0 - 4 * 3 = -12.
    EXPECT_EQ(large.bar.value, -12);
}

TEST_F(MeterBarsTest, BarsTakeTheirPlacesUnlinkedAndLinked)
{
    Build();
    // Set before activation, so the bars must pick up pair 4 and 5 from the current channel when
    // they are activated. Even index 0 holds channel 4 and odd index 1 holds channel 5.
    SetCurrentQuiet(5);
    Activate();
    const ChannelBarChildren& s = ChannelBarShared;
    // Unlinked, odd current: only channel 5's bars are shown, at the unlinked places.
    EXPECT_EQ(s.levels[0].channel, 4);
    EXPECT_EQ(s.levels[1].channel, 5);
    EXPECT_NE(s.levels[0].bar.frame.hidden, 0);
    EXPECT_EQ(s.levels[1].bar.frame.hidden, 0);
    EXPECT_TRUE(Same(RectOf(s.levels[1]), UiRect{296, 201, 7, 28}));
    EXPECT_TRUE(Same(RectOf(s.levels[3]), UiRect{306, 201, 7, 28}));
    EXPECT_TRUE(Same(RectOf(s.reductions[1]), UiRect{306, 197, 7, 3}));
    EXPECT_TRUE(Same(RectOf(page.meters.levels[1]), UiRect{74, 122, 8, 56}));
    EXPECT_TRUE(Same(RectOf(page.meters.reductions[1]), UiRect{107, 114, 8, 5}));

    SetLink(4, 1);
    // The bars lay themselves out again on this notification. Its id is that of the pair's even
    // channel, though the current channel is 5.
    Ui_Send(&ParamNotifyHub.head, UiMsg_Notify, kIdPairLink + 4, kUiNotifyChange, Ui_Word(&PairLink.elements[4]));
    for (int side = 0; side < 2; ++side) {
        EXPECT_EQ(s.levels[side].bar.frame.hidden, 0);
        // Each linked small bar is 3 wide with a step of 4, so the two sides cover 296..298 and
        // 300..302, the same 7 pixels as the single unlinked bar.
        EXPECT_TRUE(Same(RectOf(s.levels[side]), UiRect{296 + 4 * side, 201, 3, 28}));
        EXPECT_TRUE(Same(RectOf(s.levels[2 + side]), UiRect{306 + 4 * side, 201, 3, 28}));
        EXPECT_TRUE(Same(RectOf(s.reductions[side]), UiRect{306 + 4 * side, 197, 3, 3}));
        EXPECT_TRUE(Same(RectOf(page.meters.levels[side]), UiRect{70 + 8 * side, 122, 7, 56}));
        EXPECT_TRUE(Same(RectOf(page.meters.levels[2 + side]), UiRect{103 + 8 * side, 122, 7, 56}));
        EXPECT_TRUE(Same(RectOf(page.meters.reductions[side]), UiRect{103 + 8 * side, 114, 7, 5}));
    }
}

TEST_F(MeterBarsTest, BarsFollowTheCurrentPairAndTheirFillFollowsPresence)
{
    Build();
    Activate();
    const ChannelBarChildren& s = ChannelBarShared;
    EXPECT_EQ(s.levels[0].style.colourA, kMeterFillPresent);
    Ui_Send(&CurrentChannel.head, UiMsg_Set, UiProp_Value, 6, 0);  // 6 is absent
    EXPECT_EQ(s.levels[0].channel, 6);
    EXPECT_EQ(s.levels[1].channel, 7);
    EXPECT_EQ(s.levels[0].style.colourA, kMeterFillAbsent);
    // Indexes 2 and 3 of the levels are the output bars, value index 1, so channel 6 gives 0xD061.
    // The reduction bars use value index 3, so channel 7 gives 0xD073.
    EXPECT_EQ(MeterBar_MeterId(&s.levels[2]), 0xD001 + 16 * 6);
    EXPECT_EQ(MeterBar_MeterId(&s.reductions[1]), 0xD003 + 16 * 7);
    // The hub rows moved with them: data for channel 6 reaches the input bar, channel 0 nothing.
    MeterUi_ApplyMeterData(0, Bytes(0, 0).data());
    EXPECT_EQ(s.levels[0].bar.value, -60);
    SetPresent(6, 1);
    MeterUi_ApplyMeterData(6, Bytes(-20, 0).data());
    EXPECT_EQ(s.levels[0].bar.value, -20);
    // Guards the back() call below, which must not be made on an empty container.
    ASSERT_FALSE(pagestest::Selections().empty());
    EXPECT_EQ(pagestest::Selections().back(), std::make_pair(6, 2));
}

TEST_F(MeterBarsTest, LargeLevelBarLengthsFollowTheScale)
{
    Build();
    Activate();
    MeterBar& bar = page.meters.levels[0];
    struct Case {
        int v;
        int length;
    };
    // Segment 12 of 56 pixels: 0..-12 dB take two fifths, then one fifth per segment.
    const Case cases[] = {{0, 56}, {5, 56}, {-6, 45}, {-12, 34}, {-20, 22}, {-36, 11}, {-59, 0}, {-60, 0}, {-80, 0}};
    // The expected lengths are the share of 56 pixels rounded to the nearest: -6 is half of the
    // first segment, so 4/5 of 56 = 44.8 gives 45, and -20 leaves 2/5 = 22.4, so 22. At -59 less
    // than half a pixel is left. Values above 0 or below -60 are clamped to the ends.
    for (const Case& c : cases) {
        // Written directly into the bar, which bypasses the limited fall, so each case is measured
        // at its exact value whatever came before.
        bar.bar.value = c.v;
        UiRect r{};
        BarMeter_ComputeBar(&bar.bar, &r, UiMsg_Update, 0, 0, 0);
        EXPECT_EQ(r.h, c.length) << c.v;
        if (r.h > 0) {
            EXPECT_EQ(r.y + r.h, 122 + 56) << "grows from the bottom at " << c.v;
        }
    }
}

TEST_F(MeterBarsTest, GainReductionGrowsFromTheTopOfItsRangeWithTheReduction)
{
    Build();
    Activate();
    MeterBar& small = ChannelBarShared.reductions[0];  // 7 x 3, horizontal
    struct Case {
        int v;
        int width;
    };
    // The range is 0 to -40 over 7 pixels, rounded to the nearest: -10 gives 1.75, so 2, and -21
    // gives 3.675, so 4. A positive value draws nothing and -90 is held at the full width.
    const Case cases[] = {{0, 0}, {3, 0}, {-10, 2}, {-21, 4}, {-39, 7}, {-40, 7}, {-90, 7}};
    for (const Case& c : cases) {
        small.bar.value = c.v;
        UiRect r{};
        BarMeter_ComputeBar(&small.bar, &r, UiMsg_Update, 0, 0, 0);
        EXPECT_EQ(r.w, c.width) << c.v;
        if (r.w > 0) {
            EXPECT_EQ(r.x + r.w, 306 + 7) << "hangs from the right end at " << c.v;
        }
    }
    // A linked pair's 3 x 3 bar is vertical and hangs from the top.
    SetLink(0, 1);
    // Called directly to apply the new link state to this bar. Of the 3 pixels, -30 takes 30/40 =
    // 2.25, so 2.
    MeterBar_Layout(&small);
    small.bar.value = -30;
    UiRect r{};
    BarMeter_ComputeBar(&small.bar, &r, UiMsg_Update, 0, 0, 0);
    EXPECT_EQ(r.y, 197);
    EXPECT_EQ(r.h, 2);
}

// Counts the rows that match both listener and id, so 1 also rules out a double subscription and 0
// proves that an old one was removed.
int RowsOf(UiObject* listener, int32_t id)
{
    int n = 0;
    for (int i = 0; i < MeterNotifyHub.count; ++i) {
        n += MeterNotifyHub.rows[i].listener == listener && MeterNotifyHub.rows[i].id == id;
    }
    return n;
}

TEST_F(MeterBarsTest, DynamicEqGroupRelaysOutBetweenTwoAndThreeBands)
{
    // Set before the panels are built, so the group starts with two bars on value indexes 4 and 5.
    EqParams.dynEqType[0].value = 0;
    Build();
    Activate();
    DynEqGainReductionGroup& g = page.meters.dynEq;
    EXPECT_EQ(RowsOf(&g.bars[0].head, 0xD004), 1);
    EXPECT_EQ(RowsOf(&g.bars[1].head, 0xD005), 1);
    EXPECT_NE(g.bars[2].frame.hidden, 0);
    EXPECT_EQ(g.bars[0].frame.x, 130);
    EXPECT_EQ(g.bars[1].frame.x, 140);

    EqParams.dynEqType[0].value = 1;
    // The type was written straight into the parameter, so this message is what makes the group
    // change. Here the change code comes first and the id second, the reverse of the message sent
    // to the hub in the link test.
    Ui_Send(&g.panel.head, UiMsg_Notify, kUiNotifyChange, DynEqId_Type(0), 0);
    EXPECT_EQ(RowsOf(&g.bars[0].head, 0xD006), 1);
    EXPECT_EQ(RowsOf(&g.bars[1].head, 0xD007), 1);
    EXPECT_EQ(RowsOf(&g.bars[2].head, 0xD008), 1);
    EXPECT_EQ(RowsOf(&g.bars[0].head, 0xD004), 0);
    EXPECT_EQ(g.bars[2].frame.hidden, 0);
    EXPECT_EQ(g.bars[0].frame.x, 126);
    // Three bars sit 8 apart from 126, so the third is at 126 + 2 * 8 = 142; two bars sit 10 apart
    // from 130.
    EXPECT_EQ(g.bars[2].frame.x, 142);

    EqParams.dynEqType[0].value = 0;
    Ui_Send(&g.panel.head, UiMsg_Notify, kUiNotifyChange, DynEqId_Type(0), 0);
    EXPECT_EQ(RowsOf(&g.bars[0].head, 0xD004), 1);
    EXPECT_EQ(RowsOf(&g.bars[1].head, 0xD005), 1);
    EXPECT_EQ(RowsOf(&g.bars[2].head, 0xD008), 0);
    EXPECT_NE(g.bars[2].frame.hidden, 0);
    // The bars show k 4 and 5 again: data reaches them, falling from 0 towards -9.
    std::array<uint8_t, 9> bytes{};
    bytes[4] = static_cast<uint8_t>(-3);
    bytes[5] = static_cast<uint8_t>(-7);
    // The third bar listened to index 8 while there were three bands. If its row had survived the
    // change back, this -9 would show in it instead of 0.
    bytes[8] = static_cast<uint8_t>(-9);
    MeterUi_ApplyMeterData(0, bytes.data());
    EXPECT_EQ(g.bars[0].value, -3);
    EXPECT_EQ(g.bars[1].value, -7);
    EXPECT_EQ(g.bars[2].value, 0);
}

TEST_F(MeterBarsTest, MeterDataReachesOnlyTheChannelsRowsAndIgnoresUnknownValueIndexes)
{
    UiObject probe{};
    // Static because the callback is a lambda without captures, which is what lets it convert to a
    // plain function pointer. The count is reset below, since statics keep their values when the
    // test is repeated in one process.
    static int calls = 0;
    static intptr_t last = 0;
    calls = 0;
    UiObject_Init(
        &probe,
        [](UiObject*, int msg, intptr_t, intptr_t b, intptr_t) -> intptr_t {
            if (msg == UiMsg_Notify) {
                ++calls;
                last = b;
            }
            return 1;
        },
        nullptr, nullptr);
    // The three ids are channel 3's output level, channel 3 with index 15, which lies beyond the
    // nine bytes, and channel 4's output level. One frame for channel 3 may therefore notify the
    // probe exactly once.
    Ui_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 0xD000 + 16 * 3 + 1, 0, Ui_Word(&probe));
    Ui_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 0xD000 + 16 * 3 + 0xF, 0, Ui_Word(&probe));
    Ui_Send(&MeterNotifyHub.head, UiMsg_Subscribe, 0xD000 + 16 * 4 + 1, 0, Ui_Word(&probe));
    const auto bytes = Bytes(-1, -33);
    MeterUi_ApplyMeterData(3, bytes.data());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(last, -33);
    // Channel numbers just outside 0..63 and a null frame must be dropped without notifying the
    // probe.
    MeterUi_ApplyMeterData(64, bytes.data());
    MeterUi_ApplyMeterData(-1, bytes.data());
    MeterUi_ApplyMeterData(3, nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(MeterBarsTest, MeterDataQueuedOnAnotherThreadReachTheBarsWhenDrained)
{
    Build();
    Activate();
    UiPanelHooks hooks;
    // The hooks connect the panel's queue to the pages, so they are installed before anything is
    // posted.
    Pages_FillPanelHooks(&hooks);
    UiPanel_SetHooks(hooks);
    const auto loud = Bytes(-5, -7, 1);
    std::thread meterTask([&] { UiPanel_PostMeterData(0, loud.data()); });
    // Joining first means the frame has certainly been posted, so the unchanged -60 below shows
    // that posting alone does not move the bars. It also keeps the two threads from touching the
    // bars at once.
    meterTask.join();
    // Nothing is touched until the window thread drains the queue.
    EXPECT_EQ(ChannelBarShared.levels[0].bar.value, -60);
    // At least one, because the queue may hold other entries besides this frame.
    EXPECT_GE(UiPanel_Drain(), 1);
    EXPECT_EQ(ChannelBarShared.levels[0].bar.value, -5);
    EXPECT_EQ(ChannelBarShared.levels[2].bar.value, -7);
    EXPECT_EQ(Overload()->model.value, kOverloadHold);
}

TEST_F(MeterBarsTest, ClearingTheMeterHubStopsMetering)
{
    // No panels are built here, so the selection (0, 0) must come from clearing the hub itself.
    Ui_Send(&MeterNotifyHub.head, UiMsg_Clear, 0, 0, 0);
    ASSERT_FALSE(pagestest::Selections().empty());
    EXPECT_EQ(pagestest::Selections().back(), std::make_pair(0, 0));
}

}  // namespace
