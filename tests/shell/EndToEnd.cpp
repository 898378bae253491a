// The desktop station on a real X server: Xvfb, real key presses, a click, a wheel turn and a
// toolbar button through xdotool, an X screenshot of the panel's area against its golden image,
// and the change made from the toolbar in settings.svl after SIGTERM. Runs in a network
// namespace of its own (the station's discovery broadcasts stay inside it).
#include "XSession.h"

#include "device/model/Setting.h"
#include "device/model/SettingsImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sstream>
#include <thread>
#include <chrono>

namespace {

namespace fs = std::filesystem;

bool EnterOwnNamespace() { return ::unshare(CLONE_NEWNET) == 0 && Shell("ip link set lo up"); }

class ShellEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnterOwnNamespace()) {
            GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
        }
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import"}) {
            if (!Shell(std::string("command -v ") + tool)) {
                GTEST_SKIP() << tool << " is missing (scripts/setup test installs it)";
            }
        }
        char pattern[] = "/tmp/sonvale-e2e-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directories(folder + "/run");
        fs::permissions(folder + "/run", fs::perms::owner_all);
    }
    void TearDown() override { X_EndStation(station, xserver, folder); }
    std::string X(const std::string& args) const { return xserver.X(args); }

    // The station on the display, its settings and presets in the test's folder.
    bool Spawn(const std::vector<std::string>& args)
    {
        return station.Spawn(args, true,
                             {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + folder + "/config",
                              "XDG_DATA_HOME=" + folder + "/data", "XDG_RUNTIME_DIR=" + folder + "/run",
                              "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" SONVALE_LSAN_SUPPRESSIONS});
    }

    // A station started on a display of its own, as a test spawns it with its own arguments.
    bool SpawnOnNewServer(const std::vector<std::string>& args)
    {
        std::string why;
        if (!xserver.Start(&why)) {
            log += why;
            return false;
        }
        display = xserver.Display();
        return Spawn(args);
    }

    // An X server, and the station on it until its window is up. A station that could not
    // connect after all (the server went away or refused it) ends at once; then the station
    // starts again on a new server.
    void StartStation(const std::vector<std::string>& options = {})
    {
        std::string why;
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(xserver.Start(&why)) << why;
            display = xserver.Display();
            log.clear();
            std::vector<std::string> args{SONVALE_PROGRAM};
            args.insert(args.end(), options.begin(), options.end());
            // The machine's own serial ports are never opened by a test: a station told nothing
            // of its COM port gets one that cannot exist.
            if (std::find(options.begin(), options.end(), "--com") == options.end() &&
                std::find(options.begin(), options.end(), "--com-path") == options.end()) {
                args.insert(args.end(), {"--com-path", "/nonexistent/sonvale-test-com"});
            }
            ASSERT_TRUE(Spawn(args));
            bool ended = false;
            const bool up = Eventually(
                [&] {
                    station.ReadSome(&log, 50);
                    if (station.WaitExit(0)) {
                        ended = true;
                        return true;
                    }
                    window = xserver.Window("SONVALE");
                    return !window.empty();
                },
                30000);
            if (up && !ended) {
                return;
            }
            ASSERT_TRUE(ended) << "no window within 30 s: " << log;
            station.Kill();
            why += "the station could not use display " + display + ": " + log + "\n";
        }
        FAIL() << why;
    }

    // Waits for the station's exit: its wait status, none when it did not end within 30 s.
    std::optional<int> ExitStatus()
    {
        std::optional<int> status;
        Eventually(
            [&] {
                station.ReadSome(&log, 50);
                status = station.WaitExit(0);
                return status.has_value();
            },
            30000);
        return status;
    }

    // Waits for the station's exit: true when it ended with status 0.
    bool EndsCleanly()
    {
        const std::optional<int> status = ExitStatus();
        return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    // Waits until the station has written the line (the status bar's messages are written to
    // standard error as they are shown).
    bool WaitForLine(const std::string& line, int ms = 30000)
    {
        return Eventually(
            [&] {
                station.ReadSome(&log, 50);
                return log.find(line + "\n") != std::string::npos;
            },
            ms);
    }

    // A box of this title ends a refused start: it comes up with no station window behind it,
    // and once it is answered the program ends with status 2.
    void ExpectABoxThatEndsTheStart(const std::string& title)
    {
        std::string box;
        ASSERT_TRUE(Eventually(
            [&] {
                box = xserver.Window(title);
                return !box.empty() && xserver.Focus(box, 2000);
            },
            60000))
            << log;
        EXPECT_TRUE(X_Output(X("search --onlyvisible --name '^SONVALE$'")).empty())
            << "no station window behind the box";
        ASSERT_TRUE(Keys("Return"));
        const std::optional<int> status = ExitStatus();
        ASSERT_TRUE(status.has_value()) << log;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << log;
    }

    // Finds the station's window among those X shows and gives it the keyboard.
    bool FocusStation()
    {
        const std::string found = xserver.Window("SONVALE");
        if (found.empty()) {
            return false;
        }
        window = found;
        return xserver.Focus(window, 5000);
    }

    // The panel's area on the screen once X shows it (x < 0 when it did not come).
    XArea ShownPanel() const
    {
        XArea view;
        Eventually(
            [&] {
                view = xserver.View(window);
                return view.x >= 0;
            },
            10000);
        return view;
    }

    // The station started, its panel shown and its window given the keyboard.
    void StartAndFocus(XArea* view, const std::vector<std::string>& options = {})
    {
        StartStation(options);
        ASSERT_FALSE(HasFatalFailure());
        *view = ShownPanel();
        ASSERT_GE(view->x, 0) << "no panel on the screen";
        // The window is found by name before X has mapped it; focus takes once it is viewable.
        // Under the sanitizers on a loaded machine the window can take a while to become viewable.
        ASSERT_TRUE(xserver.Focus(window));
    }

    // Key presses through xdotool, delay ms apart (xdotool's own delay when none is given).
    bool Keys(const std::string& keys, int delay = 0) const
    {
        return Shell(X("key " + (delay > 0 ? "--delay " + std::to_string(delay) + " " : std::string()) + keys));
    }

    // A screen point as xdotool takes it.
    static std::string Point(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }
    // Panel pixel (x, y) on the screen: the view shows the panel at double size.
    static std::string PanelPoint(const XArea& view, int x, int y) { return Point(view.x + 2 * x, view.y + 2 * y); }

    // The left button clicked at a screen point, and time for the station to take it.
    bool ClickAt(const std::string& point) const
    {
        return Shell(X("mousemove --sync " + point + " click 1 sleep 0.3"));
    }

    // The signal sent, then the wait for the station's exit: true when it ended with status 0.
    bool StopsCleanly(int signal = SIGTERM) { return ::kill(station.Pid(), signal) == 0 && EndsCleanly(); }

    // The saved settings file's bytes, or nothing when it is not whole.
    std::vector<char> SavedSettings() const
    {
        std::ifstream in(folder + "/data/sonvale/Presets/settings.svl", std::ios::binary);
        std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (bytes.size() != ImageLayout::Size) {
            bytes.clear();
        }
        return bytes;
    }

    // The little-endian 16-bit word at a byte offset of the settings file.
    static int16_t Word(const std::vector<char>& bytes, size_t at)
    {
        return static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
    }

    // One channel's in/out value in the saved settings (-999 without a whole file).
    int SavedChannelOn(int channel) const
    {
        const std::vector<char> bytes = SavedSettings();
        if (bytes.empty()) {
            return -999;
        }
        return Word(bytes,
                    ImageLayout::Channels + static_cast<size_t>(channel) * ChannelLayout::Size + ChannelLayout::On);
    }

    // What X shows of a screen area (ImageMagick's crop geometry), polled until it settles on the
    // golden picture, or taken once the station has had time to paint everything when the goldens
    // are being written.
    void ExpectScreenMatches(const std::string& crop, const char* goldens, const std::string& name)
    {
        const std::string shot = Golden_ArtifactsDir() + "/" + name + ".shot.png";
        fs::create_directories(Golden_ArtifactsDir());
        GoldenPicture picture;
        const auto take = [&] {
            return Shell("DISPLAY=" + display + " import -window root -crop " + crop + " +repage png24:" + shot) &&
                   Golden_ReadPng(shot, &picture);
        };
        if (Golden_Updating()) {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            ASSERT_TRUE(take());
        } else {
            Eventually([&] { return take() && Golden_Differences(goldens, name, picture) == 0; }, 15000);
        }
        EXPECT_TRUE(Golden_Matches(goldens, name, picture)) << "the area is " << crop;
    }

    // What a shot shows once it shows the same twice: the station has painted it.
    template <typename Shot>
    static std::vector<uint8_t> Settled(Shot shot)
    {
        std::vector<uint8_t> last;
        std::vector<uint8_t> now;
        Eventually(
            [&] {
                last = now;
                now = shot();
                return !now.empty() && now == last;
            },
            15000);
        return now;
    }

    std::string log;
    std::string window;

    std::string folder;
    std::string display;
    XSession xserver;
    ChildProcess station;
};

