// Two stations in step, driven as a user drives the desktop station: station A is `sonvale` on a
// virtual X server, played with real key presses and clicks through xdotool; station B is a
// second `sonvale` on the same X server, or the headless station. Each station has a network
// namespace of its own, joined by a bridge to the test's namespace, where a unit peer makes
// channels 1..8 present. The X server's socket file serves every namespace (its abstract socket
// would not). On A: a gain stepped on the Channel page, a graphic-EQ band set with a click, a
// channel name typed on the computer's keyboard into the on-screen keyboard, and a channel preset
// recalled from the Recall page. Each reaches B: B's settings file (or its console) holds it, and
// B's panel shows it as its golden pictures do.
//
// The test first moves itself into a fresh network namespace, so nothing reaches the network of
// the machine it runs on.
#include "XSession.h"

#include "RORiv/Node/ByteOrder.h"
#include "device/model/SettingsImage.h"
#include "support/StationProcess.h"
#include "support/ConsoleListing.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sched.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Where the values the test changes sit among a channel's values, as the settings file and the
// console's listing order them.
constexpr size_t kInputGain = 2;             // of the channel section
constexpr size_t kGeqBand5 = 5 + 5;          // of the graphic section: the bands follow five other values
constexpr size_t kPeqBand2Freq = 2 + 4 * 1;  // of the parametric section: four values a band
constexpr size_t kPeqBand2Gain = 4 + 4 * 1;

// The values of channel 1 that the test changes, as one line, so a mismatch reads at a glance.
struct Channel1 {
    int gain = -999;
    int geq = -999;
    std::string name;
    int peqFreq = -999;  // parametric band 2
    int peqGain = -999;

    std::string Text() const
    {
        return "gain " + std::to_string(gain) + ", graphic band 5 " + std::to_string(geq) + ", name \"" + name +
               "\", parametric band 2 at " + std::to_string(peqFreq) + " " + std::to_string(peqGain);
    }
};

// Channel 1 as a settings file holds it; the defaults' marks while the file is not there or not whole.
Channel1 FromFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Channel1 c;
    if (bytes.size() != ImageLayout::Size) {
        return c;
    }
    const uint8_t* record = &bytes[ImageLayout::Channels];
    c.gain = Le_GetI16(record + ChannelLayout::Chan + 2 * kInputGain);
    c.geq = Le_GetI16(record + ChannelLayout::Geq + 2 * kGeqBand5);
    c.peqFreq = Le_GetI16(record + ChannelLayout::Peq + 2 * kPeqBand2Freq);
    c.peqGain = Le_GetI16(record + ChannelLayout::Peq + 2 * kPeqBand2Gain);
    const char* name = reinterpret_cast<const char*>(record + ChannelLayout::Name);
    c.name.assign(name, ::strnlen(name, CHANNEL_NAME_SIZE));
    return c;
}

// Channel 1 as a headless station's console lists it.
Channel1 FromConsole(Station& station)
{
    const std::string setting = station.Run("net:setting 1");
    const std::vector<int> chan = ConsoleListing_Values(setting, "Channel:");
    const std::vector<int> geq = ConsoleListing_Values(setting, "GraphEq:");
    Channel1 c;
    c.gain = chan.size() > kInputGain ? chan[kInputGain] : -999;
    c.geq = geq.size() > kGeqBand5 ? geq[kGeqBand5] : -999;
    const std::vector<int> peq = ConsoleListing_Values(setting, "ParamEq:");
    c.peqFreq = peq.size() > kPeqBand2Freq ? peq[kPeqBand2Freq] : -999;
    c.peqGain = peq.size() > kPeqBand2Gain ? peq[kPeqBand2Gain] : -999;
    // The channel's row: "[ 1]" and its state, then the name in a column of its own.
    const std::string state = station.Run("net:channel 1");
    const size_t row = state.find("[ 1]");
    if (row != std::string::npos) {
        const std::string line = state.substr(row, state.find('\n', row) - row);
        const size_t colour = line.find("[0x");
        const size_t after = colour == std::string::npos ? std::string::npos : line.find(']', colour);
        if (after != std::string::npos) {
            // An empty name leaves the preset's "folder | name" first.
            std::istringstream words(line.substr(after + 1));
            std::string first;
            std::string second;
            words >> first >> second;
            c.name = second == "|" ? "" : first;
        }
    }
    return c;
}

