// The headless station's start as a user meets it, through the real program: the options, the
// refusal of a root it cannot use, the start-up report, a COM port given by its device path, and
// a root made beforehand.
#include "RORiv/Slot/Cobs.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PtyPeer.h"
#include "support/SerialFrames.h"
#include "support/TextCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Scratch {
    std::string path;
    Scratch()
    {
        char pattern[] = "/tmp/headless-start-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Scratch()
    {
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(path, error)) {
            if (entry.is_directory(error)) {
                fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, error);
            }
        }
        fs::remove_all(path, error);
    }
};

// Runs the program to its end with no input; everything it printed (both streams) and its code.
// prefix runs it through another program (as another user).
int RunToEnd(const std::vector<std::string>& options, std::string* output, std::vector<std::string> prefix = {})
{
    std::vector<std::string> args = std::move(prefix);
    args.push_back(SONVALE_HEADLESS_PROGRAM);
    args.insert(args.end(), options.begin(), options.end());
    ChildProcess child;
    EXPECT_TRUE(child.Spawn(args, true));
    child.CloseInput();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (child.ReadSome(output, 100) >= 0 && std::chrono::steady_clock::now() < until) {
    }
    const std::optional<int> status = child.WaitExit(10000);
    if (!status) {
        return -1;
    }
    return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
}

// One station on pipes, read up to a text with a time limit.
class Station {
public:
    bool Start(std::vector<std::string> options, std::vector<std::string> prefix = {})
    {
        options.insert(options.begin(), SONVALE_HEADLESS_PROGRAM);
        options.insert(options.begin(), prefix.begin(), prefix.end());
        return child_.Spawn(options, true);
    }
    bool WaitFor(const std::string& text, int ms = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out_.find(text, read_) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || child_.ReadSome(&out_, static_cast<int>(left.count())) < 0) {
                return false;
            }
        }
        read_ = out_.find(text, read_) + text.size();
        return true;
    }
    void Send(const std::string& text) { child_.Write(text); }
    int Exit()
    {
        child_.Write("exit\n");
        const std::optional<int> status = child_.WaitExit(20000);
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }
    const std::string& Output() const { return out_; }
    pid_t Pid() const { return child_.Pid(); }

    // The start-up report's lines, from its title to the serial number. Trace lines of other
    // tasks (a slot without a port refusing a discovery request) may come before or after it;
    // only the report's own lines, which are indented, are taken.
    std::string Report()
    {
        const std::string title = "Station start-up\n";
        if (!WaitFor(title) || !WaitFor("\n  serial number:") || !WaitFor("\n")) {
            return "(no report) " + out_;
        }
        std::string report = title;
        for (size_t at = out_.find(title) + title.size(); at < read_;) {
            const size_t end = out_.find('\n', at) + 1;
            if (out_.compare(at, 2, "  ") == 0) {
                report += out_.substr(at, end - at);
            }
            at = end;
        }
        return report;
    }

private:
    ChildProcess child_;
    std::string out_;
    size_t read_ = 0;
};

// Runs a program as the unprivileged user "nobody" (for a test that runs as root).
const std::vector<std::string> kAsNobody = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};

bool CanRunAsNobody()
{
    return ::geteuid() == 0 && Shell("setpriv --reuid=65534 --regid=65534 --clear-groups -- " +
                                     std::string(SONVALE_HEADLESS_PROGRAM) + " --help");
}

// A scratch folder that the user "nobody" may write in.
std::string OpenFolder(const std::string& path)
{
    fs::create_directories(path);
    ::chmod(path.c_str(), 0777);
    return path;
}

std::vector<std::string> Options(const std::string& root, std::vector<std::string> more = {})
{
    std::vector<std::string> options{"--root", root, "--com", "0", "--udp-port", "4017"};
    options.insert(options.end(), more.begin(), more.end());
    return options;
}

}  // namespace