TEST_F(ShellEndToEnd, KeysClickWheelAndToolbarDriveTheStationAndTheChangeIsSaved)
{
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view));

    // Real key presses (PgUp is Prior to X), a click on the panel, a wheel turn over it, the
    // channel's in/out button on the bypass toolbar, and back to the Channel page.
    ASSERT_TRUE(Keys("F5 F6 F7 F8 Prior", 200));
    const std::string at = Point(view.x + 100, view.y + 100);
    ASSERT_TRUE(Shell(X("mousemove --sync " + at + " click 1 sleep 0.3 click 4 sleep 0.3")));
    ASSERT_TRUE(ClickAt(Point(view.x - 30, view.y + 26)));
    ASSERT_TRUE(Shell(X("mousemove --sync " + at + " key F5")));

    // What X shows of the panel is the golden picture of the Channel page at double size.
    ExpectScreenMatches("640x480+" + std::to_string(view.x) + "+" + std::to_string(view.y), SONVALE_GOLDEN,
                        "shell-e2e-channel");
    ASSERT_FALSE(HasFatalFailure());

    // SIGTERM stops the station cleanly: the change is written at the stop.
    ASSERT_TRUE(StopsCleanly()) << log;
    const std::vector<char> bytes = SavedSettings();
    ASSERT_FALSE(bytes.empty()) << "no whole settings file";
    int changed = 0;
    for (int channel = 0; channel < 64; ++channel) {
        ChannelRecord defaults;
        Setting_ChannelDefaults(&defaults, static_cast<uint16_t>(channel));
        changed += SavedChannelOn(channel) != defaults.on ? 1 : 0;
    }
    EXPECT_EQ(changed, 1) << "the channel in/out button should have switched one channel";
}

