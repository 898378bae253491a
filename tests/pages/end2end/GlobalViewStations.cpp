// The Global view played on the real front panel and device software (panel-drive) in a cluster
// of three network namespaces joined by a bridge: a small unit peer that announces its input map
// in a ">" service text, the panel's station, and a second station. The unit's channels show on
// the panel's grid; an input mapped on the I/O settings page reaches the unit as the map command
// and shows in the station's cluster listing; a channel renamed on the channel config page is
// seen by the second station.
//
// The views follow the cluster while they are shown: the grid loses the channels of a unit that
// leaves, the Setup and Utility pages show the values a unit sets, and the Local view shows the
// unit that the Setup page's device name names.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "device/bridge/ParamBridge.h"
#include "support/ChildProcess.h"
#include "support/Golden.h"
#include "support/StationFrames.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kUdpPort = "4017";

// A program driven over its standard input and output.
class Program {
public:
    bool Spawn(const std::vector<std::string>& args) { return child_.Spawn(args, true); }

    // Reads until the text has appeared after the read position; consumes through it.
    bool WaitFor(const std::string& text, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = buffer_.find(text);
            if (at != std::string::npos) {
                all_ += buffer_.substr(0, at + text.size());
                buffer_.erase(0, at + text.size());
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || child_.ReadSome(&buffer_, static_cast<int>(left.count())) < 0) {
                return false;
            }
        }
    }

    // Polls a console command until its output holds the text (true) or the time is up.
    bool Eventually(const std::string& command, const std::string& text, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            child_.Write(command + "\nsys:ismask 0x4000\n");
            const size_t before = all_.size();
            if (WaitFor("mask: 0x00004000 enabled:", 10000) && all_.find(text, before) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
        return false;
    }

    void Send(const std::string& line) { child_.Write(line + "\n"); }
    std::string Output() const { return all_ + buffer_; }
    void Kill() { child_.Kill(); }
    int WaitExit(int ms)
    {
        const std::optional<int> status = child_.WaitExit(ms);
        if (!status) {
            child_.Kill();
            return -1;
        }
        child_.Close();
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
    }

private:
    ChildProcess child_;
    std::string buffer_;
    std::string all_;
};

struct Folder {
    std::string path;
    Folder()
    {
        char pattern[] = "/tmp/global-view-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

// The cell of channel k on a doubled panel picture: its left stripe is green when the channel is
// present, the grey of the page when it is not.
bool CellPresent(const GoldenPicture& picture, int k)
{
    const int x = 2 * (9 + 38 * (k % 8) + 2);
    const int y = 2 * (23 + 13 * (k / 8) + 5);
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)) * 3;
    const int r = picture.rgb[at];
    const int g = picture.rgb[at + 1];
    return g > r + 50;
}

// The doubled snap's pixel at panel point (x, y).
std::array<int, 3> Pixel(const GoldenPicture& picture, int x, int y)
{
    const size_t at =
        (static_cast<size_t>(2 * y) * static_cast<size_t>(picture.width) + static_cast<size_t>(2 * x)) * 3;
    return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
}

GoldenPicture Snap(const std::string& path)
{
    GoldenPicture picture;
    EXPECT_TRUE(Golden_ReadPng(path, &picture)) << path;
    return picture;
}

// panel-drive in a host's namespace on its own root, snapping into out, playing a script file.
std::vector<std::string> DriveArgs(const Host& host, const std::string& folder, const std::string& out,
                                   const std::string& script, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> drive = host.Enter();
    for (const std::string& a :
         {std::string(SONVALE_PANEL_DRIVE), std::string("--any-network"), std::string("--com"), std::string("0"),
          std::string("--udp-port"), std::string(kUdpPort), std::string("--root"), folder + "/b", std::string("--out"),
          out, std::string("--script"), script}) {
        drive.push_back(a);
    }
    drive.insert(drive.end(), extra.begin(), extra.end());
    return drive;
}

