// Drives the headless station program through its standard input, as an operator or a script
// would.
#include "RORiv/Node/ByteOrder.h"
#include "device/model/SettingsImage.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <vector>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Child {
    pid_t pid = -1;
    int input = -1;   // we write here
    int output = -1;  // we read here
};

// Kills and reaps the child when a test ends early, so no program outlives its test.
struct Reaper {
    const Child& child;
    ~Reaper()
    {
        if (child.pid > 0 && ::waitpid(child.pid, nullptr, WNOHANG) == 0) {
            ::kill(child.pid, SIGKILL);
            ::waitpid(child.pid, nullptr, 0);
        }
    }
};

// A root folder of its own for each program started, removed with the test.
struct Root {
    std::string path;
    Root()
    {
        char pattern[] = "/tmp/headless-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Root() { std::filesystem::remove_all(path); }
};

// The program's options for a test: its own root, COM port 0 (a port no machine has) and a
// UDP service port that needs no privilege.
std::vector<std::string> TestOptions(const std::string& root)
{
    return {"--root", root, "--com", "0", "--udp-port", "4017"};
}

// Starts the program with standard input and output on pipes, or on one pseudo-terminal.
Child Start(bool terminal, bool nullInput = false, std::vector<std::string> options = {})
{
    static Root defaultRoot;
    if (options.empty()) {
        options = TestOptions(defaultRoot.path);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(SONVALE_HEADLESS_PROGRAM));
    for (auto& option : options) {
        argv.push_back(option.data());
    }
    argv.push_back(nullptr);
    Child child;
    int inPipe[2] = {-1, -1};
    int outPipe[2] = {-1, -1};
    int master = -1;
    int slave = -1;
    if (terminal) {
        EXPECT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        // Canonical line input as at a terminal, but no echo and no output translation, so
        // the program's own line ends can be checked.
        termios mode{};
        ::tcgetattr(slave, &mode);
        mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        ::tcsetattr(slave, TCSANOW, &mode);
    } else {
        EXPECT_EQ(::pipe(inPipe), 0);
        EXPECT_EQ(::pipe(outPipe), 0);
    }
    child.pid = ::fork();
    if (child.pid == 0) {
        if (terminal) {
            ::setsid();
            ::dup2(slave, 0);
            ::dup2(slave, 1);
            ::close(master);
        } else {
            if (nullInput) {
                const int devNull = ::open("/dev/null", O_RDONLY);
                ::dup2(devNull, 0);
            } else {
                ::dup2(inPipe[0], 0);
            }
            ::dup2(outPipe[1], 1);
            ::close(inPipe[1]);
            ::close(outPipe[0]);
        }
        ::execv(SONVALE_HEADLESS_PROGRAM, argv.data());
        ::_exit(127);
    }
    if (terminal) {
        ::close(slave);
        child.input = master;
        child.output = master;
    } else {
        ::close(inPipe[0]);
        ::close(outPipe[1]);
        child.input = inPipe[1];
        child.output = outPipe[0];
        if (nullInput) {
            ::close(child.input);
            child.input = -1;
        }
    }
    return child;
}

// The messenger's source file as the station names it in a report: the build names it the way
// it names this file (relative to the build folder or absolute).
std::string MessengerSource()
{
    const std::string self = __FILE__;
    const size_t tests = self.rfind("tests/device/");
    return (tests == std::string::npos ? std::string() : self.substr(0, tests)) + "src/RORiv/Node/Messenger.cpp";
}

// Takes out the middleware's reports of the serial slot whose port does not exist: they come
// whenever discovery passes it, between any two writes of the console, each line whole. The
// report carries the messenger's source line, which moves whenever that file changes: any line
// number is taken.
void WithoutBusyReports(std::string* out)
{
    const std::string head = MessengerSource() + "(";
    const std::string tail = "):[nCC(-101)] VQM_Messenger::ReceiverBusy\r\n";
    for (size_t at = out->find(head); at != std::string::npos; at = out->find(head, at)) {
        size_t end = at + head.size();
        while (end < out->size() && std::isdigit(static_cast<unsigned char>((*out)[end])) != 0) {
            ++end;
        }
        if (end > at + head.size() && out->compare(end, tail.size(), tail) == 0) {
            out->erase(at, end + tail.size() - at);
        } else {
            at = end;
        }
    }
}

// Reads until the text appears (true) or the output ends or 20 s pass (false).
bool ReadUntil(const Child& child, const std::string& text, std::string* output)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (output->find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        pollfd fd{child.output, POLLIN, 0};
        if (::poll(&fd, 1, 100) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(child.output, buffer, sizeof buffer);
        if (n <= 0) {
            return output->find(text) != std::string::npos;
        }
        output->append(buffer, static_cast<size_t>(n));
        WithoutBusyReports(output);
    }
    return true;
}

void Send(const Child& child, const std::string& text)
{
    ASSERT_EQ(::write(child.input, text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

int WaitExit(const Child& child)
{
    int status = 0;
    for (int i = 0; i < 2000; ++i) {
        if (::waitpid(child.pid, &status, WNOHANG) == child.pid) {
            return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(child.pid, SIGKILL);
    ::waitpid(child.pid, &status, 0);
    return -1;
}

long CpuTicks(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // Fields after the command's closing parenthesis; utime and stime are fields 14 and 15.
    std::istringstream rest(text.substr(text.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) {
            utime = std::stol(field);
        } else if (i == 15) {
            stime = std::stol(field);
        }
    }
    return utime + stime;
}

// Asks for the node list until PathFind's first round has brought all four DSPs in (true), or
// 20 s have passed.
bool WaitForFourDsps(const Child& child)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string listing;
        Send(child, "vqm:nodes\nsys:ismask 0x4000\n");
        if (!ReadUntil(child, "mask: 0x00004000 enabled: FALSE\n\r>", &listing)) {
            return false;
        }
        if (listing.find("DSP4 -         4") != std::string::npos) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

void Close(Child& child)
{
    if (child.input >= 0 && child.input != child.output) {
        ::close(child.input);
    }
    if (child.output >= 0) {
        ::close(child.output);
    }
}

TEST(HeadlessProgram, PipeRunsToolsAndExitEndsWithCodeZero)
{
    Child child = Start(false);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    ASSERT_TRUE(ReadUntil(child, "Network Initialize\r\n", &out)) << out;
    Send(child, "sys:ismask 0\nsys:setmask 0x10\nsys:getmask\nexit\n");
    ASSERT_TRUE(ReadUntil(child, "mask: 0x00000010\n\r>", &out)) << out;
    EXPECT_NE(out.find("mask: 0x00000000 enabled: TRUE\n\r>"), std::string::npos) << out;
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(HeadlessProgram, CommandsPipedAtOnceRunAgainstAnInitialisedTree)
{
    Child child = Start(false);
    Reaper reaper{child};
    // Written before the station has started: the console holds them until the tree is up.
    Send(child, "vqm:ep\nexit\n");
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "EP[10]", &out)) << out;
    ASSERT_TRUE(ReadUntil(child, "\n\r>", &out)) << out;
    const size_t table = out.find("ENDPOINT");
    ASSERT_NE(table, std::string::npos) << out;
    EXPECT_LT(out.find("Network Initialize\r\n"), table) << out;
    EXPECT_NE(out.find("Global:               Idle    28"), std::string::npos) << out;
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(HeadlessProgram, SampleNodesAndVqmToolsThroughStandardInput)
{
    Child child = Start(false);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "Network Initialize\r\n", &out)) << out;
    // Once PathFind's first round of node-list requests has been answered, the DSP slot has
    // reported its four DSPs; the serial and UDP slots have no device.
    ASSERT_TRUE(WaitForFourDsps(child)) << out;
    out.clear();
    Send(child, "vqm:nodes\n");
    ASSERT_TRUE(ReadUntil(child, "0x3\n>", &out)) << out;
    // The serial slot's port does not exist: the middleware reports its busy slot to PathFind.
    EXPECT_NE(out.find("Slot - Node Name       -    Serial - Status - Product Id -  Address\n"
                       "[ 3] -            DSP1 -         1 -      0 - 0x00000000 -  0x0\n"
                       "[ 3] -            DSP2 -         2 -      0 - 0x00000000 -  0x1\n"
                       "[ 3] -            DSP3 -         3 -      0 - 0x00000000 -  0x2\n"
                       "[ 3] -            DSP4 -         4 -      0 - 0x00000000 -  0x3\n>"),
              std::string::npos)
        << out;
    out.clear();
    Send(child, "vqm:dev\n");
    ASSERT_TRUE(ReadUntil(child, " Com error      : 0\n\r", &out)) << out;
    // The serial device whose port failed, the DSP host interface, the UDP device.
    EXPECT_NE(out.find("DEV[00]   Serial"), std::string::npos) << out;
    EXPECT_NE(out.find("DEV[01]     HI08                        Idle    -1    1     2048\n\r Num. of units  : 4\n\r"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" Service port   : 4017\n\r Serial number  : 1122335\n\r Product name   : Curve_Desk2\n\r"),
              std::string::npos)
        << out;
    out.clear();
    Send(child, "client:msg ack hello\n");
    ASSERT_TRUE(ReadUntil(child, "Client::MsgTx [Ep5] ->Local [Ep5]\nClient::MsgRsp[Ep5] (Ack=0)\n>", &out)) << out;
    out.clear();
    Send(child, "client:srv 6\nclient:msg nack hi\n");
    ASSERT_TRUE(ReadUntil(child, "Server::MsgRx [Ep6] (hi) ->NoAck\n>", &out)) << out;
    EXPECT_EQ(out.find("MsgRsp"), std::string::npos) << out;
    out.clear();
    Send(child, "client:test rm1 1\n");
    ASSERT_TRUE(ReadUntil(child, "Client::MsgRsp[Ep5] (Ack=-8)\n>", &out)) << out;
    EXPECT_NE(out.find("Server::MsgRx [Ep6] (enVQM_oprCmdTestAckPayload(0)) ->AckPayload\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Client::MsgRsp[Ep5] (AckPayload)\n"), std::string::npos) << out;
    out.clear();
    Send(child, "vqm:trace 25 on\nvqm:ep\n");
    ASSERT_TRUE(ReadUntil(child, "EP[ 7]         Server2:", &out)) << out;
    EXPECT_NE(out.find("CLI ERROR: The tool \"trace\" returned the error 0x80004005 - \n\r>"), std::string::npos)
        << out;
    EXPECT_NE(out.find("EP[ 2]      SlotSerial:               Busy    10"), std::string::npos) << out;
    // Ready: idle, or sending its node list when a discovery pass has just asked for it.
    EXPECT_TRUE(out.find("EP[ 3]        SlotHI08:               Idle    10") != std::string::npos ||
                out.find("EP[ 3]        SlotHI08:                 Tx    10") != std::string::npos)
        << out;
    out.clear();
    // The serial slot is not ready: the message is never answered.
    Send(child, "client:test ser 1\n");
    ASSERT_TRUE(ReadUntil(child, "Client timeout - wait for response\r\n", &out)) << out;
    ASSERT_TRUE(ReadUntil(child, "CLI ERROR: The tool \"test\" returned the error 0x80004005 - \n\r>", &out)) << out;
    Send(child, "exit\n");
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(HeadlessProgram, TerminalLinesOfEightyAndTwoHundredCharacters)
{
    Child child = Start(true);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    // 80 characters: one unknown word, one error, one prompt after it.
    const std::string eighty(80, 'x');
    Send(child, eighty + "\n");
    ASSERT_TRUE(ReadUntil(child, "Try ? for help.\n\r>", &out)) << out;
    EXPECT_EQ(out.find("Try ? for help."), out.rfind("Try ? for help."));  // one error only
    out.clear();
    // 200 characters arrive as 80 + 80 + 40, each run as a line.
    Send(child, std::string(200, 'y') + "\n");
    const std::string error = "CLI ERROR: Command/Variable not found.  Try ? for help.\n\r>";
    ASSERT_TRUE(ReadUntil(child, error + error + error, &out)) << out;
    Send(child, "exit\n");
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(HeadlessProgram, CtrlDAtATerminalSaysTheStationRunsOnAndHowToStopIt)
{
    Child child = Start(true);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    Send(child, "\x04");  // the terminal's end-of-file character at the start of a line
    ASSERT_TRUE(ReadUntil(child, "keeps running", &out)) << out;
    ASSERT_TRUE(ReadUntil(child, "stops it.\n", &out)) << out;
    EXPECT_NE(out.find("\nEnd of input: the station keeps running without its console; Ctrl-C or SIGTERM stops it.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(::waitpid(child.pid, nullptr, WNOHANG), 0);
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(HeadlessProgram, EndOfInputWaitsWithoutUsingTheCpu)
{
    Child child = Start(false, true);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long before = CpuTicks(child.pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long after = CpuTicks(child.pid);
    // A reader looping on end of input would use about 150 ticks here.
    EXPECT_LT(after - before, 20);
    // Still running: the station goes on without its console.
    EXPECT_EQ(::waitpid(child.pid, nullptr, WNOHANG), 0);
    ::kill(child.pid, SIGTERM);
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

}  // namespace

namespace {

// The output of one console command: everything after the command is sent up to the next
// prompt that follows the marker command's answer, without the middleware's own reports of the
// serial slot whose port does not exist (they come whenever discovery passes it).
std::string RunCommand(const Child& child, const std::string& command, const std::string& root)
{
    std::string out;
    Send(child, command + "\nsys:ismask 0x8000\n");
    // The marker's answer and the prompt after it end the command's output; nothing else is
    // printed until the next command is sent.
    if (!ReadUntil(child, "mask: 0x00008000 enabled: FALSE\n\r>", &out)) {
        return "timeout: " + out;
    }
    out = out.substr(0, out.rfind("mask: 0x00008000 enabled:"));
    for (size_t at = out.find(root); at != std::string::npos; at = out.find(root)) {
        out.replace(at, root.size(), "<root>");
    }
    return out;
}

TEST(HeadlessProgram, GoldenListingsThroughStandardInput)
{
    Root folder;
    // A new root, which the start fills with the preset folders.
    const std::string root = folder.path + "/station";
    Child child = Start(false, false, TestOptions(root));
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "Meter Initialize\r\n", &out)) << out;
    // The first discovery pass has gone by.
    ASSERT_TRUE(WaitForFourDsps(child));
    RunCommand(child, "", root);

    EXPECT_EQ(RunCommand(child, "net:system", root),
              "SYSTEM SETTINGS [SN1122335]\n\r"
              "----------------------------------------------------------\n\r"
              "Cluster Id      :  A\n\r"
              "Active Channel  :  0\n\r"
              "Sync Channel    :  0\n\r"
              "Input Mode      :  0\n\r"
              "Sample Rate     :  0\n\r"
              "Clock Source    :  0\n\r"
              "Intense LCD     :  7\n\r"
              "Intense LED     :  7\n\r"
              "Show Preset Name:  0\n\r"
              "Show Graph      :  0\n\r"
              "Framerate       :  0\n\r"
              "AES Sample Rate :  0\n\r"
              "Clock E. Policy :  0\n\r"
              "Graph Width Mode:  0\n\r"
              "Lock Key        :  0\n\r"
              "Lock Level      :  0\n\r"
              "\n\r>");
    EXPECT_EQ(RunCommand(child, "net:cluster", root),
              "CLUSTER [A]\n\r"
              "INDEX ID NAME             SERIAL  PRESENT  INPUT MAP:  1  2  3  4  5  6  7  8\n\r"
              "-----------------------------------------------------------------------------\n\r"
              "[ 0]  33      Curve_Desk2 1122335   Yes                -  -  -  -  -  -  -  -\n>");
    EXPECT_EQ(RunCommand(child, "net:observer", root),
              "OBSERVERS [0]\n\r"
              "NAME            SERIAL  ACTIVE  SLOT  EP  CH  NUM PARAMS  METER CHANNELS\n\r"
              "------------------------------------------------------------------------\n\r>");
    // A value that differs from the channel's preset is marked.
    EXPECT_EQ(RunCommand(child, "net:set 3 par 4 20", root), ">");
    EXPECT_EQ(RunCommand(child, "net:setting 3", root),
              "CHANNEL [3] Present [No]\n\r"
              "----------------------------------------------------------\n\r"
              "Channel:    0    0  720  720  250    9 \n\r"
              "ParamEq:    0    1  144   12   20*   1  208   12    0    2 \n\r"
              "          256   12    0    2  359   12    0    2  402   12 \n\r"
              "            0    2  416   12    0    1 \n\r"
              "GraphEq:    0    0    1    0   -1    0    0    0    0    0 \n\r"
              "            0    0    0    0    0    0    0    0    0    0 \n\r"
              "            0    0    0    0    0    0    0    0    0    0 \n\r"
              "            0    0    0    0 \n\r"
              "DynEq  :    1    0    0  -52   16    7    2  160   18  -64 \n\r"
              "           18    5    1  208    0 \n\r"
              "FullEq :    0   12    7  -42    9    9    0   22    7  -42 \n\r"
              "            9    9    0    0    7  -42    9    9    0 \n\r>");
    EXPECT_EQ(RunCommand(child, "preset:list", root), "Scene presets empty\n\nChannel presets empty\n>");
    EXPECT_EQ(RunCommand(child, "preset:channel store kick 3", root), "Channel [3] preset [kick] stored\n>");
    EXPECT_EQ(RunCommand(child, "preset:list", root), "Scene presets empty\n\nChannel presets:\n\tkick\n>");
    EXPECT_EQ(RunCommand(child, "dir *.pch", root),
              "\nDirectory of F:<root>\n\n"
              "dr-\t       ^factory\n"
              "drw\t       default\n"
              "-rw\t   246 kick.pch\n"
              "\n  1 File(s)    246 bytes\n"
              "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n>");
    // A folder name lists that folder. The protected preset is read-only, except to root.
    EXPECT_EQ(RunCommand(child, "dir ^factory", root),
              "\nDirectory of F:<root>/^factory\n\n"
              "-" +
                  std::string(::geteuid() == 0 ? "rw" : "r-") +
                  "\t   246 empty.pch\n"
                  "\n  1 File(s)    246 bytes\n"
                  "                 0 bytes free\n\n (0 blocks used 0 blocks deleted)\n>");
    Send(child, "exit\n");
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

}  // namespace

namespace {

int RunToEnd(std::vector<std::string> options, std::string* output)
{
    Child child = Start(false, true, std::move(options));
    Reaper reaper{child};
    ReadUntil(child, "\x01never", output);
    const int code = WaitExit(child);
    Close(child);
    return code;
}

TEST(HeadlessProgram, OptionsAreCheckedAndHelpListsThem)
{
    std::string out;
    EXPECT_EQ(RunToEnd({"--help"}, &out), 0);
    for (const char* option : {"--root DIR", "--com N", "--serial N", "--name TEXT", "--help"}) {
        EXPECT_NE(out.find(option), std::string::npos) << option << "\n" << out;
    }
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{{"--com", "256"},
                                                                                     {"--com", "-1"},
                                                                                     {"--com", "x"},
                                                                                     {"--serial", "0x100000000"},
                                                                                     {"--udp-port", "0"},
                                                                                     {"--name"},
                                                                                     {"--bogus", "1"}}) {
        out.clear();
        EXPECT_EQ(RunToEnd(bad, &out), 2) << bad[0];
    }
}

// Makes a change long before the idle save would write it, stops the program the given way,
// and checks that it ended with status 0 and its settings file holds the change.
void ChangeThenStop(const std::function<void(Child&)>& stop, const char* how)
{
    Root folder;
    const std::string root = folder.path + "/station";
    std::vector<std::string> options = TestOptions(root);
    for (const char* extra : {"--serial", "4242", "--name", "Interrupted"}) {
        options.emplace_back(extra);
    }
    Child child = Start(false, false, options);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "Meter Initialize\r\n", &out)) << how << out;
    out.clear();
    Send(child, "net:system\nnet:set 7 ch 0 123\nsys:getmask\n");
    ASSERT_TRUE(ReadUntil(child, "mask: 0x", &out)) << how << out;
    EXPECT_NE(out.find("SYSTEM SETTINGS [SN4242]"), std::string::npos) << how << out;
    stop(child);
    EXPECT_EQ(WaitExit(child), 0) << how;
    Close(child);
    std::ifstream file(root + "/settings.svl", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_EQ(bytes.size(), ImageLayout::Size) << how;
    EXPECT_EQ(Le_GetI16(&bytes[ImageLayout::Channels + 6 * ChannelLayout::Size + ChannelLayout::Chan]), 123) << how;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/^factory")) << how;
    EXPECT_TRUE(std::filesystem::is_directory(root + "/default")) << how;
}

TEST(HeadlessProgram, InterruptStopsCleanlyAndWritesUnsavedSettings)
{
    ChangeThenStop([](Child& child) { ::kill(child.pid, SIGINT); }, "SIGINT");
}

// A closed terminal or SSH session sends SIGHUP; a dead "| tee" or "| head" closes the output
// pipe, so every later line fails (SIGPIPE, were it not ignored). Neither may lose a change.
TEST(HeadlessProgram, HangUpAndAClosedOutputPipeStillStopCleanlyAndSave)
{
    const auto closeOutput = [](Child& child) {
        ::close(child.output);
        child.output = -1;
    };
    ChangeThenStop([](Child& child) { ::kill(child.pid, SIGHUP); }, "SIGHUP");
    ChangeThenStop(
        [&](Child& child) {
            closeOutput(child);
            // Output to the dead pipe: a listing, a failed tool, the prompts.
            Send(child, "vqm:ep\nno:such\nexit\n");
        },
        "closed output, then exit");
    ChangeThenStop(
        [&](Child& child) {
            closeOutput(child);
            Send(child, "vqm:ep\n");
            ::kill(child.pid, SIGTERM);
        },
        "closed output, then SIGTERM");
}

}  // namespace