// A parametric band dragged on the graph with the mouse: the press picks the band whose point is
// under it, a move after the drag throttle moves it, and the change is in the settings file.
TEST_F(ShellEndToEnd, ABandDraggedOnTheParametricGraphMovesInTheDevice)
{
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view));
    ASSERT_TRUE(Keys("F6", 200));
    // The second band of a fresh channel sits at frequency index 208 and 0 dB: panel pixel (137, 76),
    // doubled in the window. It goes to panel pixel (157, 56): index 240, +5 dB.
    ASSERT_TRUE(Shell(X("mousemove --sync " + PanelPoint(view, 137, 76) + " mousedown 1 sleep 0.4 mousemove --sync " +
                        PanelPoint(view, 157, 56) + " sleep 0.4 mouseup 1 sleep 0.3")));

    ASSERT_TRUE(StopsCleanly()) << log;
    const std::vector<char> bytes = SavedSettings();
    ASSERT_FALSE(bytes.empty()) << "no whole settings file";
    const auto value = [&](size_t index) {
        return Word(bytes, ImageLayout::Channels + ChannelLayout::Peq + 2 * index);
    };
    EXPECT_EQ(value(2 + 4 * 1), 240) << "the band's frequency";
    EXPECT_EQ(value(4 + 4 * 1), 20) << "the band's gain";
    EXPECT_EQ(value(2 + 4 * 0), 144) << "the band beside it stays";
}

