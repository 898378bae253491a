// The headless station's start as a user meets it, through the real program: the options, the
// refusal of a root it cannot use, the start-up report, a COM port given by its device path, and
// a root made beforehand.
#include "RORiv/Slot/Cobs.h"
#include "platform/UdpSocket.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/PtyPeer.h"
#include "support/SerialFrames.h"
#include "support/TextCount.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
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
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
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

} // namespace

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
        {blocked, "Not a directory"}, // a file where the "default" folder belongs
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
    for (const char* option : {"--root DIR", "--com N", "--com-path PATH", "--serial N", "--name TEXT",
                               "--udp-port N", "--help"}) {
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
                  "  preset root  : " + root + "/\n"
                  "  settings     : " + root + "/settings.svl not used, defaults: no settings file yet\n"
                  "  COM port     : COM7 (/dev/ttyS6) not open: No such file or directory (choose with --com, --com-path)\n"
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
        // The next start loads what the stop wrote; the discovery port is held by a socket
        // that shares it with nobody.
        plat::UdpSocket holder;
        ASSERT_EQ(holder.Open(), 0);
        ASSERT_EQ(holder.Bind(plat::UDP_ANY_ADDRESS, 4018), 0);
        Station station;
        // The largest serial number and a name longer than a node name holds.
        ASSERT_TRUE(station.Start({"--root", root, "--com", "0", "--udp-port", "4018", "--serial", "0xFFFFFFFF",
                                   "--name", std::string(70, 'N')}));
        const std::string report = station.Report();
        EXPECT_NE(report.find("  settings     : " + root + "/settings.svl loaded\n"), std::string::npos) << report;
        EXPECT_NE(report.find("  COM port     : COM0 (no device) not open"), std::string::npos) << report;
        EXPECT_NE(report.find("  discovery    : UDP port 4018 not bound, other stations cannot find this one: "
                              "Address already in use\n"),
                  std::string::npos)
            << report;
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
                const auto payload = SerialFrame_CheckDecoded(std::span<const uint8_t>(decoded.data(), static_cast<size_t>(n)));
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
    EXPECT_NE(station.Output().find("dr-\t       ^factory\ndrw\t       default\n"), std::string::npos) << station.Output();
    station.Send("cd ^factory\npreset:list\n");
    ASSERT_TRUE(station.WaitFor("Channel presets:\n\tempty\n>")) << station.Output();
    EXPECT_EQ(station.Exit(), 0);
    std::ifstream notes(root + "/notes.txt");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(notes)), std::istreambuf_iterator<char>()), "kept");
}

TEST(HeadlessStart, AsAnOrdinaryUserTheReportSaysHowToGrantTheDiscoveryPort)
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

    // The privileged discovery port: not bound, and the line says how to grant it.
    Station station;
    ASSERT_TRUE(station.Start({"--root", OpenFolder(scratch.path + "/open") + "/station", "--com", "0", "--udp-port", "17"},
                              kAsNobody));
    const std::string report = station.Report();
    EXPECT_NE(report.find("  discovery    : UDP port 17 not bound, other stations cannot find this one: Permission "
                          "denied; a port below 1024 needs root or the capability: sudo setcap "
                          "cap_net_bind_service=+ep " +
                          fs::canonical(SONVALE_HEADLESS_PROGRAM).string() + " (or choose --udp-port)\n"),
              std::string::npos)
        << report;
    EXPECT_EQ(station.Exit(), 0);
}
