// The panel's queue: notifications and meter data from other threads only queue, coalesced per
// code or channel; the window thread drains them into the panel.
#include "RootFixture.h"

#include "device/notify/UiNotify.h"
#include "device/services/VQMeter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

using namespace roottest;

namespace {

std::vector<std::pair<int32_t, std::array<uint8_t, kMeterBytes>>> g_meter;
void RecordMeter(int32_t channel, const uint8_t* bytes9)
{
    std::array<uint8_t, kMeterBytes> copy{};
    std::copy(bytes9, bytes9 + kMeterBytes, copy.begin());
    g_meter.emplace_back(channel, copy);
}

std::atomic<int> g_wakes{0};
void CountWake(void*) { g_wakes.fetch_add(1); }

class PanelQueueTest : public RootTest {
protected:
    void SetUp() override
    {
        RootTest::SetUp();
        g_meter.clear();
        g_wakes = 0;
        UiPanelHooks hooks;
        hooks.wake = &CountWake;
        hooks.meterData = &RecordMeter;
        UiPanel_SetHooks(hooks);
        UiPanel_InstallDeviceHooks();
    }
    void TearDown() override
    {
        UiNotify_SetHooks({});
        MeterUi_SetHooks({});
        RootTest::TearDown();
    }
};

TEST_F(PanelQueueTest, NotificationsOnlyQueueUntilDrainedThenReachThePageOncePerCode)
{
    Show(UiPage_LocalView);
    for (int i = 0; i < 3; ++i) {
        UiNotify(5);
        UiNotify(2);
        UiNotify(64);
    }
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(UiPanel_Pending());
    EXPECT_EQ(g_wakes.load(), 9);
    EXPECT_EQ(UiPanel_Drain(), 3);
    EXPECT_EQ(Received(UiPage_LocalView), (std::vector<Event>{{UiPage_LocalView, UiMsg_Update, 2, 0},
                                                              {UiPage_LocalView, UiMsg_Update, 5, 0},
                                                              {UiPage_LocalView, UiMsg_Update, 64, 0}}));
    EXPECT_FALSE(UiPanel_Pending());
    EXPECT_EQ(UiPanel_Drain(), 0);
}

TEST_F(PanelQueueTest, CodesAndChannelsOutsideTheirRangesAreDropped)
{
    const uint8_t bytes[kMeterBytes] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(UiPanel_PostNotify(-1), 0);
    EXPECT_EQ(UiPanel_PostNotify(67), 0);
    EXPECT_EQ(UiPanel_PostMeterData(-1, bytes), 0);
    EXPECT_EQ(UiPanel_PostMeterData(64, bytes), 0);
    EXPECT_EQ(UiPanel_PostMeterData(3, nullptr), 0);
    EXPECT_FALSE(UiPanel_Pending());
    EXPECT_EQ(UiPanel_PostNotify(66), 1);
    EXPECT_EQ(UiPanel_PostNotify(0), 1);
    EXPECT_EQ(UiPanel_Drain(), 2);
}

TEST_F(PanelQueueTest, MeterDataKeepOnlyTheLatestValuesOfEachChannel)
{
    const uint8_t first[kMeterBytes] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    const uint8_t second[kMeterBytes] = {2, 2, 2, 2, 2, 2, 2, 2, 2};
    MeterUi_OnMeterData(7, first);
    MeterUi_OnMeterData(7, second);
    MeterUi_OnMeterData(1, first);
    EXPECT_TRUE(g_meter.empty());
    EXPECT_EQ(UiPanel_Drain(), 2);
    ASSERT_EQ(g_meter.size(), 2u);
    EXPECT_EQ(g_meter[0].first, 1);
    EXPECT_EQ(g_meter[0].second[0], 1);
    EXPECT_EQ(g_meter[1].first, 7);
    EXPECT_EQ(g_meter[1].second[8], 2);
}

TEST_F(PanelQueueTest, TheChannelsOfOneMeterDeliveryWakeTheWindowOnce)
{
    const uint8_t bytes[kMeterBytes] = {3, 3, 3, 3, 3, 3, 3, 3, 3};
    // A window woken by the first channel would drain it alone and be woken again for the next.
    for (int ch : {2, 3, 9}) {
        MeterUi_OnMeterData(ch, bytes);
    }
    EXPECT_EQ(g_wakes.load(), 0);
    MeterUi_Delivered();
    EXPECT_EQ(g_wakes.load(), 1);
    EXPECT_EQ(UiPanel_Drain(), 3);
    // Posted one by one from elsewhere, each still wakes.
    EXPECT_EQ(UiPanel_PostMeterData(4, bytes), 1);
    EXPECT_EQ(g_wakes.load(), 2);
}

// What the window thread saw of each channel when its notification arrived.
std::array<int32_t, 64> g_seen;
std::array<int, 64> g_seenCount;
intptr_t WatchingPage(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Update && a >= 0 && a < 64) {
        int32_t v = -1;
        ParamBridge_Get(static_cast<uint32_t>(kUiIdChannelInOut + a), &v);
        g_seen[static_cast<size_t>(a)] = v;
        ++g_seenCount[static_cast<size_t>(a)];
    }
    return PageBase_Proc(o, msg, a, b, c);
}

