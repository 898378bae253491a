// Channel apply, resets and copies against a recording queue: what is queued, in which order,
// and what the front panel is told.
#include "PresetFixture.h"
#include "device/services/VQMGlobCopy.h"

namespace {

// The tests change live channel records through Live and SetLive, run one channel function, and
// compare its return code, the stored records and what was recorded on the way. TakeQueued and
// TakeNotes hand over what was recorded since the last take, so a test with several steps has to
// take between them to count each step on its own.
class ChanApply : public PresetFixture {};

// The target lies from bit 14 upwards, so it joins a parameter id such as 0x500 without changing
// it. The copy functions tested below queue ids without these bits.
constexpr uint32_t kBoth = MODEL_TARGET_BOTH << 14;

TEST_F(ChanApply, ResetAllPausesTheMeterAndNotifiesEachChannelThenAll)
{
    Meter_Enable(1);
    for (int ch : {0, 33}) {
        ChannelRecord r = Live(ch);
        std::snprintf(r.name.data(), r.name.size(), "Kick");
        r.icon = 5;
        r.colour = 9;
        r.chan[0] = 100;
        SetLive(ch, r);
    }
    ASSERT_EQ(Chan_ResetToDefault(64), 0);
    // 64 stands for all channels here, and the panel hears 0 to 63 and then 64, which makes 65
    // notes.
    std::vector<int> expected;
    for (int ch = 0; ch < 64; ++ch) {
        expected.push_back(ch);
    }
    expected.push_back(64);
    EXPECT_EQ(TakeNotes(), expected);
    // The meter state was sampled at each note. It has to be off during the notes and on again
    // once the reset returns.
    for (size_t i = 0; i < g_meterAtNote.size(); ++i) {
        EXPECT_FALSE(g_meterAtNote[i]) << i;
    }
    EXPECT_TRUE(Meter_Enabled());
    for (int ch : {0, 33}) {
        const ChannelRecord r = Live(ch);
        EXPECT_STREQ(r.name.data(), "");
        EXPECT_EQ(r.icon, 0);
        EXPECT_EQ(r.colour, 0);
        EXPECT_EQ(r.chan[0], kChannelSectionDefaults[0]);
    }
    // Each channel: 100 section values, link, on, icon, colour, then the name; channels in order.
    const auto q = TakeQueued();
    // With 105 entries per channel, 6720 in all, channel c starts at index 105 * c, so q[105] is
    // the first entry of channel 1.
    ASSERT_EQ(q.size(), 64u * 105u);
    EXPECT_EQ(q[0], (Queued{0, 0x500 | kBoth, kChannelSectionDefaults[0], {}}));
    // These indexes are section starts: 0x500 fills 0 to 5, 0x600 follows from 6, 0x900 from 32,
    // 0x700 from 51 and 0x800 from 85 to 99.
    EXPECT_EQ(q[6].id, 0x600 | kBoth);
    EXPECT_EQ(q[32].id, 0x900 | kBoth);
    EXPECT_EQ(q[51].id, 0x700 | kBoth);
    EXPECT_EQ(q[85].id, 0x800 | kBoth);
    EXPECT_EQ(q[100].id, MODEL_CLASS_LINK | kBoth);
    EXPECT_EQ(q[101].id, MODEL_CLASS_ON | kBoth);
    EXPECT_EQ(q[102].id, 0xD00 | kBoth);
    EXPECT_EQ(q[103].id, 0xD01 | kBoth);
    // The name entry carries no target bits and has its text in the last member, with the value
    // left at 0.
    EXPECT_EQ(q[104], (Queued{0, MODEL_CLASS_NAME, 0, ""}));
    EXPECT_EQ(q[105].channel, 1);
    EXPECT_EQ(q.back().channel, 63);
}

TEST_F(ChanApply, LinkedRecordAppliesThroughTheEvenChannelOnly)
{
    ChannelRecord r = Live(4);
    r.link = 1;
    r.chan[0] = 321;
    // For a linked record the odd channel reports success but stores and queues nothing.
    ASSERT_EQ(Chan_ApplyAndSend(&r, 5, 1), 0);
    EXPECT_TRUE(TakeQueued().empty());
    EXPECT_NE(Live(5).chan[0], 321);

    // The even channel writes both halves of the pair.
    ASSERT_EQ(Chan_ApplyAndSend(&r, 4, 1), 0);
    EXPECT_EQ(Live(4).chan[0], 321);
    EXPECT_EQ(Live(5).chan[0], 321);
    EXPECT_EQ(Live(5).link, 1);
    EXPECT_EQ(Model_PresetImage()[4].chan[0], 321);
    EXPECT_FALSE(TakeQueued().empty());
    // Apply takes a single channel, so 64 is refused here although the full reset accepts it as
    // all channels.
    EXPECT_EQ(Chan_ApplyAndSend(&r, 64, 1), -1);
}

TEST_F(ChanApply, ApplyWithoutFullKeepsTheSwitchesAndTheLink)
{
    ChannelRecord r = Live(2);
    r.peq[1] = 1;
    r.geq[2] = 1;
    r.dyn2[0] = 1;
    r.link = 1;
    r.inputIndex = 40;
    r.present = 1;
    // The live switches and link are set opposite to the record, so a value that slipped through
    // would show.
    ChannelRecord live = Live(2);
    live.peq[1] = 0;
    live.geq[2] = 0;
    live.dyn2[0] = 0;
    live.link = 0;
    SetLive(2, live);
    ASSERT_EQ(Chan_ApplyAndSend(&r, 2, 0), 0);
    const ChannelRecord after = Live(2);
    EXPECT_EQ(after.peq[1], 0);
    EXPECT_EQ(after.geq[2], 0);
    EXPECT_EQ(after.dyn2[0], 0);
    EXPECT_EQ(after.link, 0);
    EXPECT_EQ(after.inputIndex, live.inputIndex);
    EXPECT_EQ(after.present, live.present);
    // The three on switches drop out of the 100 section values and four entries follow, one fewer
    // than the five of a full reset: 101.
    EXPECT_EQ(TakeQueued().size(), 100u - 3u + 4u);
}

TEST_F(ChanApply, FlatGraphOnAllChannelsQueuesEveryBand)
{
    ASSERT_EQ(Chan_FlatGraph(64), 0);
    const auto q = TakeQueued();
    // Each channel queues 29 bands, 0x705 to 0x721, and then 0x704 with -1.
    ASSERT_EQ(q.size(), 64u * 30u);
    for (int ch = 0; ch < 64; ++ch) {
        for (int b = 0; b < 29; ++b) {
            EXPECT_EQ(q[static_cast<size_t>(ch * 30 + b)],
                      (Queued{ch, (0x705u + static_cast<uint32_t>(b)) | kBoth, 0, {}}));
        }
        EXPECT_EQ(q[static_cast<size_t>(ch * 30 + 29)], (Queued{ch, 0x704 | kBoth, -1, {}}));
        EXPECT_EQ(Live(ch).geq[4], -1);
    }
    // One note per channel and no closing note for all, unlike the full reset with its 65.
    EXPECT_EQ(TakeNotes().size(), 64u);
}

TEST_F(ChanApply, FlatParamAndSectionResets)
{
    ChannelRecord r = Live(3);
    r.peq[4] = 50;
    r.peq[9] = 0;
    r.dyn2[0] = 1;
    r.dyn2[2] = 77;
    r.dyn3[3] = 66;
    SetLive(3, r);
    ASSERT_EQ(Chan_FlatParam(3), 0);
    EXPECT_EQ(Live(3).peq[4], 0);
    EXPECT_EQ(Live(3).peq[9], 2);
    EXPECT_EQ(TakeQueued().size(), 10u);
    ASSERT_EQ(Chan_ResetDyn(3), 0);
    EXPECT_EQ(Live(3).dyn2[0], 1);  // its on switch stays
    EXPECT_EQ(Live(3).dyn2[2], kDyn2Defaults[2]);
    // The section has 15 values, and the switch that stays is not queued.
    EXPECT_EQ(TakeQueued().size(), 14u);
    // This one works on dyn3, and queues the whole section of 19 values.
    ASSERT_EQ(Chan_ResetFullEq(3), 0);
    EXPECT_EQ(Live(3).dyn3[3], kDyn3Defaults[3]);
    EXPECT_EQ(TakeQueued().size(), 19u);
    // A channel outside 0 to 63 is no error for these two but does nothing; 64 does not mean all
    // channels here.
    EXPECT_EQ(Chan_ResetDyn(64), 0);
    EXPECT_EQ(Chan_ResetFullEq(70), 0);
    EXPECT_TRUE(TakeQueued().empty());
}

TEST_F(ChanApply, CopyingTheChannelSectionCopiesAllFive)
{
    ChannelRecord src = Live(1);
    src.chan[2] = 11;
    src.peq[5] = 12;
    src.geq[10] = 13;
    src.dyn2[4] = 14;
    src.dyn3[6] = 15;
    SetLive(1, src);
    TakeNotes();
    ASSERT_EQ(Glob_CopyChannel(8, 1, 0x500), 0);
    const ChannelRecord dst = Live(8);
    EXPECT_EQ(dst.chan[2], 11);
    EXPECT_EQ(dst.peq[5], 12);
    EXPECT_EQ(dst.geq[10], 13);
    EXPECT_EQ(dst.dyn2[4], 14);
    EXPECT_EQ(dst.dyn3[6], 15);
    const auto q = TakeQueued();
    ASSERT_EQ(q.size(), 100u);
    // A copy queues its sections in another order than a reset, with 0x500 last: 26 + 34 + 15 + 19
    // + 6 = 100.
    EXPECT_EQ(q[0], (Queued{8, 0x600, src.peq[0], {}}));
    EXPECT_EQ(q[26].id, 0x700u);
    EXPECT_EQ(q[60].id, 0x800u);
    EXPECT_EQ(q[75].id, 0x900u);
    EXPECT_EQ(q[94].id, 0x500u);
    EXPECT_EQ(TakeNotes(), (std::vector<int>{8}));

    // Any section id other than 0x500 that is tried here copies just itself, so peq stays as it
    // was.
    ASSERT_EQ(Glob_CopyChannel(9, 1, 0x700), 0);
    EXPECT_EQ(TakeQueued().size(), 34u);
    EXPECT_EQ(Live(9).geq[10], 13);
    EXPECT_NE(Live(9).peq[5], 12);
    // The high byte selects the section and the low byte the value: 0x605 is peq[5]. An id with no
    // section, such as 0x005, is refused.
    EXPECT_EQ(Glob_CopyParam(10, 1, 0x605), 0);
    EXPECT_EQ(Live(10).peq[5], 12);
    EXPECT_NE(Glob_CopyParam(10, 1, 0x005), 0);
}

TEST_F(ChanApply, APasteIntoAllChannelsWritesEveryChannelAndQueuesOneUpdateEach)
{
    ChannelRecord src = Live(1);
    src.geq[10] = 13;
    SetLive(1, src);
    TakeNotes();
    ASSERT_EQ(Glob_CopyChannel(MODEL_ALL_CHANNELS, 1, 0x700), 0);
    for (int ch : {0, 2, 33, 63}) {
        EXPECT_EQ(Live(ch).geq[10], 13) << "channel " << ch;
    }
    const auto q = TakeQueued();
    // The 34 values are queued once, addressed to all channels, instead of 64 times.
    ASSERT_EQ(q.size(), 34u);
    EXPECT_EQ(q[10], (Queued{MODEL_ALL_CHANNELS, 0x70A, 13, {}}));
    EXPECT_EQ(TakeNotes(), (std::vector<int>{MODEL_ALL_CHANNELS}));
    // All channels may be the destination but not the source.
    EXPECT_NE(Glob_CopyChannel(MODEL_ALL_CHANNELS + 1, 1, 0x700), 0);
    EXPECT_NE(Glob_CopyChannel(2, MODEL_ALL_CHANNELS, 0x700), 0);
}

TEST_F(ChanApply, WaitEndsWhenTheQueuesAreFreeAndGivesUpAfterItsRounds)
{
    EXPECT_EQ(Chan_WaitQueuesEmpty(), 0);
    // Even with free queues the wait sleeps one step before it returns.
    EXPECT_EQ(g_sleptMs, CHAN_WAIT_STEP_MS);
    {
        ModelLockGuard lock;
        ObserverRecord* r = Glob_Observer(3);
        r->state = OBSERVER_PRESENT;
        r->updatesEnabled = 1;
        // A present observer with updates enabled and one buffer still in Sent keeps the queues
        // busy, and nothing in this test releases it.
        r->buffers[1].state = UpdateState::Sent;
    }
    g_sleptMs = 0;
    EXPECT_EQ(Chan_WaitQueuesEmpty(), -8);
    EXPECT_EQ(g_sleptMs, CHAN_WAIT_ROUNDS * CHAN_WAIT_STEP_MS);
    {
        // While this object lives the wait returns at once without sleeping, although the
        // observer's buffer is still in Sent.
        Chan_MainTaskScope scope;
        g_sleptMs = 0;
        EXPECT_EQ(Chan_WaitQueuesEmpty(), 0);
        EXPECT_EQ(g_sleptMs, 0u);
    }
    EXPECT_FALSE(Chan_InMainTaskScope());
}

}  // namespace
