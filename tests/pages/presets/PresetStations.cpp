// The preset pages through the real programs. Station A is the front panel played by
// panel-drive (steps sent over its input, one answered line at a time); station B is the
// headless station in a second network namespace joined to A's by a veth pair. A channel preset
// named on A's on-screen keyboard lands in A's preset folder and in A's console listing and
// Recall page; recalling it on A's panel changes the channel on A, and B follows. On a disk that
// is full (a small tmpfs in this test's own mount namespace) an overwrite says it failed and the
// old preset stays.
//
// The test first moves itself into a fresh network namespace, so nothing reaches the network of
// the machine it runs on.
#include "support/ChildProcess.h"
#include "support/StationProcess.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <iterator>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A program driven over its standard input and output, a command at a time.
class Driven {
public:
    ~Driven() { child_.Kill(); }

    bool Spawn(const std::vector<std::string>& args) { return child_.Spawn(args, true); }

    // Reads until the text has appeared after the read position; consumes through it.
    bool WaitFor(const std::string& text, int ms = 30000)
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

    // The output of one line, up to the marker that ends its answer.
    std::string Run(const std::string& line, const std::string& marker)
    {
        if (!child_.Write(line + "\n")) {
            return "(write failed)";
        }
        const size_t before = all_.size();
        if (!WaitFor(marker, 30000)) {
            return "(timeout) " + buffer_;
        }
        return all_.substr(before);
    }

    std::string Output() const { return all_ + buffer_; }
    void Send(const std::string& line) { child_.Write(line + "\n"); }
    // The exit code, 1000 + the signal that ended it, or -1 when it did not end in time.
    int ExitCode(int ms)
    {
        const std::optional<int> status = child_.WaitExit(ms);
        if (!status) {
            child_.Kill();
            return -1;
        }
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
    }

private:
    ChildProcess child_;
    std::string buffer_;
    std::string all_;
};

// Station A: the front panel and the device software in panel-drive.
class Panel : public Driven {
public:
    // linked: the test's own namespace holds the veth to B, which the driver is to accept.
    bool Start(const std::string& root, const std::string& out, bool linked = false)
    {
        std::vector<std::string> args{PANEL_DRIVE_PROGRAM, "--root",           root,           "--out", out,
                                      "--com-path",        "/nonexistent/tty", "--interactive"};
        if (linked) {
            args.emplace_back("--any-network");
        }
        // The meter service's start-up line may come before the driver is ready or after it.
        return Spawn(args) && WaitFor("panel-drive: ready") &&
               (Output().find("Meter Initialize") != std::string::npos || WaitFor("Meter Initialize"));
    }
    // The same started in the folder cwd, so that a relative root is taken relative to it.
    bool StartIn(const std::string& cwd, const std::string& root, const std::string& out)
    {
        return Spawn({"sh", "-c", "cd \"$0\" && exec \"$@\"", cwd, PANEL_DRIVE_PROGRAM, "--root", root, "--out", out,
                      "--com-path", "/nonexistent/tty", "--interactive"}) &&
               WaitFor("panel-drive: ready");
    }
    // The answer to one line of steps: "" when it went well, else what the driver said.
    std::string Step(const std::string& steps)
    {
        const std::string out = Run(steps, "panel-drive: ");
        if (!WaitFor("\n", 5000)) {
            return "(no answer) " + out;
        }
        const std::string tail = Output().substr(Output().rfind("panel-drive: "));
        return tail.rfind("panel-drive: ok", 0) == 0 ? "" : out + tail;
    }
    std::string Console(const std::string& command) { return Run("console " + command, "panel-drive: ok"); }
};

// Station B: the headless station, driven from its console.
class Headless : public Driven {
public:
    std::string Console(const std::string& command)
    {
        return Run(command + "\nsys:ismask 0x4000", "mask: 0x00004000 enabled:");
    }
};

