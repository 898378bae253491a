// The desktop station on a real X server: Xvfb, real key presses, a click, a wheel turn and a
// toolbar button through xdotool, an X screenshot of the panel's area against its golden image,
// and the change made from the toolbar in settings.svl after SIGTERM. Runs in a network
// namespace of its own (the station's discovery broadcasts stay inside it).
#include "support/ChildProcess.h"
#include "support/Eventually.h"

#include "device/model/Setting.h"
#include "device/model/SettingsImage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sched.h>
#include <sstream>
#include <thread>
#include <chrono>

namespace {

namespace fs = std::filesystem;

bool EnterOwnNamespace() { return ::unshare(CLONE_NEWNET) == 0 && Shell("ip link set lo up"); }

// A command's standard output ("" when it failed).
std::string Output(const std::string& command)
{
    std::string text;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) {
        text.append(chunk, n);
    }
    return ::pclose(pipe) == 0 ? text : std::string();
}

struct Area {
    int x = -1;
    int y = -1;
};

// The panel's own X window: the 640 x 480 child of the station's window.
Area FindView(const std::string& display)
{
    const std::string tree = Output("DISPLAY=" + display + " xwininfo -root -tree");
    static const std::regex kChild(R"(640x480\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))");
    std::smatch m;
    Area area;
    if (std::regex_search(tree, m, kChild)) {
        area.x = std::stoi(m[1]);
        area.y = std::stoi(m[2]);
    }
    return area;
}

class ShellEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!EnterOwnNamespace()) {
            GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
        }
        for (const char* tool : {"Xvfb", "xdotool", "xwininfo", "import", "compare"}) {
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
    void TearDown() override
    {
        station.Kill();
        for (auto& server : xservers) {
            StopServer(server.get());
        }
        std::error_code error;
        if (!folder.empty()) {
            fs::remove_all(folder, error);
        }
    }
    // Each call is bounded, so a wait that never ends (a focus that never takes) fails the poll
    // instead of hanging the test.
    std::string X(const std::string& args) { return "DISPLAY=" + display + " timeout 20 xdotool " + args; }

    // An X server asked to stop lets go of its display number and socket, so the next test's
    // server does not find them held by a server that is gone.
    static void StopServer(ChildProcess* server)
    {
        if (server->Pid() > 0) {
            ::kill(server->Pid(), SIGTERM);
            server->WaitExit(5000);
        }
        server->Kill();
    }

    // Starts an X server and waits until it answers a client on the display it reported. A
    // reported number is no promise: the server may be gone by then, or refuse us. Then a new
    // server is started; one that still runs keeps its number meanwhile, so the next one takes
    // another, and a display that this machine already has never stands in the way.
    bool StartServer(std::string* why)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            xservers.push_back(std::make_unique<ChildProcess>());
            ChildProcess& server = *xservers.back();
            // Without -noreset the server resets when its last client leaves (the probe below),
            // and a client that comes in the middle of that is turned away.
            if (!server.Spawn({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "1024x768x24", "-nolisten",
                               "tcp"})) {
                *why += "Xvfb did not start\n";
                return false;
            }
            std::string output;
            const bool reported = Eventually([&] {
                server.ReadSome(&output, 100);
                return output.find('\n') != std::string::npos;
            }, 20000);
            const std::string number = output.substr(0, output.find('\n'));
            if (!reported || number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
                *why += "Xvfb reported no display: \"" + output + "\"\n";
                continue;
            }
            const std::string candidate = ":" + number;
            bool answers = false;
            Eventually([&] {
                if (server.Pid() <= 0 || server.WaitExit(0)) {
                    return true; // gone: no use waiting
                }
                answers = Shell("DISPLAY=" + candidate + " timeout 10 xwininfo -root");
                return answers;
            }, 15000);
            if (answers) {
                display = candidate;
                return true;
            }
            *why += "Xvfb reported display " + candidate + ", which did not answer\n";
        }
        return false;
    }

    // An X server, and the station on it until its window is up. A station that could not
    // connect after all (the server went away or refused it) ends at once; then the station
    // starts again on a new server.
    void StartStation()
    {
        std::string why;
        for (int attempt = 0; attempt < 3; ++attempt) {
            ASSERT_TRUE(StartServer(&why)) << why;
            log.clear();
            ASSERT_TRUE(station.Spawn({SONVALE_PROGRAM}, true,
                                      {"DISPLAY=" + display, "XDG_CONFIG_HOME=" + folder + "/config",
                                       "XDG_DATA_HOME=" + folder + "/data", "XDG_RUNTIME_DIR=" + folder + "/run",
                                       "QT_QPA_PLATFORM=xcb", "LSAN_OPTIONS=suppressions=" SONVALE_LSAN_SUPPRESSIONS}));
            bool ended = false;
            const bool up = Eventually([&] {
                station.ReadSome(&log, 50);
                if (station.WaitExit(0)) {
                    ended = true;
                    return true;
                }
                window = Output(X("search --name '^SONVALE$'"));
                return !window.empty();
            }, 30000);
            if (up && !ended) {
                window = window.substr(0, window.find('\n'));
                return;
            }
            ASSERT_TRUE(ended) << "no window within 30 s: " << log;
            station.Kill();
            why += "the station could not use display " + display + ": " + log + "\n";
        }
        FAIL() << why;
    }

    // Waits for the station's exit: true when it ended with status 0.
    bool EndsCleanly()
    {
        std::optional<int> status;
        const bool ended = Eventually([&] {
            station.ReadSome(&log, 50);
            status = station.WaitExit(0);
            return status.has_value();
        }, 30000);
        return ended && WIFEXITED(*status) && WEXITSTATUS(*status) == 0;
    }

    std::string log;
    std::string window;

    std::string folder;
    std::string display;
    std::vector<std::unique_ptr<ChildProcess>> xservers; // the last one is in use
    ChildProcess station;
};