TEST(HeadlessStart, ARootThatCannotBeUsedIsRefusedWithOneLine)
{
    Scratch scratch;
    const std::string file = scratch.path + "/file";
    std::ofstream(file) << "x";
    const std::string blocked = scratch.path + "/blocked";
    fs::create_directory(blocked);
    std::ofstream(blocked + "/default") << "x";
    struct Case {
        std::string root;
        std::string why;
    };
    std::vector<Case> cases = {
        {"/proc/nope", "No such file or directory"},
        {file, "Not a directory"},
        {file + "/below", "Not a directory"},
        {blocked, "Not a directory"},  // a file where the "default" folder belongs
    };
    if (::geteuid() != 0) {
        // Root writes into a read-only folder anyway; anyone else is refused.
        const std::string locked = scratch.path + "/locked";
        fs::create_directories(locked + "/default");
        fs::create_directories(locked + "/^factory");
        std::ofstream(locked + "/^factory/empty.pch") << "x";
        ::chmod(locked.c_str(), 0555);
        cases.push_back({locked, "Permission denied"});
    }
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunToEnd(Options(c.root), &out), 2) << c.root;
        EXPECT_EQ(out, "sonvale-headless: cannot use " + c.root + " as the preset root: " + c.why + "\n");
    }
    // Nothing was left in the file's place.
    std::ifstream in(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), "x");
}

TEST(HeadlessStart, UnknownOptionsAndBadValuesAreNamedAndTheUsageFollows)
{
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::vector<Case> cases = {
        {{"--bogus"}, "sonvale-headless: unknown option --bogus\n"},
        {{"--root", "/tmp", "stray"}, "sonvale-headless: unknown option stray\n"},
        {{"--com", "256"}, "sonvale-headless: --com takes a number 0..255, not \"256\"\n"},
        {{"--udp-port", "0"}, "sonvale-headless: --udp-port takes a number 1..65535, not \"0\"\n"},
        {{"--serial", "-1"}, "sonvale-headless: --serial takes a number 0..0xFFFFFFFF, not \"-1\"\n"},
        {{"--com-path"}, "sonvale-headless: --com-path needs a value\n"},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(RunToEnd(c.args, &out), 2) << c.args[0];
        EXPECT_EQ(out.rfind(c.line + "usage: sonvale-headless [options]\n", 0), 0u) << out;
        EXPECT_EQ(Count(out, "\n  --help"), 1u) << out;
    }
}

TEST(HeadlessStart, HelpListsEveryOptionWithItsDefault)
{
    std::string out;
    ASSERT_EQ(RunToEnd({"--help"}, &out), 0);
    for (const char* option : {"--root DIR", "--com N", "--com-path PATH", "--serial N", "--name TEXT", "--udp-port N",
                               "--no-network", "--help"}) {
        EXPECT_EQ(Count(out, std::string("\n  ") + option + " "), 1u) << option << "\n" << out;
    }
    // Every option that takes a value names its default.
    EXPECT_EQ(Count(out, "(default"), 6u) << out;
    for (const char* value : {"(default 1)", "/dev/ttyS<N-1>", "0x11201F", "(default Curve_Desk2)", "(default 17)"}) {
        EXPECT_NE(out.find(value), std::string::npos) << value << "\n" << out;
    }
}

TEST(HeadlessStart, ReportShowsRootSettingsPortsAndIdentity)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    {
        Station station;
        ASSERT_TRUE(station.Start(Options(root, {"--com", "7", "--serial", "4242", "--name", "Desk"})));
        EXPECT_EQ(station.Report(),
                  "Station start-up\n"
                  "  preset root  : " +
                      root +
                      "/\n"
                      "  settings     : " +
                      root +
                      "/settings.svl not used, defaults: no settings file yet\n"
                      "  COM port     : COM7 (/dev/ttyS6) not open: No such file or directory (choose with --com, "
                      "--com-path)\n"
                      "  discovery    : UDP port 4017 bound\n"
                      "  serial number: 4242 (0x1092), name Desk\n");
        // The report comes before the first prompt.
        ASSERT_TRUE(station.WaitFor("*\n\r>"));
        EXPECT_GT(station.Output().find("*\n\r>"), station.Output().find("  serial number:"));
        // A change, so that the stop writes the settings file.
        station.Send("net:set 2 ch 0 30\n");
        EXPECT_EQ(station.Exit(), 0);
    }
    {
        // The next start loads what the stop wrote.
        Station station;
        // The largest serial number and a name longer than a node name holds.
        ASSERT_TRUE(station.Start({"--root", root, "--com", "0", "--udp-port", "4018", "--serial", "0xFFFFFFFF",
                                   "--name", std::string(70, 'N')}));
        const std::string report = station.Report();
        EXPECT_NE(report.find("  settings     : " + root + "/settings.svl loaded\n"), std::string::npos) << report;
        EXPECT_NE(report.find("  COM port     : COM0 (no device) not open"), std::string::npos) << report;
        EXPECT_NE(report.find("  discovery    : UDP port 4018 bound\n"), std::string::npos) << report;
        EXPECT_NE(report.find("  serial number: 4294967295 (0xFFFFFFFF), name " + std::string(63, 'N') + "\n"),
                  std::string::npos)
            << report;
        EXPECT_EQ(station.Exit(), 0);
    }
    // A file that is no settings file is named as such, and left for the next save to replace.
    struct Bad {
        std::string bytes;
        std::string why;
    };
    for (const Bad& bad : {Bad{std::string(100, 'x'), "the file is shorter than a settings image"},
                           Bad{std::string(fs::file_size(root + "/settings.svl"), 'x'),
                               "the file is not a settings file (wrong magic)"}}) {
        std::ofstream(root + "/settings.svl", std::ios::binary | std::ios::trunc) << bad.bytes;
        Station station;
        ASSERT_TRUE(station.Start(Options(root)));
        const std::string report = station.Report();
        EXPECT_NE(report.find("settings.svl not used, defaults: " + bad.why + "\n"), std::string::npos) << report;
        EXPECT_EQ(station.Exit(), 0);
    }
}