// A unit that finds the panel's station by a search on its service port and then sets values on
// it (command 128) from its data socket, as any peer may.
class SettingUnit {
public:
    bool FindStation()
    {
        if (socket_.Open() != 0 || socket_.Bind(plat::UDP_ANY_ADDRESS, 0) != 0) {
            return false;
        }
        const plat::UdpEndpoint service{(10u << 24) | (99u << 16) | 2u, static_cast<uint16_t>(std::atoi(kUdpPort))};
        for (int attempt = 0; attempt < 120 && station_.port == 0; ++attempt) {
            socket_.SendTo(Request(PeerUnit::kSerial), service);
            std::vector<uint8_t> reply;
            if (ReceiveWithin(socket_, &reply, nullptr, 500) && reply.size() == SOCKET_REPLY_SIZE) {
                station_ = plat::UdpEndpoint{service.ip, static_cast<uint16_t>(reply[8] << 8 | reply[9])};
            }
        }
        return station_.port != 0;
    }
    // One set of the items, each of its own channel.
    void Set(const std::vector<GlobItem>& items)
    {
        uint8_t payload[512];
        const int n = GlobMsg_EncodeItems(payload, GLOB_CMD_SET, ++sequence_, items);
        ASSERT_GT(n, 0);
        socket_.SendTo(RequestDatagram(sequence_, std::span<const uint8_t>(payload, static_cast<size_t>(n))), station_);
    }
    // The device value behind a panel id, then the mark after it in a set of its own: once the
    // panel holds the mark, the set before it has been applied and told to the pages.
    void SetThenMark(const GlobItem& item)
    {
        Set({item});
        ++marks_;
        Set({Value(kMarkId, marks_)});
    }
    static GlobItem Value(int32_t panelId, int32_t value)
    {
        int32_t channel = 0;
        uint32_t modelId = 0;
        EXPECT_EQ(ParamBridge_Map(static_cast<uint32_t>(panelId), &channel, &modelId), 0);
        GlobItem item;
        item.address = ModelId_WireAddress(channel, modelId);
        item.value = value;
        return item;
    }
    // The low cut of channel 64: shown on none of the pages these tests look at.
    static constexpr int32_t kMarkId = 0x4004 + 36 * 63;

private:
    plat::UdpSocket socket_;
    plat::UdpEndpoint station_{};
    uint16_t sequence_ = 0;
    int32_t marks_ = 0;
};

class GlobalViewStations : public ::testing::Test {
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
    }
    Host panelHost;
    Host stationHost;
    Folder folder;
};

}  // namespace

TEST_F(GlobalViewStations, TheUnitShowsOnTheGridAndAMapAndANameMadeOnThePanelReachTheCluster)
{
    PeerUnit unit;
    ASSERT_TRUE(unit.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), 10));
    Program station;
    std::vector<std::string> args = stationHost.Enter();
    for (const char* a : {SONVALE_HEADLESS_PROGRAM, "--com", "0", "--udp-port", kUdpPort, "--serial", "3003", "--name",
                          "DeskC", "--root"}) {
        args.emplace_back(a);
    }
    args.push_back(folder.path + "/c");
    ASSERT_TRUE(station.Spawn(args));
    ASSERT_TRUE(station.WaitFor("Meter Initialize", 60000)) << station.Output();

    const std::string out = folder.path + "/out";
    const std::string script = R"(
        await present 17 90000      # the unit's channels 11..18
        key page2                   # the Global view opens on the cluster as it is now
        snap grid
        click 20 28                 # channel 1
        key ok                      # the I/O settings
        key down key down key down key down   # EXIT, Auto setup, Link, Input, Device
        key up                      # the input
        turn value 1                # input 1 of the unit, the first device listed
        key ok                      # mapped
        snap mapped
        key up key up key up key ok # back to the overview
        turn value 1 key ok         # the channel config
        key down key down key down key down key ok   # the name on the keyboard
        type Kick
        await observers 1 90000
        click 100 167               # Done
        wait 60000
    )";
    std::ofstream(folder.path + "/script") << script;
    Program panel;
    std::vector<std::string> drive = panelHost.Enter();
    for (const std::string& a :
         {std::string(SONVALE_PANEL_DRIVE), std::string("--any-network"), std::string("--console"),
          std::string("--com"), std::string("0"), std::string("--udp-port"), std::string(kUdpPort),
          std::string("--root"), folder.path + "/b", std::string("--out"), out, std::string("--script"),
          folder.path + "/script"}) {
        drive.push_back(a);
    }
    ASSERT_TRUE(panel.Spawn(drive));

    // The grid shows the unit's eight channels present, and nothing else.
    ASSERT_TRUE(panel.WaitFor(out + "/grid.png", 120000)) << panel.Output();
    GoldenPicture grid;
    ASSERT_TRUE(Golden_ReadPng(out + "/grid.png", &grid));
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(CellPresent(grid, k), k >= 10 && k <= 17) << "channel " << k + 1;
    }

    // The map reaches the unit as its command, and the station lists it.
    ASSERT_TRUE(panel.WaitFor(out + "/mapped.png", 60000)) << panel.Output();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!unit.Mapped() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(unit.Mapped()) << unit.Seen();
    EXPECT_TRUE(panel.Eventually("net:cluster", " 1 12 13 14 15 16 17 18\n", 30000)) << panel.Output();

    // The name typed on the panel reaches the second station.
    EXPECT_TRUE(station.Eventually("net:channel 1", " Kick ", 120000)) << station.Output() << panel.Output();

    panel.Kill();
    station.Send("exit");
    EXPECT_EQ(station.WaitExit(20000), 0);
}

