// An observer that stops answering for a while: a headless station in a network namespace of its
// own and a unit on the other side of a veth pair that takes the station's updates into its own
// values. The console sets every graphic-EQ band of every channel (1,856 values, more than the
// five update buffers hold) while the unit is silent, long enough that the station drops a buffer
// after its fifth unanswered send. Once the unit answers again it must end with the station's
// value at every one of those addresses.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobReadBack.h"
#include "device/services/VQMNet.h"
#include "support/ConsoleListing.h"
#include "support/ScratchFolder.h"
#include "support/StationProcess.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUdpPort = "4023";
constexpr int kFirstBandIndex = 5;  // of the graphic EQ's class

// The station's own times, with room for a process that waits for a busy core: a buffer given
// up is one whose sends all went unanswered over a resend horizon, and an observer that answers
// takes an update at least once a horizon while anything is still to go to it (a lost send is
// sent again within it).
constexpr auto kHorizon = std::chrono::milliseconds(GLOB_RESEND_HORIZON_MS);
constexpr int kSlowCore = 10;

int32_t Gain(int ch, int band) { return (ch * 7 + band * 3) % 97 - 48; }

// Every band of every channel as held, one line per channel; a value other than the console set
// is followed by "/" and the value set. The number of those in *count.
std::string Compared(const std::vector<std::vector<int>>& held, int* count)
{
    std::string text;
    *count = 0;
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        text += "ch " + std::to_string(ch + 1) + ":";
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            const int v = held[static_cast<size_t>(ch)][static_cast<size_t>(band)];
            text += " " + std::to_string(v);
            if (v != Gain(ch, band)) {
                text += "/" + std::to_string(Gain(ch, band));
                ++*count;
            }
        }
        text += "\n";
    }
    return text;
}

std::vector<std::vector<int>> UnitBands()
{
    std::vector<std::vector<int>> held(MODEL_CHANNELS, std::vector<int>(MODEL_GEQ_BANDS, -999));
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            int32_t v = -999;
            Glob_GetValue(ch, ModelId_GeqGain(band), &v);
            held[static_cast<size_t>(ch)][static_cast<size_t>(band)] = v;
        }
    }
    return held;
}

class StationsObserverCatchUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = EnterOwnNamespaceJoinedBy(link); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    Link link;
    ScratchFolder folder{"observer-catch-up"};
};

}  // namespace

TEST_F(StationsObserverCatchUp, AnObserverThatStopsAnsweringEndsWithTheStationsValueAtEveryAddress)
{
    AnsweringUnit unit;
    ASSERT_TRUE(unit.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), 0));
    unit.SetSilent(true);
    Station station;
    std::vector<std::string> args = link.Enter();
    for (const std::string& a :
         {std::string(SONVALE_HEADLESS_PROGRAM), std::string("--root"), folder.Path() + "/s", std::string("--com"),
          std::string("0"), std::string("--udp-port"), std::string(kUdpPort), std::string("--serial"),
          std::string("3003"), std::string("--name"), std::string("Desk")}) {
        args.push_back(a);
    }
    ASSERT_TRUE(station.Spawn(args));
    ASSERT_TRUE(station.WaitFor("Meter Initialize")) << station.Output();
    // The unit is an observer of the station before anything is set: the Network node's pass
    // makes the nodes that discovery found observers.
    const auto until = std::chrono::steady_clock::now() + kSlowCore * std::chrono::milliseconds(NET_PERIOD_MS);
    while (station.Run("net:observer").find("ModelUnit") == std::string::npos) {
        ASSERT_LT(std::chrono::steady_clock::now(), until) << station.Output();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }

    std::string lines;
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            lines += "net:set " + std::to_string(ch + 1) + " graph " + std::to_string(kFirstBandIndex + band) + " " +
                     std::to_string(Gain(ch, band)) + "\n";
        }
    }
    station.Send(lines);
    // Every line taken: the console answers the marker after the last one (a line takes the
    // console well under a millisecond; a busy core may make that many times longer).
    const std::string taken = station.Run("", 60000);
    ASSERT_EQ(taken.rfind("(timeout)", 0), std::string::npos) << station.Output();
    // Silent until the station has given up on a buffer after its last send (on a busy core that
    // may come while the console still takes the lines).
    const std::string givenUp = "Global::Timeout RmNode[SN778]";
    if (station.Output().find(givenUp) == std::string::npos) {
        EXPECT_TRUE(station.WaitFor(givenUp, static_cast<int>(kSlowCore * GLOB_RESEND_HORIZON_MS))) << station.Output();
    }
    unit.SetSilent(false);

    // The unit ends with every value the console set. It waits as long as the unit keeps taking
    // updates: the station sends one whenever the last was answered, so a catch-up that has
    // stopped shows as a unit that takes none for several horizons.
    int differ = 0;
    std::string text;
    int updates = unit.Updates();
    auto lastProgress = std::chrono::steady_clock::now();
    for (;;) {
        text = Compared(UnitBands(), &differ);
        const auto now = std::chrono::steady_clock::now();
        if (unit.Updates() != updates) {
            updates = unit.Updates();
            lastProgress = now;
        }
        if (differ == 0 || now - lastProgress >= kSlowCore * kHorizon) {
            break;
        }
        station.Run("");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    std::printf("unit's graphic-EQ values (%i updates taken), %i of %i differ from what the station was set to:\n%s",
                unit.Updates(), differ, MODEL_CHANNELS * MODEL_GEQ_BANDS, text.c_str());
    EXPECT_EQ(differ, 0);

    // And the station holds those values itself.
    std::vector<std::vector<int>> listed(MODEL_CHANNELS);
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        const std::vector<int> geq =
            ConsoleListing_Values(station.Run("net:setting " + std::to_string(ch + 1)), "GraphEq:");
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            const size_t i = static_cast<size_t>(kFirstBandIndex + band);
            listed[static_cast<size_t>(ch)].push_back(i < geq.size() ? geq[i] : -999);
        }
    }
    int stationDiffer = 0;
    const std::string stationText = Compared(listed, &stationDiffer);
    std::printf("station's graphic-EQ values, %i differ:\n%s", stationDiffer, stationText.c_str());
    EXPECT_EQ(stationDiffer, 0);
    station.Send("exit");
    EXPECT_EQ(station.WaitExit(), 0);
}