// What a normal first start says is what the README lists, line for line: the services as
// they start, one settings line, the report; no error lines (a missing COM port and the serial
// slot it leaves not ready are in the report, not in lines of their own). Only the two tasks'
// "starting" lines may come in either order.
TEST(HeadlessStart, ANormalStartSaysWhatTheReadmeListsAndNothingElse)
{
    std::ifstream readme(std::string(SONVALE_SOURCE_DIR) + "/README.md");
    const std::string text((std::istreambuf_iterator<char>(readme)), std::istreambuf_iterator<char>());
    const std::string intro = "This is all a normal first start on a new root says:\n\n```\n";
    const size_t from = text.find(intro);
    ASSERT_NE(from, std::string::npos) << "the README's list of what the station says at start";
    const size_t begin = from + intro.size();
    const std::string listed = text.substr(begin, text.find("```", begin) - begin);

    Scratch scratch;
    const std::string root = scratch.path + "/Presets";
    Station station;
    ASSERT_TRUE(station.Start({"--root", root, "--com", "1", "--com-path", "/nonexistent/tty", "--udp-port", "4036"}));
    ASSERT_TRUE(station.WaitFor("*\n\r>")) << station.Output();
    std::string said = station.Output().substr(0, station.Output().find("\n\r*****") + 1);
    said.erase(std::remove(said.begin(), said.end(), '\r'), said.end());
    // The README's machine: the default root of the user root, COM1's own device, port 17.
    const auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at = said.find(from); at != std::string::npos; at = said.find(from, at + to.size())) {
            said.replace(at, from.size(), to);
        }
    };
    replace(root + "/", "/root/.local/share/sonvale/Presets/");
    replace("/nonexistent/tty", "/dev/ttyS0");
    replace("UDP port 4036", "UDP port 17");
    const auto lines = [](const std::string& block) {
        std::vector<std::string> out;
        std::istringstream in(block);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                out.push_back(line);
            }
        }
        return out;
    };
    std::vector<std::string> expected = lines(listed);
    std::vector<std::string> got = lines(said);
    // The two tasks' first lines are taken in the README's order wherever they came.
    for (std::vector<std::string>* v : {&expected, &got}) {
        const auto meter = std::find(v->begin(), v->end(), "Meter starting");
        const auto main = std::find(v->begin(), v->end(), "Main starting");
        if (meter != v->end() && main != v->end() && main < meter) {
            std::iter_swap(meter, main);
        }
    }
    EXPECT_EQ(got, expected) << said;
    // Nor does a discovery pass after the prompt say that the serial slot without a port is
    // busy: the console asks for the pass the Network period runs, and lists the nodes once the
    // slots have answered; the next command's answer follows that list.
    station.Send("vqm:refresh\n");
    station.Send("sys:ismask 0x4000\n");
    ASSERT_TRUE(station.WaitFor("mask: 0x00004000 enabled:")) << station.Output();
    EXPECT_EQ(station.Output().find(".cpp("), std::string::npos) << station.Output();
    EXPECT_EQ(station.Exit(), 0);
}