TEST_F(GlobalViewStations, TheSelectorShowsItsFocusAndTheGridLosesTheChannelsOfAUnitThatLeaves)
{
    std::optional<PeerUnit> unit;
    unit.emplace();
    ASSERT_TRUE(unit->Start(static_cast<uint16_t>(std::atoi(kUdpPort)), 10));
    const std::string out = folder.path + "/out";
    std::ofstream(folder.path + "/script") << R"(
        await present 17 90000      # the unit's channels 11..18
        key page2
        snap present
        await absent 17 90000       # the unit has left the cluster
        snap gone                   # once its notification has reached the shown page
    )";
    Program panel;
    ASSERT_TRUE(panel.Spawn(DriveArgs(panelHost, folder.path, out, folder.path + "/script")));
    ASSERT_TRUE(panel.WaitFor(out + "/present.png", 120000)) << panel.Output();
    const GoldenPicture present = Snap(out + "/present.png");
    // The selector, the page's one field that takes the focus, is drawn focused (green).
    const std::array<int, 3> selector = Pixel(present, 228, 133);
    EXPECT_TRUE(selector[1] > 200 && selector[0] < 60 && selector[2] < 60)
        << selector[0] << "," << selector[1] << "," << selector[2];
    for (int k = 8; k < 20; ++k) {
        EXPECT_EQ(CellPresent(present, k), k >= 10 && k <= 17) << "channel " << k + 1;
    }

    unit.reset();  // it answers no search any more
    ASSERT_TRUE(panel.WaitFor(out + "/gone.png", 120000)) << panel.Output();
    const GoldenPicture gone = Snap(out + "/gone.png");
    for (int k = 8; k < 20; ++k) {
        EXPECT_FALSE(CellPresent(gone, k)) << "channel " << k + 1;
    }
    EXPECT_EQ(panel.WaitExit(20000), 0) << panel.Output();
}

