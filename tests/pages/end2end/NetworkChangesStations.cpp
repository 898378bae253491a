// Changes that reach the front panel from the network while its pages are open, played on the
// real front panel and device software (panel-drive) in a cluster of three network namespaces
// joined by a bridge: a unit peer that feeds channels 1..8 and sends sets (command 128) to the
// panel's station as any peer may, the panel's station, and a second station that observes it.
//
// A stereo link made by the unit at run time is what the All-channels, Group and graphic-EQ
// pages then work with: the second station receives each add once and ends with the pair
// changed once. Bands pushed to their limit by the unit light the markers of the open
// All-channels and Group pages, and a band frequency moved by the unit re-sorts the open
// parametric page's type icons, each as the page would show it when opened afresh.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "device/bridge/ParamBridge.h"
#include "support/ChildProcess.h"
#include "support/ConsoleListing.h"
#include "support/Golden.h"
#include "support/StationFrames.h"
#include "support/StationProcess.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUdpPort = "4023";
constexpr uint32_t kPanelAddress = 0x0A630002;  // 10.99.0.2, the panel's host on the bridge
constexpr int kFirstGeqBandIndex = 5;           // the listing's graphic-EQ values: bands after five others

// Panel ids of the values the test sets or reads (the device model maps each to a channel and
// a model id).
constexpr int32_t PairLinkId(int ch) { return 0x1180 + ch; }
constexpr int32_t GeqGainId(int ch, int band) { return 0x4005 + 36 * ch + band; }
constexpr int32_t GeqLowCutId(int ch) { return 0x4004 + 36 * ch; }
constexpr int32_t PeqFreqId(int ch, int band) { return 0x3002 + 26 * ch + 4 * band; }

std::string Hex(int32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
    return text;
}

// A panel-drive process played a line of steps at a time (--interactive).
class Panel {
public:
    bool Spawn(const std::vector<std::string>& args)
    {
        return child_.Spawn(args, true) && ReadUntil("panel-drive: ready", 120000);
    }

    // Plays the steps; "" when the driver answered ok, else what it said.
    std::string Play(const std::string& steps, int ms = 120000)
    {
        if (!child_.Write(steps + "\n")) {
            return "(write failed)";
        }
        if (!ReadUntil("panel-drive: ", ms)) {
            return "(no answer) " + text_;
        }
        const size_t answer = position_;
        if (!ReadUntil("\n", 10000)) {
            return "(no answer) " + text_;
        }
        return text_.compare(answer, 2, "ok") == 0 ? "" : text_.substr(answer) + text_;
    }

    std::string Output() const { return text_; }
    void Kill() { child_.Kill(); }

private:
    // Reads until the text has appeared after the read position; the position moves past it.
    bool ReadUntil(const std::string& what, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = text_.find(what, position_);
            if (at != std::string::npos) {
                position_ = at + what.size();
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || child_.ReadSome(&text_, static_cast<int>(left.count())) < 0) {
                return false;
            }
        }
    }
    ChildProcess child_;
    std::string text_;
    size_t position_ = 0;
};

// The colour of panel pixel (x, y) of a doubled snap as 0xRRGGBB.
uint32_t Pixel(const GoldenPicture& snap, int x, int y)
{
    const size_t at = (size_t(2 * y) * size_t(snap.width) + size_t(2 * x)) * 3;
    return at + 2 < snap.rgb.size()
               ? (uint32_t{snap.rgb[at]} << 16) | (uint32_t{snap.rgb[at + 1]} << 8) | snap.rgb[at + 2]
               : 0;
}

// The pixels of a panel rectangle of a doubled snap.
std::vector<uint32_t> Area(const GoldenPicture& snap, int x, int y, int w, int h)
{
    std::vector<uint32_t> pixels;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            pixels.push_back(Pixel(snap, x + i, y + j));
        }
    }
    return pixels;
}

bool Yellow(uint32_t rgb) { return (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) > 0xC0 && (rgb & 0xFF) < 0x40; }
bool Blue(uint32_t rgb) { return (rgb & 0xFF) > (rgb >> 16) + 0x60; }