TEST(HeadlessStart, ComPathOpensAPseudoTerminalAndAnswersTheIdentityRequest)
{
    Scratch scratch;
    PtyPeer pty;
    ASSERT_TRUE(pty.Open(5));
    Station station;
    ASSERT_TRUE(station.Start(Options(scratch.path + "/station",
                                      {"--com", "5", "--com-path", pty.path, "--serial", "5150", "--name", "Fader"})));
    const std::string report = station.Report();
    EXPECT_NE(report.find("  COM port     : COM5 (" + pty.path + ") open\n"), std::string::npos) << report;

    // A peer asks who is there: the station answers with an 's' frame naming itself.
    SerialPeerInfo answer;
    const bool answered = Eventually(
        [&] {
            pty.Write(Wire({SERIAL_NODE_REQUEST}));
            const std::vector<uint8_t> bytes = pty.Read();
            size_t begin = 0;
            for (size_t i = 0; i < bytes.size(); ++i) {
                if (bytes[i] != 0) {
                    continue;
                }
                std::vector<uint8_t> decoded(i - begin + 1);
                const int n = Cobs_Decode(decoded, std::span<const uint8_t>(bytes.data() + begin, i - begin));
                begin = i + 1;
                if (n <= 0) {
                    continue;
                }
                const auto payload =
                    SerialFrame_CheckDecoded(std::span<const uint8_t>(decoded.data(), static_cast<size_t>(n)));
                if (!payload.empty() && payload[0] == SERIAL_NODE_INFO && SerialIdentity_ParseInfo(payload, &answer)) {
                    return true;
                }
            }
            return false;
        },
        20000);
    ASSERT_TRUE(answered) << station.Output();
    EXPECT_EQ(answer.serial, 5150u);
    EXPECT_STREQ(answer.name, "Fader");
    EXPECT_EQ(station.Exit(), 0);
}

TEST(HeadlessStart, ARootMadeBeforehandGetsItsPresetFolders)
{
    Scratch scratch;
    const std::string root = scratch.path + "/mounted";
    ASSERT_TRUE(fs::create_directory(root));
    std::ofstream(root + "/notes.txt") << "kept";
    Station station;
    ASSERT_TRUE(station.Start(Options(root)));
    ASSERT_TRUE(station.WaitFor("*\n\r>"));
    station.Send("dir\n");
    ASSERT_TRUE(station.WaitFor("blocks deleted)\n>")) << station.Output();
    EXPECT_NE(station.Output().find("dr-\t       ^factory\ndrw\t       default\n"), std::string::npos)
        << station.Output();
    station.Send("cd ^factory\npreset:list\n");
    ASSERT_TRUE(station.WaitFor("Channel presets:\n\tempty\n>")) << station.Output();
    EXPECT_EQ(station.Exit(), 0);
    std::ifstream notes(root + "/notes.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>()), "kept");
}

// A relative root is taken relative to the folder the station starts in, once, at start: a new
// folder is made there, the report names it absolute, and presets are stored into it.
TEST(HeadlessStart, ARelativeRootIsMadeAbsoluteOnceAndTakesPresets)
{
    Scratch scratch;
    Station station;
    ASSERT_TRUE(station.Start({"--root", "r4", "--com", "0", "--udp-port", "4034"},
                              {"sh", "-c", "cd \"$0\" && exec \"$@\"", scratch.path}));
    const std::string root = scratch.path + "/r4";
    EXPECT_NE(station.Report().find("  preset root  : " + root + "/\n"), std::string::npos) << station.Output();
    ASSERT_TRUE(station.WaitFor("*\n\r>")) << station.Output();
    station.Send("cd default\npreset:channel store kick 3\n");
    ASSERT_TRUE(station.WaitFor("Channel [3] preset [kick] stored")) << station.Output();
    EXPECT_EQ(station.Exit(), 0);
    EXPECT_TRUE(fs::is_regular_file(root + "/default/kick.pch"));
    EXPECT_TRUE(fs::is_regular_file(root + "/^factory/empty.pch"));
    EXPECT_TRUE(fs::is_regular_file(root + "/settings.svl"));
}

TEST(HeadlessStart, AsAnOrdinaryUserTheRefusalSaysHowToGrantTheDiscoveryPort)
{
    if (!CanRunAsNobody()) {
        GTEST_SKIP() << "needs root and setpriv to run the program as another user";
    }
    Scratch scratch;
    ::chmod(scratch.path.c_str(), 0777);
    // A root the user may not write into is refused as for anyone.
    const std::string locked = OpenFolder(scratch.path + "/locked");
    ::chmod(locked.c_str(), 0555);
    std::string out;
    EXPECT_EQ(RunToEnd(Options(locked), &out, kAsNobody), 2);
    EXPECT_EQ(out, "sonvale-headless: cannot use " + locked + " as the preset root: Permission denied\n");

    // The privileged discovery port: asked to run without the network, the station runs; else it
    // cannot bind the port, the start ends, and the line says how to grant it.
    const std::string root = OpenFolder(scratch.path + "/open") + "/station";
    {
        Station station;
        ASSERT_TRUE(station.Start({"--root", root, "--com", "0", "--udp-port", "17", "--no-network"}, kAsNobody));
        EXPECT_NE(station.Report().find("  discovery    : UDP port 17 not used"), std::string::npos)
            << station.Output();
        EXPECT_EQ(station.Exit(), 0);
    }
    out.clear();
    EXPECT_EQ(RunToEnd({"--root", root, "--com", "0", "--udp-port", "17"}, &out, kAsNobody), 2);
    EXPECT_EQ(out,
              "sonvale-headless: the discovery port 17 cannot be bound: Permission denied (a port below 1024 "
              "needs root or the capability: sudo setcap cap_net_bind_service=+ep " +
                  fs::canonical(SONVALE_HEADLESS_PROGRAM).string() +
                  "); other stations could not find this one: choose another port with --udp-port, or run "
                  "without the network with --no-network\n");
}

TEST(HeadlessStart, ASettingsFileThatCannotBeUsedIsKeptAsideNotReplaced)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    fs::create_directories(root);
    const std::string file = root + "/settings.svl";
    const std::string kept = file + ".unreadable";
    auto read = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // Each bad file in turn: the newest one is kept, beside the file the stop writes.
    for (const std::string& bad : {std::string(100, 'x'), std::string(300, 'y')}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bad;
        Station station;
        ASSERT_TRUE(station.Start(Options(root)));
        const std::string report = station.Report();
        EXPECT_NE(report.find("  kept aside   : " + kept + " (the file that could not be used, for recovery)\n"),
                  std::string::npos)
            << report;
        station.Send("net:set 2 ch 0 30\n");
        EXPECT_EQ(station.Exit(), 0);
        EXPECT_EQ(read(kept), bad);
        EXPECT_NE(read(file), bad);
        EXPECT_GT(fs::file_size(file), bad.size());
    }
    // A good file is used and nothing is moved.
    Station station;
    ASSERT_TRUE(station.Start(Options(root)));
    const std::string report = station.Report();
    EXPECT_NE(report.find("settings.svl loaded\n"), std::string::npos) << report;
    EXPECT_EQ(report.find("kept aside"), std::string::npos) << report;
    EXPECT_EQ(station.Exit(), 0);
    EXPECT_EQ(read(kept), std::string(300, 'y'));
}

