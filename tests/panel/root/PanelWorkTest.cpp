// The panel's long work runs on its own kernel task; what it reports and its result reach the
// panel only when the window thread drains the panel queue, in the order they were made.
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/PanelWork.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// What reached the window thread, in order ("p3": progress 3, "d7": result 7).
std::vector<std::string> g_seen;
std::thread::id g_window;
std::atomic<int> g_wakes{0};
void CountWake(void*) { g_wakes.fetch_add(1); }

// A work that reports its steps and waits for the test to let it end.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> offWindow{false};
};

PanelJob GatedJob(Gate* gate, const char* name, int32_t result)
{
    PanelJob job;
    job.name = name;
    job.work = [gate, result] {
        gate->offWindow.store(std::this_thread::get_id() != g_window);
        gate->entered.store(true);
        PanelWork_Report(1);
        while (!gate->open.load() && !Task_StopRequested()) {
            Task_Sleep(1);
        }
        PanelWork_Report(2);
        return result;
    };
    job.progress = [](int32_t value) {
        EXPECT_EQ(std::this_thread::get_id(), g_window);
        g_seen.push_back("p" + std::to_string(value));
    };
    job.done = [](int32_t r) {
        EXPECT_EQ(std::this_thread::get_id(), g_window);
        g_seen.push_back("d" + std::to_string(r));
    };
    return job;
}

class PanelWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        g_window = std::this_thread::get_id();
        g_wakes = 0;
        PanelWork_ResetForTest();
        UiPanel_ResetForTest();
        UiPanelHooks hooks;
        hooks.wake = &CountWake;
        UiPanel_SetHooks(hooks);
        ASSERT_EQ(Task_InitTable(), NO_ERROR);
        ASSERT_EQ(Task_StartAll(), NO_ERROR);
    }
    void TearDown() override
    {
        Task_StopAll();
        PanelWork_ResetForTest();
        UiPanel_ResetForTest();
    }
    // Drains until the job's result has been handed on.
    static bool DrainUntilIdle()
    {
        return Eventually([] {
            UiPanel_Drain();
            return !PanelWork_Busy();
        });
    }
};

TEST_F(PanelWorkTest, TheWorkRunsOffTheWindowAndItsResultArrivesOnlyWhenTheWindowDrains)
{
    Gate gate;
    ASSERT_TRUE(PanelWork_Start(GatedJob(&gate, "Scene recall", 7)));
    ASSERT_TRUE(Eventually([&] { return gate.entered.load(); }));
    EXPECT_TRUE(gate.offWindow.load());
    EXPECT_TRUE(PanelWork_Busy());
    EXPECT_STREQ(PanelWork_Name(), "Scene recall");
    // Nothing reaches the panel until it drains; a progress wakes the window.
    ASSERT_TRUE(Eventually([] { return PanelWork_Pending(); }));
    EXPECT_TRUE(g_seen.empty());
    EXPECT_GT(g_wakes.load(), 0);
    EXPECT_TRUE(UiPanel_Pending());
    UiPanel_Drain();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"p1"}));
    gate.open.store(true);
    ASSERT_TRUE(DrainUntilIdle());
    // The last progress comes before the result; nothing comes twice.
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen.back(), "d7");
    EXPECT_EQ(g_seen[g_seen.size() - 2], "p2");
    EXPECT_STREQ(PanelWork_Name(), "");
    EXPECT_EQ(UiPanel_Drain(), 0);
}

TEST_F(PanelWorkTest, AStartWhileWorkRunsIsRefusedButQueuedWorkRunsAfterItInOrder)
{
    Gate first;
    Gate second;
    Gate third;
    ASSERT_TRUE(PanelWork_Start(GatedJob(&first, "Scene recall", 1)));
    ASSERT_TRUE(Eventually([&] { return first.entered.load(); }));
    EXPECT_FALSE(PanelWork_Start(GatedJob(&second, "Channel recall", 2)));
    ASSERT_TRUE(PanelWork_Queue(GatedJob(&third, "Copy", 3)));
    second.open.store(true);
    third.open.store(true);
    // The queued job waits for the one before it.
    EXPECT_FALSE(third.entered.load());
    first.open.store(true);
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_FALSE(second.entered.load());
    std::vector<std::string> results;
    for (const std::string& s : g_seen) {
        if (s[0] == 'd') {
            results.push_back(s);
        }
    }
    EXPECT_EQ(results, (std::vector<std::string>{"d1", "d3"}));
    // Once all is handed on, a start is taken again.
    Gate fourth;
    fourth.open.store(true);
    EXPECT_TRUE(PanelWork_Start(GatedJob(&fourth, "Scene store", 4)));
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_EQ(g_seen.back(), "d4");
}

TEST_F(PanelWorkTest, AfterTheKernelStopsAndStartsAgainTheWorkGetsATaskOfTheNewRun)
{
    Gate gate;
    gate.open.store(true);
    ASSERT_TRUE(PanelWork_Start(GatedJob(&gate, "Copy", 8)));
    ASSERT_TRUE(DrainUntilIdle());
    ASSERT_EQ(Task_StopAll(), NO_ERROR);
    ASSERT_EQ(Task_InitTable(), NO_ERROR);
    ASSERT_EQ(Task_StartAll(), NO_ERROR);
    Gate again;
    again.open.store(true);
    ASSERT_TRUE(PanelWork_Start(GatedJob(&again, "Copy", 9)));
    ASSERT_TRUE(DrainUntilIdle());
    EXPECT_TRUE(again.entered.load());
    EXPECT_EQ(g_seen.back(), "d9");
}

TEST(PanelWorkInline, WithoutARunningKernelTheWorkRunsAtOnceAndIsDoneOnReturn)
{
    PanelWork_ResetForTest();
    ASSERT_FALSE(Task_IsKernelRunning());
    g_seen.clear();
    g_window = std::this_thread::get_id();
    Gate gate;
    gate.open.store(true);
    ASSERT_TRUE(PanelWork_Start(GatedJob(&gate, "Scene recall", 3)));
    EXPECT_FALSE(gate.offWindow.load());
    EXPECT_EQ(g_seen, (std::vector<std::string>{"p1", "p2", "d3"}));
    EXPECT_FALSE(PanelWork_Busy());
    EXPECT_FALSE(PanelWork_Pending());
}

}  // namespace