TEST_F(GlobalViewStations, TheSetupAndUtilityPagesShowTheValuesAUnitSetsWhileTheyAreOpen)
{
    const std::string out = folder.path + "/out";
    std::ofstream(folder.path + "/script") << R"(
        key page8 key down key down key right   # Network and device, open
        snap setupbefore
        await 0x901B 2 90000        # the unit's cluster letter C has arrived
        snap setupremote            # once its notification has reached the page
        key page9 key page8
        snap setupreopened
        key page9
        snap utilitybefore
        await 0xA004 1 90000        # "Show preset name" on, from the unit
        snap utilityremote
        key page8 key page9
        snap utilityreopened
    )";
    Program panel;
    ASSERT_TRUE(panel.Spawn(DriveArgs(panelHost, folder.path, out, folder.path + "/script")));

    // The unit reaches the panel's station on its data port, as it finds it by a search.
    plat::UdpSocket unit;
    ASSERT_EQ(unit.Open(), 0);
    ASSERT_EQ(unit.Bind(plat::UDP_ANY_ADDRESS, 0), 0);
    const plat::UdpEndpoint service{(10u << 24) | (99u << 16) | 2u, static_cast<uint16_t>(std::atoi(kUdpPort))};
    plat::UdpEndpoint station{};
    for (int attempt = 0; attempt < 120 && station.port == 0; ++attempt) {
        unit.SendTo(Request(PeerUnit::kSerial), service);
        std::vector<uint8_t> reply;
        if (ReceiveWithin(unit, &reply, nullptr, 500) && reply.size() == SOCKET_REPLY_SIZE) {
            station = plat::UdpEndpoint{service.ip, static_cast<uint16_t>(reply[8] << 8 | reply[9])};
        }
    }
    ASSERT_NE(station.port, 0) << panel.Output();
    auto set = [&](uint16_t seq, const std::vector<std::pair<uint32_t, int32_t>>& values) {
        std::vector<GlobItem> items;
        for (auto [id, value] : values) {
            GlobItem item;
            item.address = ModelId_WireAddress(64, id);
            item.value = value;
            items.push_back(item);
        }
        uint8_t payload[128];
        const int n = GlobMsg_EncodeItems(payload, GLOB_CMD_SET, seq, items);
        ASSERT_GT(n, 0);
        unit.SendTo(RequestDatagram(seq, std::span<const uint8_t>(payload, static_cast<size_t>(n))), station);
    };

    ASSERT_TRUE(panel.WaitFor(out + "/setupbefore.png", 60000)) << panel.Output();
    set(1, {{0xB09, 6}, {0xC00, 'C'}});  // device number 7, cluster C
    ASSERT_TRUE(panel.WaitFor(out + "/setupreopened.png", 120000)) << panel.Output();
    ASSERT_TRUE(panel.WaitFor(out + "/utilitybefore.png", 60000)) << panel.Output();
    set(2, {{0xC00 | 28, 1}, {0xC02, 1}});  // show preset name, channel sync
    ASSERT_TRUE(panel.WaitFor(out + "/utilityreopened.png", 120000)) << panel.Output();

    for (const char* page : {"setup", "utility"}) {
        const GoldenPicture before = Snap(out + "/" + page + "before.png");
        const GoldenPicture remote = Snap(out + "/" + page + "remote.png");
        const GoldenPicture reopened = Snap(out + "/" + page + "reopened.png");
        EXPECT_NE(before.rgb, reopened.rgb) << page << ": the unit's values change what the page shows";
        // The open page shows what it shows when opened again: nothing stale.
        EXPECT_EQ(remote.rgb, reopened.rgb) << page;
    }
    EXPECT_EQ(panel.WaitExit(20000), 0) << panel.Output();
}

TEST_F(GlobalViewStations, TheLocalViewShowsTheUnitThatTheSetupPagesDeviceNameNames)
{
    PeerUnit unit;
    ASSERT_TRUE(unit.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), 10));
    const std::string out = folder.path + "/out";
    std::ofstream(folder.path + "/script") << R"(
        await present 17 90000      # the unit "PeerUnit" feeds channels 11..18 from its inputs 1..8
        key page1
        snap before                 # this unit is "Peer", the station's name: no input of it
        key page8 key down key down key right key down key down key down key down   # Device name:
        key ok
        type Unit                   # "PeerUnit"
        click 100 167               # Done
        key page1
        snap after
    )";
    Program panel;
    ASSERT_TRUE(panel.Spawn(DriveArgs(panelHost, folder.path, out, folder.path + "/script", {"--name", "Peer"})));
    ASSERT_TRUE(panel.WaitFor(out + "/after.png", 120000)) << panel.Output();
    // Each input's strip shows its channel's input level field (white, green where focused) once
    // the unit is this one.
    const GoldenPicture before = Snap(out + "/before.png");
    const GoldenPicture after = Snap(out + "/after.png");
    auto field = [](const std::array<int, 3>& p) {
        const bool white = p[0] > 240 && p[1] > 240 && p[2] > 240;
        const bool focused = p[1] > 200 && p[0] < 60 && p[2] < 60;
        return white || focused;
    };
    for (int k = 0; k < 8; ++k) {
        const std::array<int, 3> was = Pixel(before, 12 + 38 * k, 42);
        const std::array<int, 3> is = Pixel(after, 12 + 38 * k, 42);
        EXPECT_FALSE(field(was)) << "input " << k + 1 << ": " << was[0] << "," << was[1] << "," << was[2];
        EXPECT_TRUE(field(is)) << "input " << k + 1 << ": " << is[0] << "," << is[1] << "," << is[2];
    }
    EXPECT_EQ(panel.WaitExit(20000), 0) << panel.Output();
}