// Polls until the read channel is the wanted one or the time is up; "" or what it was last.
std::string Becomes(const std::function<Channel1()>& read, const Channel1& want, int ms)
{
    std::string last;
    Eventually(
        [&] {
            last = read().Text();
            if (last == want.Text()) {
                return true;
            }
            Shell("sleep 0.5");
            return false;
        },
        ms);
    return last == want.Text() ? "" : "holds " + last + "\nwanted " + want.Text();
}

// A's edits, and the state they give channel 1; a recall of the preset stored before the gain
// and the parametric band gives the state before them.
const Channel1 kNamed{720, 22, "Kick", 208, 0};
const Channel1 kEdited{716, 22, "Kick", 240, 20};

class TwoDesktopStations : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
            GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
        }
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"}) {
            if (!Shell(std::string("command -v ") + tool)) {
                GTEST_SKIP() << tool << " is missing (scripts/setup test installs it)";
            }
        }
        if (!Bridge_Up() || !hostA.Up(2) || !hostB.Up(3)) {
            GTEST_SKIP() << "cannot bridge three namespaces here";
        }
        // Channel edits go through to channels that are present: a unit has channels 1..8.
        ASSERT_TRUE(unit.Start(SOCKET_SERVICE_PORT, 0));
        char pattern[] = "/tmp/sonvale-stations-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        std::string why;
        // Room for both windows side by side; the stations in their namespaces reach the server
        // through its socket file.
        ASSERT_TRUE(xserver.Start(&why, "1700x800x24", true)) << why;
    }
    void TearDown() override
    {
        a.Kill();
        b.Kill();
        xserver.Stop();
        std::error_code error;
        if (!folder.empty()) {
            fs::remove_all(folder, error);
        }
    }

    // The environment of a desktop station with its own profile and data folders under the name.
    std::vector<std::string> Desktop(const std::string& name)
    {
        const std::string home = folder + "/" + name;
        fs::create_directories(home + "/run");
        fs::permissions(home + "/run", fs::perms::owner_all);
        return {"DISPLAY=" + xserver.Display(),
                "XDG_CONFIG_HOME=" + home + "/config",
                "XDG_DATA_HOME=" + home + "/data",
                "XDG_RUNTIME_DIR=" + home + "/run",
                "QT_QPA_PLATFORM=xcb",
                "LSAN_OPTIONS=suppressions=" SONVALE_LSAN_SUPPRESSIONS};
    }
    std::string SettingsOf(const std::string& name) const
    {
        return folder + "/" + name + "/data/sonvale/Presets/settings.svl";
    }

    // A desktop station's window once X shows it (not the other station's, of the same title),
    // moved to its place on the screen (x < 0: left where the station put it). When none shows,
    // what X and the station were doing is added to the test's output.
    std::string WindowOf(Station& station, int x, const std::string& other = "")
    {
        std::string window;
        Eventually(
            [&] {
                station.WaitFor("\x7f", 1);  // keeps its output pipe from filling
                std::istringstream ids(X_Output(xserver.X("search --onlyvisible --name '^SONVALE$'")));
                for (std::string id; ids >> id;) {
                    if (id != other) {
                        window = id;
                        return true;
                    }
                }
                Shell("sleep 0.2");
                return false;
            },
            120000);
        if (window.empty()) {
            ADD_FAILURE() << "no window on " << xserver.Display() << "; X lists:\n"
                          << X_Output("DISPLAY=" + xserver.Display() + " timeout 20 xwininfo -root -tree")
                          << "\nthe station printed: " << station.Output();
        } else if (x >= 0) {
            Shell(xserver.X("windowmove --sync " + window + " " + std::to_string(x) + " 100"));
        }
        return window;
    }

    // Keys for the window: it takes the keyboard first.
    void Keys(const std::string& window, const std::string& args)
    {
        ASSERT_TRUE(xserver.Focus(window)) << "window " << window << " did not take the keyboard";
        ASSERT_TRUE(Shell(xserver.X(args))) << args;
    }

    // Panel pixel (x, y) of the window's panel on the screen (the view shows it at double size).
    std::string At(const XArea& view, int x, int y) const
    {
        return std::to_string(view.x + 2 * x) + " " + std::to_string(view.y + 2 * y);
    }

    // A's panel as X shows it.
    bool ShotOfA(GoldenPicture* picture)
    {
        const XArea view = xserver.View(windowA);
        fs::create_directories(Golden_ArtifactsDir());
        return view.x >= 0 && xserver.Shot(view, Golden_ArtifactsDir() + "/shell-stations-a.shot.png", picture);
    }

    // Station A's edits, each waited for where it can be seen. First the unit: the window turns
    // to the Global view by itself when the first unit shows up, and the keys below would lose
    // their page to that turn, so the test waits for the turn itself: A opens on the Channel
    // page, and the Global view showing channel 1 present is what the turn brings (the grid
    // follows presence as it comes, so a Global view opened by a key could show the unit before
    // the window turns). Then a press on the graphic-EQ
    // page's band 5 at panel row 66 and one at row 64 set the band to 20 and then 22 (+5.5 dB):
    // they are made again until B holds 22, which B does once the two stations observe each
    // other (a change made before that is not sent to B).
    // Then the name, a preset of the named channel, and the gain. The preset is stored before
    // the gain, so its recall later takes it back.
    void EditOnA(const std::function<Channel1()>& readB)
    {
        GoldenPicture panel;
        ASSERT_TRUE(Eventually(
            [&] {
                a.WaitFor("\x7f", 1);
                // Channel 1's cell on the grid: its left stripe is green when it is present.
                const size_t at = (size_t{2 * 28} * size_t(panel.width) + size_t{2 * 11}) * 3;
                return ShotOfA(&panel) && at + 2 < panel.rgb.size() && panel.rgb[at + 1] > panel.rgb[at] + 50;
            },
            90000))
            << "the unit's channels did not show on A's Global view";

        const XArea view = xserver.View(windowA);
        ASSERT_GE(view.x, 0);
        Keys(windowA, "key --delay 200 F7");
        ASSERT_TRUE(Eventually(
            [&] {
                Keys(windowA, "mousemove --sync " + At(view, 76, 66) + " click 1 sleep 0.3 mousemove --sync " +
                                  At(view, 76, 64) + " click 1 sleep 0.3");
                // B saves a few seconds after a change; a press is made again after some more.
                for (int i = 0; i < 20; ++i) {
                    if (readB().geq == 22) {
                        return true;
                    }
                    Shell("sleep 0.5");
                }
                return false;
            },
            120000))
            << "the graphic-EQ band did not reach B";

        // The Global view's OK opens the I/O settings; one step turns that to the channel
        // config, whose fifth field is the name, edited on the on-screen keyboard. The computer's
        // keys type into it; a click on its Done ends it.
        Keys(windowA, "key --delay 300 alt+g equal Return Down Down Down Down Return");
        Keys(windowA, "type --delay 100 Kick");
        Keys(windowA, "mousemove --sync " + At(view, 100, 167) + " click 1 sleep 0.3");
        // The Store menu's "New..." names the preset on the keyboard.
        Keys(windowA, "key --delay 300 alt+s Return Down Return");
        Keys(windowA, "type --delay 100 kick");
        Keys(windowA, "key --delay 300 Return");
        const std::string preset = folder + "/a/data/sonvale/Presets/default/kick.pch";
        ASSERT_TRUE(Eventually([&] { return fs::is_regular_file(preset); }, 30000)) << a.Output();
        // The Channel page opens on the input gain, at its top of 0 dB: four steps down (-0.4 dB),
        // slow enough that the value encoder does not speed up (three keys within about 400 ms
        // would, as turning the encoder fast does).
        Keys(windowA, "key --delay 200 F5");
        Keys(windowA, "key --delay 400 minus minus minus minus");
        // The parametric graph's band 2 sits at frequency index 208 and 0 dB, panel pixel
        // (137, 76); dragged to (157, 56) it is at index 240 and +5 dB.
        Keys(windowA, "key --delay 200 F6");
        Keys(windowA, "mousemove --sync " + At(view, 137, 76) + " mousedown 1 sleep 0.4 mousemove --sync " +
                          At(view, 157, 56) + " sleep 0.4 mouseup 1 sleep 0.3");
    }

    // The recall of "kick" from A's Recall page: the first preset listed is the one under the cursor.
    void RecallOnA() { Keys(windowA, "key --delay 300 alt+r Return"); }

    // Starts station A and its window.
    void StartA()
    {
        std::vector<std::string> args = hostA.Enter();
        for (const char* w : {SONVALE_PROGRAM, "--com", "0", "--serial", "1001", "--name", "DeskA"}) {
            args.emplace_back(w);
        }
        ASSERT_TRUE(a.Spawn(args, Desktop("a")));
        windowA = WindowOf(a, -1);
        ASSERT_FALSE(windowA.empty()) << a.Output();
    }

    // Stops a station with SIGTERM: it saves what it holds first.
    static int Stop(Station& station)
    {
        station.Signal(SIGTERM);
        return station.WaitExit(30000);
    }

    // B's panel on the page the key shows, polled until it is the golden picture.
    void ExpectPanel(const std::string& key, const std::string& name)
    {
        Keys(windowB, "key --delay 200 " + key);
        const XArea view = xserver.View(windowB);
        ASSERT_GE(view.x, 0);
        fs::create_directories(Golden_ArtifactsDir());
        const std::string shot = Golden_ArtifactsDir() + "/" + name + ".shot.png";
        GoldenPicture picture;
        if (Golden_Updating()) {
            Shell("sleep 3");  // a new golden is taken once the station has painted everything
            ASSERT_TRUE(xserver.Shot(view, shot, &picture));
        } else {
            Eventually(
                [&] {
                    return xserver.Shot(view, shot, &picture) && Golden_Differences(SONVALE_GOLDEN, name, picture) == 0;
                },
                30000);
        }
        EXPECT_TRUE(Golden_Matches(SONVALE_GOLDEN, name, picture));
    }

    Host hostA;
    Host hostB;
    PeerUnit unit;
    XSession xserver;
    std::string folder;
    Station a;
    Station b;
    std::string windowA;
    std::string windowB;
};

