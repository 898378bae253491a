// A parametric band dragged with the mouse on the desktop station, as the unit that runs the
// channel receives it: `sonvale` on a virtual X server in a network namespace of its own, joined
// by a bridge to the test's namespace, where a unit that runs values feeds channels 1..8. The
// band's marker is taken where the graph draws it and dragged sideways (its gain stays) and onto
// each of the graph's gain lines (the gain is the line's), at the window's double size and at its
// small size.
//
// The test first moves itself into a fresh network namespace, so nothing reaches the network of
// the machine it runs on.
#include "XSession.h"

#include "RORiv/Slot/SocketWire.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "support/StationProcess.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sched.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int kBand = 1;  // the second band: frequency index 208 at 0 dB on a fresh channel

// Panel column of a frequency index and panel row of a gain (quarter dB) on the parametric graph:
// 1.6 indexes a column from column 7; one quarter dB a row, 0 dB on row 76.
int ColumnOf(int frequency) { return 7 + (frequency * 10 + 15) / 16; }
int RowOf(int gain) { return 76 - gain; }

// The band's frequency index and gain as the unit runs them.
struct Point {
    int frequency = -999;
    int gain = -999;
    std::string Text() const { return std::to_string(frequency) + " at " + std::to_string(gain) + " quarter dB"; }
};
Point UnitPoint()
{
    Point p;
    int32_t v = -999;
    Glob_GetValue(0, ModelId_PeqFreq(kBand), &v);
    p.frequency = v;
    v = -999;
    Glob_GetValue(0, ModelId_PeqGain(kBand), &v);
    p.gain = v;
    return p;
}

class PeqDragUnit : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
            GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
        }
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo"}) {
            if (!Shell(std::string("command -v ") + tool)) {
                GTEST_SKIP() << tool << " is missing (scripts/setup test installs it)";
            }
        }
        if (!Bridge_Up() || !host.Up(2)) {
            GTEST_SKIP() << "cannot bridge two namespaces here";
        }
        ASSERT_TRUE(unit.Start(SOCKET_SERVICE_PORT, 0));
        char pattern[] = "/tmp/sonvale-peq-drag-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        fs::create_directories(folder + "/run");
        fs::permissions(folder + "/run", fs::perms::owner_all);
        std::string why;
        // The station in its namespace reaches the server through its socket file.
        ASSERT_TRUE(xserver.Start(&why, "1024x768x24", true)) << why;
    }
    void TearDown() override { X_EndStation(station, xserver, folder); }

    // Presses at panel pixel `from`, moves to `to` after the drag throttle and lets go; then
    // waits until the unit runs the point wanted.
    std::string Drag(int scale, int fromX, int fromY, int toX, int toY, const Point& want)
    {
        const XArea view = xserver.View(window, 320 * scale, 240 * scale);
        if (view.x < 0) {
            return "no panel of " + std::to_string(320 * scale) + " px on the screen";
        }
        const auto at = [&](int x, int y) {
            return std::to_string(view.x + scale * x) + " " + std::to_string(view.y + scale * y);
        };
        if (!xserver.Focus(window) ||
            !Shell(xserver.X("mousemove --sync " + at(fromX, fromY) + " mousedown 1 sleep 0.4 mousemove --sync " +
                             at(toX, toY) + " sleep 0.4 mouseup 1"))) {
            return "xdotool failed";
        }
        Point got;
        Eventually(
            [&] {
                station.WaitFor("\x7f", 1);  // keeps its output pipe from filling
                got = UnitPoint();
                return got.frequency == want.frequency && got.gain == want.gain;
            },
            30000);
        return got.frequency == want.frequency && got.gain == want.gain
                   ? ""
                   : "the unit runs " + got.Text() + ", wanted " + want.Text();
    }

    Host host;
    AnsweringUnit unit;
    XSession xserver;
    Station station;
    std::string folder;
    std::string window;
};

TEST_F(PeqDragUnit, ADragSidewaysKeepsTheGainAndADragOntoAGainLineSetsItsGainAtBothSizes)
{
    std::vector<std::string> args = host.Enter();
    for (const char* w : {SONVALE_PROGRAM, "--com-path", "/nonexistent/sonvale-peq-drag", "--name", "DeskA"}) {
        args.emplace_back(w);
    }
    ASSERT_TRUE(station.Spawn(args, {"DISPLAY=" + xserver.Display(), "XDG_CONFIG_HOME=" + folder + "/config",
                                     "XDG_DATA_HOME=" + folder + "/data", "XDG_RUNTIME_DIR=" + folder + "/run",
                                     "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" SONVALE_LSAN_SUPPRESSIONS}));
    // The unit's channels are present once the status bar says the units are ready.
    ASSERT_TRUE(station.WaitFor("sonvale: status: Ready", 120000)) << station.Output();
    ASSERT_TRUE(Eventually(
        [&] {
            window = xserver.Window("SONVALE");
            return !window.empty() && xserver.View(window).x >= 0;
        },
        60000))
        << station.Output();
    ASSERT_TRUE(xserver.Focus(window));
    ASSERT_TRUE(Shell(xserver.X("key --delay 200 F6")));

    // The graph's gain lines: +6, 0, -6 and -12 dB.
    const int lines[] = {24, 0, -24, -48};
    Point now{208, 0};
    for (const int scale : {2, 1}) {
        if (scale == 1) {
            // View > Small Size: the menu opens on its first item, Toolbar.
            ASSERT_TRUE(xserver.Focus(window));
            ASSERT_TRUE(Shell(xserver.X("key --delay 300 alt+v Down Down Return")));
        }
        // Sideways along the marker's row: the gain stays.
        const Point sideways{now.frequency == 208 ? 240 : 208, now.gain};
        EXPECT_EQ(Drag(scale, ColumnOf(now.frequency), RowOf(now.gain), ColumnOf(sideways.frequency), RowOf(now.gain),
                       sideways),
                  "")
            << "sideways at " << scale << ":1";
        now = UnitPoint();
        // Onto each line, pressed one panel pixel below the marker's centre (the lower half of
        // the marker picks it as the upper half does).
        for (const int gain : lines) {
            const Point onto{now.frequency, gain};
            EXPECT_EQ(
                Drag(scale, ColumnOf(now.frequency), RowOf(now.gain) + 1, ColumnOf(now.frequency), RowOf(gain), onto),
                "")
                << "onto the line of " << gain / 4 << " dB at " << scale << ":1";
            now = UnitPoint();
        }
    }
    station.Signal(SIGTERM);
    EXPECT_EQ(station.WaitExit(30000), 0) << station.Output();
}

}  // namespace