TEST_F(GlobalViewStations, TheChannelBarAndTheLocalViewShowWhatAUnitSetsWhileTheyAreOpen)
{
    const std::string out = folder.path + "/out";
    std::ofstream(folder.path + "/script") << R"(
        snap barbefore              # the Channel page, channel 1
        await 0x48E0 1 90000        # the mark after the unit renamed channel 1
        snap barremote
        key page1 key page0
        snap barreopened
        key page1
        snap localbefore            # the Local view on its inputs
        await 0x48E0 2 90000        # the mark after the unit switched the I/O mode to outputs
        snap localremote
        key page0 key page1
        snap localreopened
    )";
    static_assert(SettingUnit::kMarkId == 0x48E0);
    Program panel;
    ASSERT_TRUE(panel.Spawn(DriveArgs(panelHost, folder.path, out, folder.path + "/script")));
    SettingUnit unit;
    ASSERT_TRUE(unit.FindStation()) << panel.Output();

    ASSERT_TRUE(panel.WaitFor(out + "/barbefore.png", 60000)) << panel.Output();
    GlobItem name;
    name.address = ModelId_WireAddress(0, ModelId_Make(MODEL_CLASS_NAME, 0, MODEL_MODE_STRING));
    name.isString = true;
    std::snprintf(name.text, sizeof name.text, "Overhead L");
    unit.SetThenMark(name);
    ASSERT_TRUE(panel.WaitFor(out + "/localbefore.png", 120000)) << panel.Output();
    unit.SetThenMark(SettingUnit::Value(0x9002, 1));
    ASSERT_TRUE(panel.WaitFor(out + "/localreopened.png", 120000)) << panel.Output();

    for (const char* page : {"bar", "local"}) {
        const GoldenPicture before = Snap(out + "/" + page + "before.png");
        const GoldenPicture remote = Snap(out + "/" + page + "remote.png");
        const GoldenPicture reopened = Snap(out + "/" + page + "reopened.png");
        EXPECT_TRUE(before.rgb != reopened.rgb) << page << ": the unit's change shows";
        // The open page shows what it shows when opened again: nothing stale.
        EXPECT_TRUE(remote.rgb == reopened.rgb) << page;
    }
    EXPECT_EQ(panel.WaitExit(20000), 0) << panel.Output();
}

TEST_F(GlobalViewStations, TheChannelPagesMetersLoseTheAbsentLookWhenTheirChannelComesWhileItIsOpen)
{
    const std::string out = folder.path + "/out";
    std::ofstream(folder.path + "/script") << R"(
        snap metersbefore           # the Channel page, channel 1 absent: no unit yet
        await present 0 90000       # the unit feeds channels 1..8
        snap found
        await 0x48E0 1 90000        # the mark the unit set after it was found
        snap metersremote
        key page1 key page0
        snap metersreopened
    )";
    Program panel;
    ASSERT_TRUE(panel.Spawn(DriveArgs(panelHost, folder.path, out, folder.path + "/script")));
    ASSERT_TRUE(panel.WaitFor(out + "/metersbefore.png", 60000)) << panel.Output();
    PeerUnit feeding;
    ASSERT_TRUE(feeding.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), 0));
    ASSERT_TRUE(panel.WaitFor(out + "/found.png", 120000)) << panel.Output();
    SettingUnit unit;
    ASSERT_TRUE(unit.FindStation()) << panel.Output();
    unit.Set({SettingUnit::Value(SettingUnit::kMarkId, 1)});
    ASSERT_TRUE(panel.WaitFor(out + "/metersreopened.png", 120000)) << panel.Output();

    const GoldenPicture before = Snap(out + "/metersbefore.png");
    const GoldenPicture remote = Snap(out + "/metersremote.png");
    const GoldenPicture reopened = Snap(out + "/metersreopened.png");
    std::filesystem::create_directories(Golden_ArtifactsDir());
    Golden_WritePng(Golden_ArtifactsDir() + "/GlobalViewStations.metersremote.png", remote);
    Golden_WritePng(Golden_ArtifactsDir() + "/GlobalViewStations.metersreopened.png", reopened);
    EXPECT_TRUE(before.rgb != reopened.rgb) << "the channel came";
    EXPECT_TRUE(remote.rgb == reopened.rgb);
    EXPECT_EQ(panel.WaitExit(20000), 0) << panel.Output();
}