TEST(HeadlessStart, TemporaryFilesOfStoresCutShortAreRemovedAndCounted)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    {
        Station station;
        ASSERT_TRUE(station.Start(Options(root)));
        EXPECT_EQ(station.Report().find("left-overs"), std::string::npos);
        EXPECT_EQ(station.Exit(), 0);
    }
    // What a kill in the middle of a store leaves, and names that only look like it.
    const std::vector<std::string> leftovers = {root + "/kick.pch.Ab3dE9.tmp", root + "/default/x.psc.ZZZZZZ.tmp",
                                                root + "/settings.svl.a1b2c3.tmp"};
    // Stores make their temporary files in the root and in its preset folders only: the same
    // names deeper down, in a hidden folder or behind a link are files the station never made.
    const std::string outside = scratch.path + "/outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, root + "/linked");
    for (const char* folder : {"/default/sub/deeper", "/.hidden", "/.hidden/inner"}) {
        fs::create_directories(root + folder);
    }
    const std::vector<std::string> kept = {root + "/notes.tmp",
                                           root + "/kick.pch.abc.tmp",
                                           root + "/kick.pch.Ab3dE9.tmp.keep",
                                           root + "/default/x.psc.Ab-dE9.tmp",
                                           root + "/default/sub/a.pch.QQQQQQ.tmp",
                                           root + "/default/sub/deeper/b.pch.RRRRRR.tmp",
                                           root + "/.hidden/c.pch.SSSSSS.tmp",
                                           root + "/.hidden/inner/d.pch.TTTTTT.tmp",
                                           outside + "/e.pch.UUUUUU.tmp"};
    for (const std::string& path : leftovers) {
        std::ofstream(path) << "half";
    }
    for (const std::string& path : kept) {
        std::ofstream(path) << "mine";
    }
    fs::create_directory(root + "/y.pch.ABCDEF.tmp");
    Station station;
    ASSERT_TRUE(station.Start(Options(root)));
    const std::string report = station.Report();
    EXPECT_NE(report.find("  left-overs   : 3 temporary file(s) of stores cut short removed\n"), std::string::npos)
        << report;
    EXPECT_EQ(station.Exit(), 0);
    for (const std::string& path : leftovers) {
        EXPECT_FALSE(fs::exists(path)) << path;
    }
    for (const std::string& path : kept) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
    EXPECT_TRUE(fs::is_directory(root + "/y.pch.ABCDEF.tmp"));
}