TEST_F(ShellEndToEnd, AGraphicEqDragAndAWheelTurnOverTheGainFieldSetTheBandAndTheChangeIsSaved)
{
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view));
    // The station saves 5 s after the last change; the file is read until it holds a change.
    const auto band = [&](int b) {
        const std::vector<char> bytes = SavedSettings();
        return bytes.empty() ? -999
                             : static_cast<int>(Word(
                                   bytes, ImageLayout::Channels + ChannelLayout::Geq + 2 * static_cast<size_t>(5 + b)));
    };
    // F7 shows the graphic-EQ page. Band 5's bar is x 73..78, its zero row y 86, so y = 86 - gain.
    // The press sets the band at once; a move sets it again once the 101 ms throttle has passed,
    // which the wait for the first value (saved seconds later) makes sure of.
    ASSERT_TRUE(Keys("F7", 200));
    ASSERT_TRUE(Shell(X("mousemove --sync " + PanelPoint(view, 76, 64) + " mousedown 1")));
    EXPECT_TRUE(Eventually([&] { return band(5) == 22; }, 30000)) << "band 5 is " << band(5);
    ASSERT_TRUE(Shell(X("mousemove --sync " + PanelPoint(view, 76, 56) + " sleep 0.2 mouseup 1")));
    // A click on the gain field focuses it; the wheel there is the gain encoder of the cursor band.
    ASSERT_TRUE(Shell(X("mousemove --sync " + PanelPoint(view, 100, 178) + " click 1 sleep 0.2 click 4")));
    EXPECT_TRUE(Eventually([&] { return band(5) == 31; }, 30000)) << "band 5 is " << band(5);
    ASSERT_TRUE(StopsCleanly()) << log;
    EXPECT_EQ(band(5), 31) << "dragged to +7.5 dB, then one wheel step up";
    EXPECT_EQ(band(4), 0);
    EXPECT_EQ(band(15), 0) << "the drag moved the cursor to band 5, so the wheel did not step band 15";
}

// The Store menu of the window, the panel's OK and Down keys to "New...", a name typed on the
// computer's keyboard into the on-screen keyboard and Enter for Done: the preset is in the folder.
TEST_F(ShellEndToEnd, TheStoreMenuAndTheComputersKeyboardNameAPreset)
{
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view));
    ASSERT_TRUE(Keys("alt+s Return Down Return", 300));
    ASSERT_TRUE(Shell(X("type --delay 100 kick")));
    ASSERT_TRUE(Keys("Return", 300));
    const std::string preset = folder + "/data/sonvale/Presets/default/kick.pch";
    const bool stored = Eventually([&] { return fs::is_regular_file(preset); }, 15000);
    if (!stored) {
        fs::create_directories(Golden_ArtifactsDir());
        Shell("DISPLAY=" + display + " import -window root png24:" + Golden_ArtifactsDir() +
              "/shell-e2e-store.failed.png");
    }
    EXPECT_TRUE(stored) << log;
    EXPECT_TRUE(StopsCleanly()) << log;
}

// The README's picture of the window is what X shows of the station just started: the Channel
// page at double size, the toolbars, the menu and the status bar. What would vary is fixed: the
// COM port is a path that cannot exist (so the status bar always says the same), the pointer is
// away from the window, and no unit is on the network.
TEST_F(ShellEndToEnd, TheReadmePictureOfTheWindowIsWhatXShows)
{
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view, {"--com-path", "/nonexistent/sonvale-readme-com"}));
    ASSERT_TRUE(Shell(X("mousemove --sync 0 0")));
    static const std::regex kGeometry(
        R"(Absolute upper-left X:\s+(-?\d+)[\s\S]*Absolute upper-left Y:\s+(-?\d+)[\s\S]*Width:\s+(\d+)[\s\S]*Height:\s+(\d+))");
    std::smatch m;
    std::string info;
    ASSERT_TRUE(Eventually(
        [&] {
            info = X_Output("DISPLAY=" + display + " xwininfo -id " + window);
            return std::regex_search(info, m, kGeometry);
        },
        10000))
        << info;
    ExpectScreenMatches(std::string(m[3]) + "x" + std::string(m[4]) + "+" + std::string(m[1]) + "+" + std::string(m[2]),
                        SONVALE_DOCS_PICTURES, "station-window");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(StopsCleanly()) << log;
}