TEST_F(TwoDesktopStations, KeysAndClicksOnOneWindowShowOnTheOtherStationsPanelAndInItsSettings)
{
    StartA();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> argsB = hostB.Enter();
    for (const char* w : {SONVALE_PROGRAM, "--com", "0", "--serial", "2002", "--name", "DeskB"}) {
        argsB.emplace_back(w);
    }
    ASSERT_TRUE(b.Spawn(argsB, Desktop("b")));
    windowB = WindowOf(b, 900, windowA);
    ASSERT_FALSE(windowB.empty()) << b.Output();
    EditOnA([&] { return FromFile(SettingsOf("b")); });
    ASSERT_FALSE(HasFatalFailure());
    // B saves a few seconds after a change: its file is polled until it holds all of them.
    EXPECT_EQ(Becomes([&] { return FromFile(SettingsOf("b")); }, kEdited, 60000), "") << b.Output();
    ExpectPanel("F5", "shell-stations-channel");
    ExpectPanel("F7", "shell-stations-graphic");

    RecallOnA();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Becomes([&] { return FromFile(SettingsOf("b")); }, kNamed, 60000), "") << b.Output();
    ExpectPanel("F5", "shell-stations-recalled");

    EXPECT_EQ(Stop(a), 0) << a.Output();
    EXPECT_EQ(Stop(b), 0) << b.Output();
    EXPECT_EQ(FromFile(SettingsOf("b")).Text(), kNamed.Text()) << "B's file after its stop";
    EXPECT_EQ(FromFile(SettingsOf("a")).Text(), kNamed.Text()) << "A's file after its stop";
}

TEST_F(TwoDesktopStations, KeysAndClicksOnTheWindowReachAHeadlessStationsConsole)
{
    StartA();
    ASSERT_FALSE(HasFatalFailure());
    std::vector<std::string> argsB = hostB.Enter();
    for (const char* w : {SONVALE_HEADLESS_PROGRAM, "--com", "0", "--serial", "2002", "--name", "DeskB", "--root"}) {
        argsB.emplace_back(w);
    }
    argsB.push_back(folder + "/headless");
    ASSERT_TRUE(b.Spawn(argsB));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();

    EditOnA([&] { return FromConsole(b); });
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Becomes([&] { return FromConsole(b); }, kEdited, 60000), "") << b.Output();
    RecallOnA();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(Becomes([&] { return FromConsole(b); }, kNamed, 60000), "") << b.Output();

    b.Send("exit");
    EXPECT_EQ(b.WaitExit(30000), 0) << b.Output();
    EXPECT_EQ(FromFile(folder + "/headless/settings.svl").Text(), kNamed.Text()) << "B's file after its exit";
    EXPECT_EQ(Stop(a), 0) << a.Output();
}

}  // namespace