TEST(HeadlessStart, ASecondStationOnTheSameRootRefusesToStartAndNamesTheFirst)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    Station first;
    ASSERT_TRUE(first.Start(Options(root, {"--udp-port", "4031"})));
    ASSERT_TRUE(first.WaitFor("*\n\r>"));
    first.Send("net:set 3 ch 0 44\n");
    const std::string line =
        "the preset root " + root + "/ is in use by another station (process " + std::to_string(first.Pid()) + ")\n";
    std::vector<std::vector<std::string>> others = {
        {SONVALE_HEADLESS_PROGRAM, "--root", root, "--com", "0", "--udp-port", "4032"}};
#ifdef SONVALE_PROGRAM
    // The desktop station refuses alike (its window is never needed for that).
    others.push_back({"env", "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + scratch.path + "/config",
                      "XDG_DATA_HOME=" + scratch.path + "/data", SONVALE_PROGRAM, "--root", root, "--com", "0"});
#endif
    for (const auto& args : others) {
        std::string output;
        ChildProcess second;
        ASSERT_TRUE(second.Spawn(args, true));
        second.CloseInput();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (second.ReadSome(&output, 100) >= 0 && std::chrono::steady_clock::now() < until) {
        }
        const std::optional<int> status = second.WaitExit(10000);
        ASSERT_TRUE(status.has_value()) << output;
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 2) << args[0] << ": " << output;
        EXPECT_NE(output.find(line), std::string::npos) << args[0] << ": " << output;
    }
    // The first runs on and keeps its change.
    EXPECT_NE(first.Output().find("*\n\r>"), std::string::npos);
    EXPECT_EQ(first.Exit(), 0);
    std::ifstream in(root + "/settings.svl", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 0u);
    // Once the first has ended, the root is free again.
    Station again;
    ASSERT_TRUE(again.Start(Options(root, {"--udp-port", "4031"})));
    EXPECT_NE(again.Report().find("settings.svl loaded"), std::string::npos) << again.Output();
    EXPECT_EQ(again.Exit(), 0);
}

namespace {

// Every entry under a folder with the bytes of each file (links by where they lead), for a
// byte-for-byte comparison of a tree before and after.
std::string Listing(const std::string& top)
{
    std::string out;
    std::error_code error;
    std::vector<fs::path> paths;
    for (auto it = fs::recursive_directory_iterator(top, error); it != fs::recursive_directory_iterator();
         it.increment(error)) {
        paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        const fs::file_status status = fs::symlink_status(path, error);
        out += path.string().substr(top.size());
        if (fs::is_symlink(status)) {
            out += " -> " + fs::read_symlink(path, error).string();
        } else if (fs::is_directory(status)) {
            out += "/";
        } else {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            out += " " + std::to_string(bytes.size()) + " " + std::to_string(std::hash<std::string>{}(bytes));
        }
        out += " " + std::to_string(static_cast<unsigned>(status.permissions())) + "\n";
    }
    return out;
}

}  // namespace

// A station refused because another holds the root has touched nothing in it: not the preset
// folders the holder's user removed, not the factory preset, not the settings.
TEST(HeadlessStart, ARefusedStartLeavesTheRootAnotherStationHoldsByteForByte)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    Station first;
    ASSERT_TRUE(first.Start(Options(root, {"--udp-port", "4033"})));
    ASSERT_TRUE(first.WaitFor("*\n\r>"));
    // What the holder's user may well have done meanwhile.
    fs::remove_all(root + "/default");
    fs::permissions(root + "/^factory", fs::perms::owner_all);
    fs::remove(root + "/^factory/empty.pch");
    fs::create_directory(root + "/mine");
    const std::string before = Listing(root);
    std::string output;
    EXPECT_EQ(RunToEnd({"--root", root, "--com", "0", "--udp-port", "4034"}, &output), 2);
    EXPECT_NE(output.find("is in use by another station (process " + std::to_string(first.Pid()) + ")"),
              std::string::npos)
        << output;
    EXPECT_EQ(Listing(root), before);
    EXPECT_EQ(first.Exit(), 0);
}