// A COM port that cannot open is named in the status bar with its path and the system's reason,
// and beside it the units' state still shows.
TEST_F(ShellEndToEnd, TheStatusBarNamesTheComPortThatCannotOpenAndWhyBesideTheUnitsState)
{
    StartStation({"--com", "3", "--com-path", "/nonexistent/sonvale-port"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitForLine("sonvale: status: COM3 (/nonexistent/sonvale-port) not open: No such file or directory"))
        << log;
    EXPECT_TRUE(WaitForLine("sonvale: status: No units found: channels absent")) << log;
    EXPECT_TRUE(StopsCleanly()) << log;
}

// A box's button pressed with the left mouse button, as a desktop user presses it: the preset
// pages' failure notice (whose "Press OK" button reaches between the hidden buttons' places) and
// question, the lock key panel, and the Utility page's confirm box. Each box is seen on X to open
// and to close again, and the answer is the button's.
TEST_F(ShellEndToEnd, ALeftClickOnABoxsButtonPressesIt)
{
    const std::string presets = folder + "/data/sonvale/Presets";
    fs::create_directories(presets + "/default");
    std::ofstream(presets + "/default/Show.psc") << "no scene";
    std::ofstream(presets + "/default/bad.pch") << "no preset";
    std::ofstream(presets + "/default/canary.pch") << "a preset";
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view));
    fs::create_directories(Golden_ArtifactsDir());
    // The boxes' area of the panel as X shows it.
    const auto boxArea = [&] {
        GoldenPicture picture;
        std::vector<uint8_t> area;
        if (!xserver.Shot(view, Golden_ArtifactsDir() + "/shell-e2e-box.shot.png", &picture)) {
            return area;
        }
        for (int y = 2 * 82; y < 2 * 178; ++y) {
            const size_t row = (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + 2 * 82) * 3;
            area.insert(area.end(), picture.rgb.begin() + static_cast<long>(row),
                        picture.rgb.begin() + static_cast<long>(row + 2 * 146 * 3));
        }
        return area;
    };
    const auto settled = [&] { return Settled(boxArea); };
    const auto becomes = [&](const std::vector<uint8_t>& want) {
        return Eventually([&] { return boxArea() == want; }, 15000);
    };
    const auto changesFrom = [&](const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
        return Eventually(
            [&] {
                const std::vector<uint8_t> now = boxArea();
                return !now.empty() && now != a && now != b;
            },
            15000);
    };
    const auto click = [&](int x, int y) { return xserver.Focus(window) && ClickAt(PanelPoint(view, x, y)); };
    constexpr int kLeftButton[] = {153, 161};
    constexpr int kRightButton[] = {204, 161};
    constexpr int kPressOkBetween[] = {178, 161};  // on "Press OK", between the hidden buttons

    // The boxes follow one pattern (open, settle, press, see it close); each step keeps its own keys and messages.
    // The Recall page on the channel preset "bad", which is no preset: its failure waits for OK.
    ASSERT_TRUE(Keys("alt+r", 300));
    const std::vector<uint8_t> recall = settled();
    ASSERT_TRUE(Keys("Return"));
    ASSERT_TRUE(changesFrom(recall, recall)) << "the failure is shown";
    settled();
    ASSERT_TRUE(click(kPressOkBetween[0], kPressOkBetween[1]));
    EXPECT_TRUE(becomes(recall)) << "Press OK closes the failure";

    // In scene mode, on the scene "Show": OK asks first, and No closes the question.
    ASSERT_TRUE(Keys("Left Left equal Right Right", 300));
    const std::vector<uint8_t> scenes = settled();
    ASSERT_TRUE(Keys("Return"));
    ASSERT_TRUE(changesFrom(scenes, scenes)) << "the question opens";
    settled();
    ASSERT_TRUE(click(kLeftButton[0], kLeftButton[1]));
    EXPECT_TRUE(becomes(scenes)) << "No closes the question";

    // The Utility page: "Lock key:" opens the key panel; its left-hand button closes it.
    ASSERT_TRUE(Keys("alt+t u Down Down Down Down Down Down", 300));
    const std::vector<uint8_t> utility = settled();
    ASSERT_TRUE(Keys("Return"));
    ASSERT_TRUE(changesFrom(utility, utility)) << "the key panel opens";
    settled();
    ASSERT_TRUE(click(kLeftButton[0], kLeftButton[1]));
    EXPECT_TRUE(becomes(utility)) << "the left-hand button closes the key panel";

    // "Delete all presets.": No keeps them, Yes deletes them.
    ASSERT_TRUE(Keys("Down Down", 300));
    const std::vector<uint8_t> deleteRow = settled();
    ASSERT_TRUE(Keys("Return"));
    ASSERT_TRUE(changesFrom(deleteRow, deleteRow)) << "the confirm box opens";
    settled();
    ASSERT_TRUE(click(kLeftButton[0], kLeftButton[1]));
    EXPECT_TRUE(becomes(deleteRow)) << "No closes the confirm box";
    EXPECT_TRUE(fs::exists(presets + "/default/canary.pch"));
    ASSERT_TRUE(Keys("Return"));
    ASSERT_TRUE(changesFrom(deleteRow, deleteRow));
    settled();
    ASSERT_TRUE(click(kRightButton[0], kRightButton[1]));
    EXPECT_TRUE(Eventually([&] { return !fs::exists(presets + "/default/canary.pch"); }, 15000))
        << "Yes deletes the presets";

    EXPECT_TRUE(StopsCleanly()) << log;
}