TEST_F(PanelQueueTest, ChangesFromAnotherThreadAreAllSeenByTheWindowThread)
{
    // The Local view takes every channel's notification.
    Show(UiPage_LocalView);
    g_pages[UiPage_LocalView].head.proc = &WatchingPage;
    g_seen.fill(-1);
    g_seenCount.fill(0);
    constexpr int kRounds = 200;
    // The other thread starts once the window thread drains, and the window thread drains until
    // it has seen the other thread's last change of every channel: however the two interleave
    // (the other thread may be done before the second drain), every change must arrive.
    std::atomic<bool> draining{false};
    std::atomic<bool> done{false};
    std::thread mainTask([&] {
        while (!draining.load()) {
            std::this_thread::yield();
        }
        for (int k = 0; k < kRounds; ++k) {
            for (int ch = 0; ch < 64; ++ch) {
                ParamBridge_Set(static_cast<uint32_t>(kUiIdChannelInOut + ch), (k + ch) % 2);
                UiNotify(ch);
            }
            uint8_t bytes[kMeterBytes] = {};
            bytes[0] = static_cast<uint8_t>(k);
            MeterUi_OnMeterData(k % 64, bytes);
        }
        done = true;
    });
    std::array<int, 64> lastMeter;
    auto allSeen = [&] {
        lastMeter.fill(-1);
        for (const auto& [ch, bytes] : g_meter) {
            lastMeter[static_cast<size_t>(ch)] = bytes[0];
        }
        for (int ch = 0; ch < 64; ++ch) {
            const auto at = static_cast<size_t>(ch);
            if (g_seen[at] != (kRounds - 1 + ch) % 2 || g_seenCount[at] < 1 ||
                lastMeter[at] != ch + 64 * ((kRounds - 1 - ch) / 64)) {
                return false;
            }
        }
        return true;
    };
    // A value seen before the other thread is done may be an earlier round's equal one, so only
    // what is seen after it is done counts; the limit is for a machine that hardly runs us.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < until) {
        const bool finished = done.load();
        UiPanel_Drain();
        draining = true;
        seen = finished && allSeen();
    }
    mainTask.join();
    EXPECT_TRUE(seen);
    for (int ch = 0; ch < 64; ++ch) {
        EXPECT_EQ(g_seen[static_cast<size_t>(ch)], (kRounds - 1 + ch) % 2) << ch;
        EXPECT_GE(g_seenCount[static_cast<size_t>(ch)], 1) << ch;
        // The last meter record of every channel arrived.
        EXPECT_EQ(lastMeter[static_cast<size_t>(ch)], ch + 64 * ((kRounds - 1 - ch) / 64)) << ch;
    }
}

}  // namespace