// The marker row of the graphic-EQ band editors: 29 markers of 4 x 4 pixels.
std::vector<uint32_t> Markers(const GoldenPicture& snap) { return Area(snap, 24, 26, 284, 4); }
bool MarkerLit(const GoldenPicture& snap, int band) { return Yellow(Pixel(snap, 25 + 10 * band, 27)); }
// A cell of the Group page's grid is blue while its channel is a member.
bool CellMember(const GoldenPicture& snap, int ch)
{
    const int c = ch % 16;
    return Blue(Pixel(snap, (c < 8 ? 11 + 18 * c : 17 + 18 * c) + 2, 197 + 9 * (ch / 16) + 2));
}
// The parametric page's six type icons with their focus rings.
std::vector<uint32_t> Icons(const GoldenPicture& snap) { return Area(snap, 182, 166, 134, 23); }

class NetworkChangesStations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A program that has ended answers a write with an error, not by ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
            GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
        }
        if (!Bridge_Up() || !panelHost.Up(2) || !stationHost.Up(3)) {
            GTEST_SKIP() << "cannot bridge three namespaces here";
        }
        ASSERT_TRUE(unit.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), 0));
        std::vector<std::string> args = stationHost.Enter();
        for (const char* a :
             {SONVALE_HEADLESS_PROGRAM, "--com", "0", "--udp-port", kUdpPort, "--serial", "3003", "--name", "DeskB"}) {
            args.emplace_back(a);
        }
        args.emplace_back("--root");
        args.push_back(folder + "/b");
        ASSERT_TRUE(station.Spawn(args));
        ASSERT_TRUE(station.WaitFor("Meter Initialize", 60000)) << station.Output();
        // The station traces every item it receives from the panel's station.
        station.Run("vqm:trace 8 on");

        std::vector<std::string> drive = panelHost.Enter();
        for (const std::string& a :
             {std::string(SONVALE_PANEL_DRIVE), std::string("--any-network"), std::string("--interactive"),
              std::string("--com"), std::string("0"), std::string("--udp-port"), std::string(kUdpPort),
              std::string("--serial"), std::string("2002"), std::string("--name"), std::string("DeskA"),
              std::string("--root"), folder + "/a", std::string("--out"), folder}) {
            drive.push_back(a);
        }
        ASSERT_TRUE(panel.Spawn(drive)) << panel.Output();
        // The unit's channels are present and the second station observes the panel's.
        ASSERT_EQ(panel.Play("await present 7 90000 await observers 1 90000"), "");
        ASSERT_TRUE(FindPanelDataPort()) << panel.Output();
    }

    void TearDown() override
    {
        panel.Kill();
        station.Send("exit");
        station.WaitExit(20000);
        std::filesystem::remove_all(folder);
    }

    // The panel's data port, asked for on its service port as a searcher would.
    bool FindPanelDataPort()
    {
        plat::UdpSocket searcher;
        if (searcher.Open() != 0 || searcher.Bind(plat::UDP_ANY_ADDRESS, 0) != 0) {
            return false;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            searcher.SendTo(Request(4242),
                            plat::UdpEndpoint{kPanelAddress, static_cast<uint16_t>(std::atoi(kUdpPort))});
            std::vector<uint8_t> reply;
            plat::UdpEndpoint from;
            SocketSearchResult r;
            if (ReceiveWithin(searcher, &reply, &from, 200) &&
                SocketSearch_ParseReply(reply, reply.size(), from.ip, &r) == SocketReplyCheck::Ok &&
                from.ip == kPanelAddress) {
                panelData = plat::UdpEndpoint{kPanelAddress, r.dataPort};
                return true;
            }
        }
        return false;
    }

    // The unit sets the panel id's device value on the panel's station (command 128).
    void UnitSets(int32_t panelId, int32_t value)
    {
        int32_t channel = 0;
        uint32_t modelId = 0;
        ASSERT_EQ(ParamBridge_Map(static_cast<uint32_t>(panelId), &channel, &modelId), 0);
        ASSERT_TRUE(unit.Send(SetRequestDatagram(++sequence, channel, modelId, value), panelData));
    }

    // The unit sets the panel id, then a mark the panel's station applies after it: once the
    // driver has seen the mark, the panel has been told of the set before it.
    void UnitSetsAndPanelHears(int32_t panelId, int32_t value)
    {
        UnitSets(panelId, value);
        ++marks;
        UnitSets(GeqLowCutId(63), marks);
        ASSERT_EQ(panel.Play("await " + Hex(GeqLowCutId(63)) + " " + std::to_string(marks) + " 30000"), "");
    }

    GoldenPicture Snap(const std::string& name)
    {
        GoldenPicture picture;
        EXPECT_EQ(panel.Play("snap " + name), "");
        EXPECT_TRUE(Golden_ReadPng(folder + "/" + name + ".png", &picture)) << name;
        std::filesystem::create_directories(Golden_ArtifactsDir());
        Golden_WritePng(Golden_ArtifactsDir() + "/NetworkChangesStations." + name + ".png", picture);
        return picture;
    }

    // Band `band` of channel ch (0-based) as the second station lists it, polled until it holds
    // the value or the time is up; the value last listed.
    int StationBand(int ch, int band, int value)
    {
        int v = -999;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            const std::vector<int> listed =
                ConsoleListing_Values(station.Run("net:setting " + std::to_string(ch + 1)), "GraphEq:");
            const size_t i = static_cast<size_t>(kFirstGeqBandIndex + band);
            v = i < listed.size() ? listed[i] : -999;
            if (v == value) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        } while (std::chrono::steady_clock::now() < until);
        return v;
    }

    // The channels (1-based, as traced) of the items the second station received for the
    // panel id's model value with this value; add items when add is set.
    std::set<int> Received(int band, bool add, int32_t value)
    {
        int32_t channel = 0;
        uint32_t modelId = 0;
        ParamBridge_Map(static_cast<uint32_t>(GeqGainId(0, band)), &channel, &modelId);
        if (add) {
            modelId |= MODEL_MODE_ADD << 12;
        }
        char tail[64];
        std::snprintf(tail, sizeof tail, "] Model[0x%04x] Val[%d]", static_cast<unsigned>(modelId),
                      static_cast<int>(value));
        std::set<int> channels;
        const std::string text = station.Output();
        for (size_t at = text.find("Global::Upd Ch["); at != std::string::npos;
             at = text.find("Global::Upd Ch[", at + 1)) {
            const size_t close = text.find(']', at);
            if (close != std::string::npos && text.compare(close, std::strlen(tail), tail) == 0) {
                channels.insert(std::atoi(text.c_str() + at + std::strlen("Global::Upd Ch[")));
            }
        }
        return channels;
    }

    Host panelHost;
    Host stationHost;
    std::string folder = [] {
        char pattern[] = "/tmp/network-changes-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    PeerUnit unit;
    Station station;
    Panel panel;
    plat::UdpEndpoint panelData;
    uint16_t sequence = 0;
    int32_t marks = 0;
};

}  // namespace