// The console's preset and file tools stay inside the root, as the pages and the peers do: a
// name that climbs out of it, a host path elsewhere and a folder link are refused with a line
// that says why, and nothing outside the root changes.
TEST(HeadlessConsole, PresetAndFileToolsRefuseNamesThatLeadOutOfTheRoot)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    const std::string outside = scratch.path + "/out1";
    fs::create_directories(outside);
    fs::create_directories(root);
    fs::create_directory_symlink(outside, root + "/linked");
    Station station;
    ASSERT_TRUE(station.Start(Options(root, {"--udp-port", "4035"})));
    ASSERT_TRUE(station.WaitFor("*\n\r>"));
    const std::string notInside = "]: not inside the preset root " + root + "\n";
    const std::string aLink = "]: a link stands in a folder's place; links are not followed\n";
    const struct {
        std::string line;
        std::string says;
    } rows[] = {
        {"preset:channel store ../out1/x 1", "Preset [../out1/x.pch] refused [not inside the preset root]\n"},
        {"preset:channel store " + outside + "/y 1",
         "Preset [" + outside + "/y.pch] refused [not inside the preset root]\n"},
        {"preset:channel store linked/z 1", "Preset [z.pch] not stored [a link stands in a folder's place]\n"},
        {"preset:scene store ../out1/s", "Preset [../out1/s.psc] refused [not inside the preset root]\n"},
        {"preset:channel load ../out1/x 1", "Preset [../out1/x.pch] refused [not inside the preset root]\n"},
        {"cd linked", "Refused [linked" + aLink},
        {"cd ../out1", "Refused [../out1" + notInside},
        {"cd " + outside, "Refused [" + outside + notInside},
        {"create ../out1/f 10", "Refused [../out1/f" + notInside},
        {"create " + outside + "/g 10", "Refused [" + outside + "/g" + notInside},
        {"create linked/h 10", "Refused [linked/h" + aLink},
        {"mkdir linked/new", "Refused [linked/new" + aLink},
        {"rename ../out1/a b", "Refused [../out1/a" + notInside},
    };
    for (const auto& row : rows) {
        station.Send(row.line + "\n");
        EXPECT_TRUE(station.WaitFor(row.says, 10000)) << row.line << "\n" << station.Output();
        EXPECT_TRUE(station.WaitFor("returned the error 0x80004005", 10000)) << row.line << "\n" << station.Output();
    }
    // Inside the root the same tools work as before.
    station.Send("cd default\n");
    station.Send("preset:channel store ok 1\n");
    station.Send("create ../notes.txt 5\n");
    EXPECT_TRUE(station.WaitFor("File created ../notes.txt\n", 10000)) << station.Output();
    EXPECT_EQ(station.Exit(), 0);
    EXPECT_EQ(fs::file_size(root + "/default/ok.pch"), 246u);
    EXPECT_EQ(fs::file_size(root + "/notes.txt"), 5u);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_TRUE(fs::is_symlink(root + "/linked"));
}

// Two stations on one discovery port would each answer only some searches: the second refuses to
// start with one line, unless it is asked to run without the network; the first runs on.
TEST(HeadlessStart, ASecondStationOnTheDiscoveryPortRefusesToStartUnlessToldToRunWithoutTheNetwork)
{
    Scratch scratch;
    Station first;
    ASSERT_TRUE(first.Start(Options(scratch.path + "/a", {"--udp-port", "4033"})));
    ASSERT_TRUE(first.WaitFor("*\n\r>"));
    Station second;
    ASSERT_TRUE(second.Start(Options(scratch.path + "/b", {"--udp-port", "4033", "--no-network"})));
    const std::string report = second.Report();
    EXPECT_NE(report.find("  discovery    : UDP port 4033 not used, the station runs without the network: other "
                          "stations cannot find this one\n"),
              std::string::npos)
        << report;
    ASSERT_TRUE(second.WaitFor("*\n\r>"));
    EXPECT_EQ(second.Exit(), 0);

    // Now on a root that exists, so that nothing but the refusal is said.
    std::string out;
    EXPECT_EQ(RunToEnd(Options(scratch.path + "/b", {"--udp-port", "4033"}), &out), 2);
    EXPECT_EQ(out,
              "sonvale-headless: the discovery port 4033 cannot be bound: Address already in use (another "
              "station in this network has it); other stations could not find this one: choose another port "
              "with --udp-port, or run without the network with --no-network\n");
    // The first still answers its console and ends cleanly.
    first.Send("sys:ismask 0x4000\n");
    EXPECT_TRUE(first.WaitFor("mask: 0x00004000 enabled:")) << first.Output();
    EXPECT_EQ(first.Exit(), 0);
}