bool Eventually(const std::function<std::string()>& listing, const std::string& text, int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (listing().find(text) != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return false;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Typing "kick" on the keyboard's letter pane, then Done.
const char* const kTypeKick = "click 195 119 click 179 105 click 135 133 click 195 119";
const char* const kKeyboardDone = "click 100 168";
constexpr int kNetPeriodMs = 6000;

class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/preset-stations-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Scratch()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

std::string Artifacts()
{
    const std::string dir = std::string(PANEL_TEST_PNG_DIR) + "/preset-stations";
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(PresetStations, AStoredPresetIsListedAndItsRecallReachesTheOtherStation)
{
    Link link;
    if (const std::string why = EnterOwnNamespaceJoinedBy(link); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Scratch scratch;
    const std::string rootA = scratch.path + "/a";
    Panel a;
    Headless b;
    ASSERT_TRUE(a.Start(rootA, Artifacts(), true)) << a.Output();
    std::vector<std::string> argsB = link.Enter();
    for (const char* w :
         {SONVALE_HEADLESS_PROGRAM, "--root", "", "--com", "0", "--serial", "2002", "--name", "DeskB"}) {
        argsB.emplace_back(w);
    }
    argsB[link.Enter().size() + 2] = scratch.path + "/b";
    ASSERT_TRUE(b.Spawn(argsB));
    ASSERT_TRUE(b.WaitFor("Meter Initialize")) << b.Output();

    // Channel 1 is "Kick" when it is stored, named on A's keyboard.
    a.Console("net:setName 1 Kick");
    EXPECT_EQ(a.Step("key page7 key ok turn value 1 key ok expect keyboard shown"), "");
    EXPECT_EQ(a.Step(kTypeKick), "");
    EXPECT_EQ(a.Step("snap store-keyboard"), "");
    EXPECT_EQ(a.Step(std::string(kKeyboardDone) + " expect keyboard hidden await shown Done 30000"), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(rootA + "/default/kick.pch"));
    a.Console("cd default");
    EXPECT_NE(a.Console("preset:list").find("\tkick\n"), std::string::npos) << a.Output();
    EXPECT_EQ(a.Step("key page6 expect listed kick"), "");

    // Once the two stations observe each other, A's changes reach B.
    EXPECT_TRUE(Eventually([&] { return a.Console("net:observer"); }, "DeskB", 4 * kNetPeriodMs)) << a.Output();
    EXPECT_TRUE(Eventually([&] { return b.Console("net:observer"); }, "Curve_Desk2", 4 * kNetPeriodMs)) << b.Output();
    a.Console("net:setName 1 Snare");
    EXPECT_TRUE(Eventually([&] { return b.Console("net:channel 1"); }, " Snare ", 15000)) << b.Output();

    // The recall on A's Recall page brings "Kick" back, on A and then on B.
    EXPECT_EQ(a.Step("key ok await shown Done 30000 snap recall-done"), "");
    EXPECT_NE(a.Console("net:channel 1").find(" Kick "), std::string::npos) << a.Output();
    EXPECT_TRUE(Eventually([&] { return b.Console("net:channel 1"); }, " Kick ", 15000)) << b.Output();

    a.Send("quit");
    b.Send("exit");
    EXPECT_EQ(a.ExitCode(20000), 0) << a.Output();
    EXPECT_EQ(b.ExitCode(20000), 0) << b.Output();
}

TEST(PresetStations, AnOverwriteOnAFullDiskSaysItFailedAndKeepsTheOldPreset)
{
    if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
        GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
    }
    Scratch scratch;
    // Private mounts, so the tmpfs is seen by this process and its children only.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        GTEST_SKIP() << "no mount namespace here (needs root): " << std::strerror(errno);
    }
    ASSERT_EQ(::mount("tmpfs", scratch.path.c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
    const std::string root = scratch.path + "/root";
    Panel a;
    ASSERT_TRUE(a.Start(root, Artifacts())) << a.Output();
    a.Console("net:setName 1 Kick");
    EXPECT_EQ(a.Step("key page7 key ok turn value 1 key ok"), "");
    EXPECT_EQ(a.Step(std::string(kTypeKick) + " " + kKeyboardDone + " await shown Done 30000"), "");
    const std::string before = ReadFile(root + "/default/kick.pch");
    ASSERT_FALSE(before.empty());

    // The rest of the disk taken, then "Overwrite" (the menu opens on the item used last).
    {
        const int fd = ::open((scratch.path + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
    }
    a.Console("net:setName 1 Snare");
    // The box says why, as the console does ("No space left on device" on its last line).
    EXPECT_EQ(a.Step("key ok turn value 3 key ok await shown FAILED! 30000 expect modal open expect shown kept. "
                     "expect shown space expect shown left expect shown device snap full-disk"),
              "");
    EXPECT_EQ(ReadFile(root + "/default/kick.pch"), before);
    EXPECT_NE(a.Output().find("not stored [No space left on device]"), std::string::npos) << a.Output();
    a.Send("quit");
    EXPECT_EQ(a.ExitCode(20000), 0) << a.Output();
    ::umount2(scratch.path.c_str(), MNT_DETACH);
}

// A scene holds the present channels: with no unit there is none, and the store says so instead
// of a bare failure.
TEST(PresetStations, ASceneStoreWithNoChannelPresentSaysWhy)
{
    if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
        GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
    }
    Scratch scratch;
    Panel a;
    ASSERT_TRUE(a.Start(scratch.path + "/root", Artifacts())) << a.Output();
    // From the preset list to the mode field, Scene, back to the list, then "New..." in its menu.
    EXPECT_EQ(a.Step("key page7 key left key left turn value 1 key right key right key ok turn value 1 key ok "
                     "expect keyboard shown"),
              "");
    EXPECT_EQ(a.Step(std::string(kTypeKick) + " " + kKeyboardDone +
                     " expect modal open await shown present. 20000 expect shown FAILED!"),
              "");
    EXPECT_FALSE(std::filesystem::exists(scratch.path + "/root/default/kick.psc"));
    EXPECT_EQ(a.Step("key ok expect modal closed"), "");
    a.Send("quit");
    EXPECT_EQ(a.ExitCode(20000), 0) << a.Output();
}

// A unit that acknowledges no update and answers no get: every channel a recall applies waits
// its full time for the unit's queue to empty, and every channel a store refreshes waits for an
// answer that never comes. The window meanwhile answers keys, shows how far the work has got,
// refuses a second operation while one runs, and shows the outcome at the end. The unit is in
// the test's namespace, panel-drive in a second one joined to it by a veth pair.
class SilentUnitStations : public ::testing::Test {
protected:
    static constexpr uint16_t kPort = 4017;

    void SetUp() override
    {
        if (const std::string why = EnterOwnNamespaceJoinedBy(link_); !why.empty()) {
            GTEST_SKIP() << why;
        }
        ASSERT_TRUE(unit_.Start(kPort, 0));  // channels 1..8
        root = scratch_.path + "/root";
        std::vector<std::string> args = link_.Enter();
        for (const std::string& a :
             {std::string(PANEL_DRIVE_PROGRAM), std::string("--any-network"), std::string("--udp-port"),
              std::to_string(kPort), std::string("--root"), root, std::string("--out"), Artifacts(),
              std::string("--com-path"), std::string("/nonexistent/tty"), std::string("--interactive")}) {
            args.push_back(a);
        }
        ASSERT_TRUE(panel.Spawn(args) && panel.WaitFor("panel-drive: ready")) << panel.Output();
        ASSERT_EQ(panel.Step("await present 0 60000 await present 7 60000"), "");
    }
    void TearDown() override
    {
        panel.Send("quit");
        EXPECT_EQ(panel.ExitCode(30000), 0) << panel.Output();
    }

    Link link_;
    PeerUnit unit_;
    Scratch scratch_;
    std::string root;
    Panel panel;
};

TEST_F(SilentUnitStations, ASceneRecallRunsBesideTheWindowShowsItsProgressAndRefusesASecondOne)
{
    // A scene of channels 1..3, made of the factory's empty preset.
    const std::string empty = ReadFile(root + "/^factory/empty.pch");
    ASSERT_EQ(empty.size(), 246u);
    std::string scene;
    for (int ch = 0; ch < 3; ++ch) {
        std::string record = empty;
        record[2] = static_cast<char>(ch);
        record[3] = 0;
        scene += record;
    }
    std::ofstream(root + "/default/three.psc", std::ios::binary) << scene;

    // Scene mode on the Recall page, the preset "three", and the question answered "yes".
    EXPECT_EQ(panel.Step("key page6 key right turn value 1 key left expect listed three key ok "
                         "expect shown continue? key ok"),
              "");
    // The recall goes on while the window answers: its progress shows, a page key switches the
    // page, and the recall is still running after it.
    EXPECT_EQ(panel.Step("expect work running await shown Channel 30000 snap scene-recall-progress"), "");
    EXPECT_EQ(panel.Step("key page1 expect page 1 expect work running key page6 expect page 6"), "");
    // OK closes the busy box; OK again asks for a second recall, which is refused while the
    // first one runs.
    EXPECT_EQ(panel.Step("expect work running key ok key ok expect shown still expect shown running."), "");
    EXPECT_EQ(panel.Step("expect work running"), "");
    // The outcome, once the three channels are through.
    EXPECT_EQ(panel.Step("await work idle 120000 expect shown Recalling expect shown Done"), "");
    EXPECT_NE(panel.Console("net:channel 3").find("default | three"), std::string::npos) << panel.Output();
}

TEST_F(SilentUnitStations, ASceneStoreThatWaitsForTheUnitsRefreshesLeavesTheWindowFree)
{
    // "New..." in scene mode on the Store page: "Scene" proposed, "st" typed behind it.
    EXPECT_EQ(panel.Step("key page7 key right turn value 1 key left key ok turn value 1 key ok "
                         "expect keyboard shown type st " +
                         std::string(kKeyboardDone) + " expect keyboard hidden"),
              "");
    EXPECT_EQ(panel.Step("expect work running await shown Channel 30000"), "");
    EXPECT_EQ(panel.Step("key page1 expect page 1 expect work running key page7 expect page 7"), "");
    EXPECT_EQ(panel.Step("await work idle 120000 expect shown Storing expect shown Done"), "");
    // Every channel the unit feeds is in the scene.
    EXPECT_EQ(ReadFile(root + "/default/Scenest.psc").size(), 8u * 246u) << panel.Output();
}

// "Clear settings" applies the defaults to all 64 channels, each waiting its full time for the
// silent unit: minutes. The window answers meanwhile, and a stop while it runs still ends the
// program cleanly (the fixture's quit).
TEST_F(SilentUnitStations, ClearingEverySettingRunsBesideTheWindowAndAStopEndsItCleanly)
{
    EXPECT_EQ(panel.Step("key page9 key down key down key down key down key down key down key down "
                         "key ok expect modal open key right key ok expect work running expect modal open"),
              "");
    EXPECT_EQ(panel.Step("key page1 expect page 1 expect work running key page9 expect page 9 expect work running"),
              "");
}

// A paste refreshes its source from the silent unit first (a second's wait), and flattening the
// graphic EQ of every channel paces itself channel by channel for the unit: both run beside the
// window, and both are done in the end.
TEST_F(SilentUnitStations, APasteAndAResetOfEveryChannelRunBesideTheWindow)
{
    panel.Console("net:set 1 par 4 20");
    EXPECT_EQ(panel.Step("key page0 key copy turn wheel 1 expect channel 1 key paste key ok expect modal closed "
                         "expect work running key page3 expect page 3 expect work running"),
              "");
    EXPECT_EQ(panel.Step("await work idle 30000"), "");
    EXPECT_NE(panel.Console("net:setting 2").find("20*"), std::string::npos) << panel.Output();

    EXPECT_EQ(panel.Step("key page10 key reset expect modal open key ok expect work running expect modal open "
                         "key page0 expect page 0 expect work running"),
              "");
    EXPECT_EQ(panel.Step("await work idle 60000 key page10 expect modal closed"), "");
}

// Every file under the root (but the settings and the lock, which the station writes) and a
// hash of its bytes.
std::map<std::string, uint64_t> Hashes(const std::string& root)
{
    std::map<std::string, uint64_t> hashes;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name == "settings.svl" || name == ".station.lock") {
            continue;
        }
        uint64_t h = 1469598103934665603ull;
        for (const char c : ReadFile(e.path().string())) {
            h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
        }
        hashes[std::filesystem::relative(e.path(), root).string()] = h;
    }
    return hashes;
}

// Lists stop at 400 presets and leave long names out; what they do not show is still on disk.
// In a folder of 5,000 presets and one of 2,001 numbered copies, the automatic name, the quick
// store and a typed name never replace a file the user did not pick (every file hashed before
// and after), played on the real panel started on a relative root. A link to a folder outside
// the root is not offered, so nothing is stored through it.
TEST(PresetStations, NoStoreReplacesAnUnlistedPresetAndNothingGoesThroughAFolderLink)
{
    if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
        GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
    }
    Scratch scratch;
    const std::string root = scratch.path + "/r2";
    const std::string outside = scratch.path + "/outside";
    std::filesystem::create_directories(outside);
    std::filesystem::create_directories(root);
    std::filesystem::create_directory_symlink(outside, root + "/Away");
    Panel a;
    ASSERT_TRUE(a.StartIn(scratch.path, "r2", Artifacts())) << a.Output();
    // The report (standard error) may be read after "ready" (standard output).
    const std::string rootLine = "  preset root  : " + root + "/\n";
    EXPECT_TRUE(a.Output().find(rootLine) != std::string::npos || a.WaitFor(rootLine)) << a.Output();

    // A first preset, stored on the panel in "default" (a relative root takes stores too): its
    // bytes make the others.
    EXPECT_EQ(a.Step("key page7 key ok turn value 1 key ok expect keyboard shown type seed " +
                     std::string(kKeyboardDone) + " await shown Done 30000"),
              "");
    const std::string seed = ReadFile(root + "/default/seed.pch");
    ASSERT_FALSE(seed.empty()) << a.Output();
    std::filesystem::create_directories(root + "/big");
    std::filesystem::create_directories(root + "/vocal");
    for (int i = 0; i < 5000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/big/p%05d.pch", i);
        std::ofstream(root + name, std::ios::binary) << seed << i;
    }
    std::ofstream(root + "/vocal/Vocal.pch", std::ios::binary) << seed;
    for (int i = 1; i <= 2000; ++i) {
        std::ofstream(root + "/vocal/Vocal(" + std::to_string(i) + ").pch", std::ios::binary) << seed << i;
    }
    const std::map<std::string, uint64_t> before = Hashes(root);

    // Folders by visible name: (Away,) big, default, factory, vocal. The first is "big" (not the
    // link); its last listed preset is p00399; "New auto-name..." names the next free one.
    EXPECT_EQ(a.Step("key page6 key page7 key left turn value -10 key right turn value 500"), "");
    EXPECT_EQ(a.Step("key ok turn value 1 key ok expect keyboard shown " + std::string(kKeyboardDone) +
                     " await shown Done 30000"),
              "");
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/big/p05000.pch")) << a.Output();
    EXPECT_TRUE(std::filesystem::is_empty(outside));

    // The first listed of "vocal" is "Vocal(1)" ("Vocal.pch" sorts after every "Vocal(n).pch" and
    // is past the list): recalled, then quick-stored, it gets the next number free on disk, not
    // the first one the list lacks.
    EXPECT_EQ(a.Step("key left turn value 10 key right key page6 key ok await shown Done 30000"), "");
    EXPECT_NE(a.Console("net:channel 1").find("vocal | Vocal(1)"), std::string::npos) << a.Output();
    // A typed name that exists but is not listed ("New..." proposes "Vocal(1)": two backspaces).
    EXPECT_EQ(a.Step("key page7 key ok turn value -1 key ok expect keyboard shown click 225 105 click 225 105 "
                     "type 3) " +
                     std::string(kKeyboardDone) + " expect shown exists."),
              "");
    EXPECT_EQ(a.Step("key ok expect modal closed"), "");
    EXPECT_EQ(a.Step("key ok turn value -1 key ok await shown Done 30000"), "");
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/vocal/Vocal(2001).pch")) << a.Output();

    std::map<std::string, uint64_t> after = Hashes(root);
    EXPECT_EQ(after.erase("big/p05000.pch"), 1u);
    EXPECT_EQ(after.erase("vocal/Vocal(2001).pch"), 1u);
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, hash] : before) {
        const auto it = after.find(name);
        EXPECT_TRUE(it != after.end() && it->second == hash) << name << " was changed";
    }
    EXPECT_TRUE(std::filesystem::is_empty(outside));
    a.Send("quit");
    EXPECT_EQ(a.ExitCode(20000), 0) << a.Output();
}