TEST_F(NetworkChangesStations, APairLinkedByTheUnitIsEditedOnceByTheAllChannelsGroupAndGraphicEqPages)
{
    // The unit links channels 5 and 6 while channel 1 is current.
    UnitSets(PairLinkId(4), 1);
    ASSERT_EQ(panel.Play("await " + Hex(PairLinkId(4)) + " 1 30000 expect channel 0"), "");

    // All channels, band 15 (1 kHz) up 1 dB: every channel once, the linked pair through its
    // even channel.
    ASSERT_EQ(panel.Play("key page10 turn enc4 4"), "");
    for (int ch : {0, 4, 5, 6, 63}) {
        EXPECT_EQ(panel.Play("await " + Hex(GeqGainId(ch, 15)) + " 4 10000"), "") << "channel " << ch + 1;
        EXPECT_EQ(StationBand(ch, 15, 4), 4) << "channel " << ch + 1 << " on the second station";
    }
    const std::set<int> added = Received(15, true, 4);
    EXPECT_EQ(added.size(), 63u);
    EXPECT_EQ(added.count(6), 0u) << "channel 6 follows channel 5";

    // Group: OK on channel 6's cell makes the pair a member; band 16 up 1 dB reaches the pair once.
    ASSERT_EQ(panel.Play("key page11 click 105 201 key ok turn enc2 1 turn enc4 4"), "");
    const GoldenPicture group = Snap("group-pair");
    EXPECT_TRUE(CellMember(group, 4)) << "channel 5 joined with its partner";
    EXPECT_FALSE(CellMember(group, 6));
    for (int ch : {4, 5}) {
        EXPECT_EQ(panel.Play("await " + Hex(GeqGainId(ch, 16)) + " 4 10000"), "") << "channel " << ch + 1;
        EXPECT_EQ(StationBand(ch, 16, 4), 4) << "channel " << ch + 1 << " on the second station";
    }
    EXPECT_EQ(Received(16, true, 4), std::set<int>{5});

    // Graphic EQ: the wheel passes over the linked partner (5 to 7), and band 16 of channel 7
    // changes alone.
    ASSERT_EQ(panel.Play("key page4 turn wheel 4 expect channel 4 turn wheel 1 expect channel 6 turn enc4 4"), "");
    EXPECT_EQ(panel.Play("await " + Hex(GeqGainId(6, 16)) + " 4 10000"), "");
    EXPECT_EQ(StationBand(6, 16, 4), 4);
    EXPECT_EQ(StationBand(4, 16, 4), 4) << "the pair keeps its one step";
    EXPECT_EQ(Received(16, false, 4), std::set<int>{7});
}