// A box that opened over the on-screen keyboard (a name the Store page refuses) leaves nothing of
// the keyboard behind once it is closed: X shows the Store page as it shows it when opened anew.
TEST_F(ShellEndToEnd, ABoxOverTheKeyboardLeavesNothingOfItWhenItCloses)
{
    XArea view;
    ASSERT_NO_FATAL_FAILURE(StartAndFocus(&view));
    fs::create_directories(Golden_ArtifactsDir());
    const auto shot = [&](const std::string& name) {
        GoldenPicture picture;
        xserver.Shot(view, Golden_ArtifactsDir() + "/shell-e2e-keyboard-" + name + ".shot.png", &picture);
        return picture.rgb;
    };
    // The Store menu's "New..." on the keyboard, a name that is none, and Done: the refusal opens
    // over the keyboard; Return closes it.
    ASSERT_TRUE(Keys("alt+s Return Down Return", 300));
    ASSERT_TRUE(Shell(X("type --delay 100 /")));
    ASSERT_TRUE(Shell(X("mousemove --sync " + Point(view.x + 200, view.y + 334) + " click 1 sleep 0.5 key Return")));
    const std::vector<uint8_t> closed = Settled([&] { return shot("closed"); });
    // The same page opened again, painted whole.
    ASSERT_TRUE(Keys("alt+r alt+s", 300));
    const std::vector<uint8_t> fresh = Settled([&] { return shot("fresh"); });
    EXPECT_FALSE(closed.empty());
    EXPECT_TRUE(closed == fresh) << "the Store page keeps parts of the keyboard (see " << Golden_ArtifactsDir()
                                 << "/shell-e2e-keyboard-*.shot.png)";
    EXPECT_TRUE(StopsCleanly()) << log;
}

// Without a unit every channel is absent: the status bar says so, and the channel keys leave the
// station on channel 1, which the in/out button then switches.
TEST_F(ShellEndToEnd, WithoutUnitsTheStatusBarSaysSoAndTheChannelKeysStayOnChannelOne)
{
    StartStation({"--com", "0"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitForLine("sonvale: status: No units found: channels absent")) << log;
    const XArea view = ShownPanel();
    ASSERT_GE(view.x, 0) << "no panel on the screen";
    ASSERT_TRUE(Eventually([&] { return FocusStation(); }, 60000)) << (station.ReadSome(&log, 100), log);
    ASSERT_TRUE(Keys("F5 Prior Prior Next Next Next Prior", 200));
    ASSERT_TRUE(ClickAt(Point(view.x - 30, view.y + 26)));
    ASSERT_TRUE(StopsCleanly()) << log;
    ChannelRecord first;
    Setting_ChannelDefaults(&first, 0);
    EXPECT_NE(SavedChannelOn(0), first.on) << "the in/out button switches channel 1";
    for (int channel = 1; channel < 64; ++channel) {
        ChannelRecord defaults;
        Setting_ChannelDefaults(&defaults, static_cast<uint16_t>(channel));
        EXPECT_EQ(SavedChannelOn(channel), defaults.on) << "channel " << channel + 1;
    }
}

// With only loopback the station has no network: it says so beside "No units found", which alone
// would read as an empty network, and an adapter that comes up clears it.
TEST_F(ShellEndToEnd, WithoutAnAdapterTheStatusBarSaysThereIsNoNetworkUntilOneComesUp)
{
    const std::string noNetwork = "No network: no adapter is up, no unit or station can be reached";
    StartStation();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitForLine("sonvale: status: " + noNetwork)) << log;
    EXPECT_TRUE(WaitForLine("sonvale: status: No units found: channels absent")) << log;
    // A veth pair of this test's own namespace, both ends up.
    ASSERT_TRUE(
        Shell("ip link add svA type veth peer name svB && ip addr add 10.97.0.1/24 brd + dev svA && "
              "ip link set svA up && ip link set svB up"));
    EXPECT_TRUE(WaitForLine("sonvale: status: cleared: " + noNetwork)) << log;
    EXPECT_TRUE(StopsCleanly()) << log;
}