#ifdef SONVALE_PROGRAM
TEST(DesktopStart, TheDesktopStationGivesTheSameStartUpReportOnStandardError)
{
    Scratch scratch;
    const std::string root = scratch.path + "/station";
    ChildProcess desktop;
    ASSERT_TRUE(desktop.Spawn({"env", "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + scratch.path + "/config",
                               "XDG_DATA_HOME=" + scratch.path + "/data", "XDG_RUNTIME_DIR=" + scratch.path,
                               SONVALE_PROGRAM, "--root", root, "--com", "7", "--serial", "4242", "--name", "Desk"},
                              true));
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.find("  serial number:") == std::string::npos && std::chrono::steady_clock::now() < until &&
           desktop.ReadSome(&out, 100) >= 0) {
    }
    desktop.ReadSome(&out, 200);
    for (const std::string& line :
         {"Station start-up\n  preset root  : " + root + "/\n",
          "  settings     : " + root + "/settings.svl not used, defaults: no settings file yet\n",
          std::string("  COM port     : COM7 (/dev/ttyS6) not open: No such file or directory (choose with --com, "
                      "--com-path or Tools > Setup)\n"),
          std::string("  serial number: 4242 (0x1092), name Desk\n")}) {
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    ::kill(desktop.Pid(), SIGTERM);
    const std::optional<int> status = desktop.WaitExit(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
}

TEST(DesktopStart, AStoredPresetPathThatCannotBeUsedFallsBackToTheDefaultForThisRun)
{
    Scratch scratch;
    fs::create_directories(scratch.path + "/config/Sonvale");
    const std::string profile = scratch.path + "/config/Sonvale/Sonvale.ini";
    std::ofstream(profile) << "[Settings]\nRootPath=/proc/sonvale-gone/\n";
    ChildProcess desktop;
    ASSERT_TRUE(desktop.Spawn(
        {"env", "QT_QPA_PLATFORM=offscreen", "XDG_CONFIG_HOME=" + scratch.path + "/config",
         "XDG_DATA_HOME=" + scratch.path + "/data", "XDG_RUNTIME_DIR=" + scratch.path, SONVALE_PROGRAM, "--com", "0"},
        true));
    std::string out;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (out.find("  serial number:") == std::string::npos && std::chrono::steady_clock::now() < until &&
           desktop.ReadSome(&out, 100) >= 0) {
    }
    const std::string fallback = scratch.path + "/data/sonvale/Presets/";
    EXPECT_NE(out.find("sonvale: cannot use /proc/sonvale-gone/ as the preset root: "), std::string::npos) << out;
    EXPECT_NE(out.find("; using " + fallback + " for this run\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  preset root  : " + fallback + "\n"), std::string::npos) << out;
    ::kill(desktop.Pid(), SIGTERM);
    const std::optional<int> status = desktop.WaitExit(20000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out;
    // The profile keeps its path for when it works again.
    std::ifstream in(profile);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("RootPath=/proc/sonvale-gone/"), std::string::npos) << text;
}
#endif

TEST(HeadlessStart, AComPortThatIsThereButCannotBeOpenedSaysWhyNotThatItIsMissing)
{
    Scratch scratch;
    // A folder stands in for a port that exists but refuses the open (as a port without the
    // user's permission does; the tests may run as root, which no permission stops).
    const std::string port = scratch.path + "/port";
    fs::create_directories(port);
    Station station;
    ASSERT_TRUE(station.Start(Options(scratch.path + "/station", {"--com", "3", "--com-path", port})));
    const std::string report = station.Report();
    EXPECT_NE(report.find("  COM port     : COM3 (" + port + ") not open: Is a directory"), std::string::npos)
        << report;
    EXPECT_NE(station.Output().find("COM3 could not be opened [Is a directory]"), std::string::npos)
        << station.Output();
    EXPECT_EQ(station.Output().find("COM3 did not exist"), std::string::npos) << station.Output();
    EXPECT_EQ(station.Exit(), 0);
}