TEST_F(ShellEndToEnd, KeysClickWheelAndToolbarDriveTheStationAndTheChangeIsSaved)
{
    StartStation();
    ASSERT_FALSE(HasFatalFailure());
    Area view;
    ASSERT_TRUE(Eventually([&] {
        view = FindView(display);
        return view.x >= 0;
    }, 10000));

    // Real key presses (PgUp is Prior to X), a click on the panel, a wheel turn over it, the
    // channel's in/out button on the bypass toolbar, and back to the Channel page.
    // The window is found by name before X has mapped it; focus takes once it is viewable.
    // Under the sanitizers on a loaded machine the window can take a while to become viewable.
    ASSERT_TRUE(Eventually([&] { return Shell(X("windowfocus --sync " + window)); }, 60000));
    ASSERT_TRUE(Shell(X("key --delay 200 F5 F6 F7 F8 Prior")));
    const std::string at = std::to_string(view.x + 100) + " " + std::to_string(view.y + 100);
    ASSERT_TRUE(Shell(X("mousemove --sync " + at + " click 1 sleep 0.3 click 4 sleep 0.3")));
    const std::string button = std::to_string(view.x - 30) + " " + std::to_string(view.y + 26);
    ASSERT_TRUE(Shell(X("mousemove --sync " + button + " click 1 sleep 0.3")));
    ASSERT_TRUE(Shell(X("mousemove --sync " + at + " key F5")));

    // What X shows of the panel is the golden picture of the Channel page at double size.
    const std::string artifacts = SONVALE_ARTIFACTS;
    fs::create_directories(artifacts);
    const std::string actual = artifacts + "/shell-e2e-channel-actual.png";
    const std::string golden = std::string(SONVALE_GOLDEN) + "/shell-e2e-channel.png";
    const std::string shoot = "DISPLAY=" + display + " import -window root -crop 640x480+" + std::to_string(view.x) +
                              "+" + std::to_string(view.y) + " +repage png24:" + actual;
    const std::string diff = artifacts + "/shell-e2e-channel-diff.png";
    std::string differing;
    if (std::getenv("UPDATE_GOLDENS") != nullptr) {
        // A new golden is taken once the station has had time to paint everything.
        std::this_thread::sleep_for(std::chrono::seconds(3));
        ASSERT_TRUE(Shell(shoot));
        fs::copy_file(actual, golden, fs::copy_options::overwrite_existing);
    }
    // The station paints when it gets to it: the picture is polled until it settles on the golden.
    const bool same = Eventually([&] {
        if (!Shell(shoot)) {
            return false;
        }
        differing = Output("compare -metric AE " + golden + " " + actual + " " + diff + " 2>&1; true");
        return differing == "0";
    }, 15000);
    EXPECT_TRUE(same) << differing << " pixels differ from " << golden << "; see " << actual << " and " << diff;

    // SIGTERM stops the station cleanly: the change is written at the stop.
    ASSERT_EQ(::kill(station.Pid(), SIGTERM), 0);
    ASSERT_TRUE(EndsCleanly()) << log;

    const std::string file = folder + "/data/sonvale/Presets/settings.svl";
    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << file;
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), ImageLayout::Size);
    int changed = 0;
    for (int channel = 0; channel < 64; ++channel) {
        ChannelRecord defaults;
        Setting_ChannelDefaults(&defaults, static_cast<uint16_t>(channel));
        const size_t at = ImageLayout::Channels + static_cast<size_t>(channel) * ChannelLayout::Size + ChannelLayout::On;
        const int16_t on = static_cast<int16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
        changed += on != defaults.on ? 1 : 0;
    }
    EXPECT_EQ(changed, 1) << "the channel in/out button should have switched one channel";
}

TEST_F(ShellEndToEnd, InterruptStopsTheStationCleanly)
{
    StartStation();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(::kill(station.Pid(), SIGINT), 0);
    EXPECT_TRUE(EndsCleanly()) << log;
}

} // namespace