// Runs the headless station on a root with "exit" as its input: its code and what it said.
int HeadlessOnce(const std::string& root, std::string* output)
{
    ChildProcess station;
    if (!station.Spawn({SONVALE_HEADLESS_PROGRAM, "--root", root, "--com", "0", "--no-network"}, true)) {
        return -1;
    }
    station.Write("exit\n");
    station.CloseInput();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (station.ReadSome(output, 100) >= 0 && std::chrono::steady_clock::now() < until) {
    }
    const std::optional<int> status = station.WaitExit(20000);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// panel-drive starts the device software as the other station programs do: it holds the root
// against a second station (also after "Delete all presets", which keeps the lock), removes
// what stores cut short left in every folder (past the hundredth too) and gives the report.
TEST(PresetStations, PanelDriveStartsAsEveryStationAndDeleteAllKeepsTheRootLock)
{
    if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
        GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
    }
    Scratch scratch;
    const std::string root = scratch.path + "/root";
    std::vector<std::string> leftovers;
    for (int i = 0; i < 150; ++i) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "/f%03d", i);
        std::filesystem::create_directories(root + folder);
        if (i >= 100) {
            leftovers.push_back(root + folder + "/kick.pch.Ab3dE9.tmp");
        }
    }
    for (const std::string& path : leftovers) {
        std::ofstream(path) << "half";
    }
    Panel a;
    ASSERT_TRUE(a.Start(root, Artifacts())) << a.Output();
    // The report goes to standard error and "ready" to standard output: either may be read first.
    const std::string removed = "  left-overs   : 50 temporary file(s) of stores cut short removed\n";
    EXPECT_TRUE(a.Output().find(removed) != std::string::npos || a.WaitFor(removed)) << a.Output();
    for (const std::string& path : leftovers) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    const std::string refusal = "the preset root " + root + "/ is in use by another station";
    std::string out;
    EXPECT_EQ(HeadlessOnce(root, &out), 2) << out;
    EXPECT_NE(out.find(refusal), std::string::npos) << out;

    // "Delete all presets." on the Utility page, then the root is still this station's.
    EXPECT_EQ(a.Step("key page9 key down key down key down key down key down key down key down key down "
                     "key ok expect modal open key right key ok expect modal closed"),
              "");
    EXPECT_FALSE(std::filesystem::exists(root + "/f100")) << a.Output();
    out.clear();
    EXPECT_EQ(HeadlessOnce(root, &out), 2) << out;
    EXPECT_NE(out.find(refusal), std::string::npos) << out;

    a.Send("quit");
    EXPECT_EQ(a.ExitCode(20000), 0) << a.Output();
    out.clear();
    EXPECT_EQ(HeadlessOnce(root, &out), 0) << out;
}

}  // namespace
