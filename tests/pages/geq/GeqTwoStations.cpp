// Graphic-EQ edits made with the front-panel keys of one station reach a second station: station
// A is panel-drive (the station software with its front panel, played from a script) in the
// test's own network namespace, station B a headless station in a second namespace joined by a
// veth pair. A gain stepped on A's graphic-EQ page, a step of the All-channels curve and a group
// reset on A's Group page arrive in B's model and in B's settings file.
#include "RORiv/Node/ByteOrder.h"
#include "device/model/SettingsImage.h"
#include "support/ConsoleListing.h"
#include "support/ScratchFolder.h"
#include "support/StationProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sched.h>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUdpPort = "4019";
constexpr int kFirstGeqBandIndex = 5;  // the bands follow in/out, style, low cut and two more

// The graphic-EQ values of channel ch (0-based) as B's console lists them.
std::vector<int> ListedGraphicEq(Station& b, int ch)
{
    const std::string text = b.Run("net:setting " + std::to_string(ch + 1));
    return ConsoleListing_Values(text, "GraphEq:");
}

int ListedBand(Station& b, int ch, int band)
{
    const std::vector<int> v = ListedGraphicEq(b, ch);
    const size_t i = static_cast<size_t>(kFirstGeqBandIndex + band);
    return i < v.size() ? v[i] : -999;
}

int FileBand(const std::string& path, int ch, int band)
{
    std::ifstream file(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() != ImageLayout::Size) {
        return -999;
    }
    const size_t at = ImageLayout::Channels + static_cast<size_t>(ch) * ChannelLayout::Size + ChannelLayout::Geq +
                      2 * static_cast<size_t>(kFirstGeqBandIndex + band);
    return Le_GetI16(&bytes[at]);
}

struct Expected {
    int ch;
    int band;
    int value;
};

// Each expected value, polled until all hold or the time is up; the mismatches as text.
template <class Read>
std::string Mismatches(const std::vector<Expected>& expected, Read read, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        std::string wrong;
        for (const Expected& e : expected) {
            const int v = read(e.ch, e.band);
            if (v != e.value) {
                wrong += "ch " + std::to_string(e.ch) + " band " + std::to_string(e.band) + ": " + std::to_string(v) +
                         " not " + std::to_string(e.value) + "\n";
            }
        }
        if (wrong.empty() || std::chrono::steady_clock::now() >= until) {
            return wrong;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
}

// Station A: panel-drive playing the script, then waiting for more steps, so that it keeps
// sending what it queued until the test has seen it arrive on B and says "quit".
std::vector<std::string> DriveArgs(const std::string& folder, const std::string& script)
{
    return {SONVALE_PANEL_DRIVE_PROGRAM,
            "--root",
            folder + "/a",
            "--com",
            "0",
            "--udp-port",
            kUdpPort,
            "--any-network",
            "--out",
            folder,
            "--script",
            script,
            "--interactive"};
}

class GeqTwoStations : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string why = EnterOwnNamespaceJoinedBy(link); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    // B: a headless station in the second namespace, its root at rootB.
    bool StartB(Station& b, const std::string& rootB)
    {
        std::vector<std::string> args = link.Enter();
        for (const std::string& a :
             {std::string(SONVALE_HEADLESS_PROGRAM), std::string("--root"), rootB, std::string("--com"),
              std::string("0"), std::string("--udp-port"), std::string(kUdpPort), std::string("--serial"),
              std::string("2002"), std::string("--name"), std::string("DeskB")}) {
            args.push_back(a);
        }
        return b.Spawn(args) && b.WaitFor("Meter Initialize");
    }
    Link link;
    ScratchFolder folder{"geq-stations"};
};

TEST_F(GeqTwoStations, KeysOnOneStationStepBandsAndAGroupResetFlattensExactlyTheMembersOnThePeer)
{
    ASSERT_FALSE(folder.Path().empty());
    const std::string rootB = folder.Path() + "/b";
    Station b;
    ASSERT_TRUE(StartB(b, rootB)) << b.Output();

    // A: channel 1 (index 0) band 15 up 1.5 dB on the graphic-EQ page; every channel's band 10
    // up 2 dB on the All-channels page; channels 3 and 4 (indexes 2 and 3) made a group on the
    // Group page by clicks and OK, and reset there (the reset key twice: open the dialog,
    // confirm; the dialog closes when the reset, which runs beside the panel, is done).
    const std::string script = folder.Path() + "/a.drive";
    std::ofstream(script) << "await observers 1 60000\n"
                             "key page4\n"
                             "expect channel 0\n"
                             "turn enc4 6\n"
                             "key page10\n"
                             "turn enc2 -5\n"
                             "turn enc4 8\n"
                             "key page11\n"
                             "click 49 200\n"
                             "key ok\n"
                             "click 67 200\n"
                             "key ok\n"
                             "key reset\n"
                             "key reset\n"
                             "await work idle 30000\n"
                             "expect modal closed\n"
                             "snap group-reset\n";
    Station a;
    ASSERT_TRUE(a.Spawn(DriveArgs(folder.Path(), script)));
    // Reading what A prints keeps its pipe from filling; the snapshot's path is its last line.
    EXPECT_TRUE(a.WaitFor("group-reset.png", 120000)) << a.Output();

    const std::vector<Expected> expected = {
        {0, 15, 6}, {0, 10, 8}, {1, 10, 8}, {4, 10, 8}, {63, 10, 8}, {1, 15, 0}, {2, 10, 0}, {3, 10, 0},
    };
    EXPECT_EQ(Mismatches(
                  expected, [&b](int ch, int band) { return ListedBand(b, ch, band); }, 20000),
              "")
        << b.Output();
    const std::string fileB = rootB + "/settings.svl";
    EXPECT_EQ(Mismatches(
                  expected, [&fileB](int ch, int band) { return FileBand(fileB, ch, band); }, 30000),
              "");
    a.Send("quit");
    EXPECT_EQ(a.WaitExit(), 0) << a.Output();
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
}

// Channel 1's graphic EQ copied on A's graphic-EQ page and pasted on its All-channels page (the
// paste key twice: open the box, confirm) reaches every channel of B.
TEST_F(GeqTwoStations, AGraphicEqPastedIntoAllChannelsReachesEveryChannelOfThePeer)
{
    ASSERT_FALSE(folder.Path().empty());
    const std::string rootB = folder.Path() + "/b";
    Station b;
    ASSERT_TRUE(StartB(b, rootB)) << b.Output();

    const std::string script = folder.Path() + "/a.drive";
    std::ofstream(script) << "await observers 1 60000\n"
                             "key page4\n"
                             "expect channel 0\n"
                             "turn enc4 6\n"
                             "key copy\n"
                             "key page10\n"
                             "key paste\n"
                             "key paste\n"
                             "await work idle 30000\n"
                             "expect modal closed\n"
                             "snap pasted\n";
    Station a;
    ASSERT_TRUE(a.Spawn(DriveArgs(folder.Path(), script)));
    EXPECT_TRUE(a.WaitFor("pasted.png", 120000)) << a.Output();

    const std::vector<Expected> expected = {{0, 15, 6}, {1, 15, 6}, {31, 15, 6}, {63, 15, 6}, {63, 14, 0}};
    EXPECT_EQ(Mismatches(
                  expected, [&b](int ch, int band) { return ListedBand(b, ch, band); }, 20000),
              "")
        << b.Output();
    a.Send("quit");
    EXPECT_EQ(a.WaitExit(), 0) << a.Output();
    b.Send("exit");
    EXPECT_EQ(b.WaitExit(), 0);
}

}  // namespace