TEST_F(NetworkChangesStations, BandsTheUnitChangesShowOnTheOpenPagesAsOnAFreshVisit)
{
    // All channels: the unit pushes band 20 of channel 3 to +12 dB while the page is open.
    ASSERT_EQ(panel.Play("key page10"), "");
    const GoldenPicture before = Snap("all-before");
    EXPECT_FALSE(MarkerLit(before, 20));
    UnitSetsAndPanelHears(GeqGainId(2, 20), 48);
    const GoldenPicture remote = Snap("all-remote");
    EXPECT_TRUE(MarkerLit(remote, 20));
    ASSERT_EQ(panel.Play("key page4 key page10"), "");
    EXPECT_TRUE(Markers(remote) == Markers(Snap("all-reopened")));

    // Group of channels 5 and 6: the unit pushes band 5 of channel 6 to -12 dB; the marker of
    // band 20 stays dark, channel 3 being no member.
    ASSERT_EQ(panel.Play("key page11 click 87 201 key ok click 105 201 key ok"), "");
    EXPECT_FALSE(MarkerLit(Snap("group-before"), 5));
    UnitSetsAndPanelHears(GeqGainId(5, 5), -48);
    const GoldenPicture group = Snap("group-remote");
    EXPECT_TRUE(MarkerLit(group, 5));
    EXPECT_FALSE(MarkerLit(group, 20));
    ASSERT_EQ(panel.Play("key page10 key page11"), "");
    EXPECT_TRUE(Markers(group) == Markers(Snap("group-reopened")));

    // Parametric EQ of channel 1: the unit moves band 2 above every other band; its icon moves
    // to its new place among them.
    ASSERT_EQ(panel.Play("key page3"), "");
    const GoldenPicture icons = Snap("peq-before");
    UnitSetsAndPanelHears(PeqFreqId(0, 1), 509);
    const GoldenPicture moved = Snap("peq-remote");
    EXPECT_FALSE(Icons(moved) == Icons(icons)) << "the order changed";
    ASSERT_EQ(panel.Play("key page4 key page3"), "");
    EXPECT_TRUE(Icons(moved) == Icons(Snap("peq-reopened")));
}