// Another program has the discovery port: the station says why on standard error and in a box,
// and once the box is closed it exits with status 2. Asked to run without the network, it runs
// and its status bar says so.
TEST_F(ShellEndToEnd, ATakenDiscoveryPortEndsTheStartWithABoxUnlessToldToRunWithoutTheNetwork)
{
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(holder, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(17);
    ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);

    ASSERT_TRUE(SpawnOnNewServer({SONVALE_PROGRAM, "--com", "0"})) << log;
    EXPECT_TRUE(
        WaitForLine("sonvale: the discovery port 17 cannot be bound: Address already in use (another station "
                    "in this network has it); other stations could not find this one: run without the "
                    "network with --no-network"))
        << log;
    ExpectABoxThatEndsTheStart("Discovery port");
    ASSERT_FALSE(HasFatalFailure());

    log.clear();
    StartStation({"--com", "0", "--no-network"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitForLine("sonvale: status: Network off: other stations cannot find this one")) << log;
    EXPECT_TRUE(StopsCleanly()) << log;
    ::close(holder);
}

// The preset root on a disk that fills up under the running station: a change that cannot be
// saved is said in the status bar until a save succeeds, once the disk has room again. The disk
// is a small tmpfs in a mount namespace of this test's own, which the station inherits.
TEST_F(ShellEndToEnd, SettingsThatCannotBeSavedAreShownUntilASaveSucceeds)
{
    const std::string disk = folder + "/disk";
    fs::create_directories(disk);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace here (needs root): " << std::strerror(errno);
    }
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{disk};
    StartStation({"--com", "0", "--root", disk + "/root"});
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(WaitForLine("sonvale: status: No units found: channels absent")) << log;

    // The rest of the disk taken; then the channel's in/out key makes a change to save.
    const std::string filler = disk + "/filler";
    {
        const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    ASSERT_TRUE(Eventually([&] { return FocusStation(); }, 60000)) << (station.ReadSome(&log, 100), log);
    ASSERT_TRUE(Keys("F1"));
    EXPECT_TRUE(WaitForLine("sonvale: status: Settings not saved: No space left on device")) << log;

    // Room again: the next try succeeds and the message goes.
    fs::remove(filler);
    EXPECT_TRUE(WaitForLine("sonvale: status: cleared: Settings not saved: No space left on device")) << log;
    EXPECT_TRUE(StopsCleanly()) << log;
    EXPECT_EQ(fs::file_size(disk + "/root/settings.svl"), ImageLayout::Size);
}

// A preset root the station cannot use ends the start as the taken discovery port does: the line
// on standard error, the box in place of the window, and once it is closed exit status 2.
TEST_F(ShellEndToEnd, ARootThatCannotBeUsedEndsTheStartWithABox)
{
    const std::string file = folder + "/file";
    std::ofstream(file) << "x";
    ASSERT_TRUE(SpawnOnNewServer({SONVALE_PROGRAM, "--com", "0", "--no-network", "--root", file})) << log;
    EXPECT_TRUE(WaitForLine("sonvale: cannot use " + file + "/ as the preset root: Not a directory")) << log;
    ExpectABoxThatEndsTheStart("Preset root");
}

TEST_F(ShellEndToEnd, InterruptStopsTheStationCleanly)
{
    StartStation();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(StopsCleanly(SIGINT)) << log;
}

}  // namespace
