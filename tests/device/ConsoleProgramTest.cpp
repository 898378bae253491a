// Drives the console program (kernel, middleware tree with the sample nodes, console) through
// its standard input, as an operator or a script would.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Child {
    pid_t pid = -1;
    int input = -1;  // we write here
    int output = -1; // we read here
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

// Starts the program with standard input and output on pipes, or on one pseudo-terminal.
Child Start(bool terminal, bool nullInput = false)
{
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
        ::execl(SONVALE_CONSOLE_PROGRAM, SONVALE_CONSOLE_PROGRAM, static_cast<char*>(nullptr));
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

void Close(Child& child)
{
    if (child.input >= 0 && child.input != child.output) {
        ::close(child.input);
    }
    if (child.output >= 0) {
        ::close(child.output);
    }
}

TEST(ConsoleProgram, PipeRunsToolsAndExitEndsWithCodeZero)
{
    Child child = Start(false);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    // The tree's start-up lines come first, then the banner and the prompt.
    const size_t started = out.find("Server Initialize\r\n");
    ASSERT_NE(started, std::string::npos) << out;
    EXPECT_LT(started, out.find("\n\r***"));
    Send(child, "sys:ismask 0\nsys:setmask 0x10\nsys:getmask\nexit\n");
    ASSERT_TRUE(ReadUntil(child, "mask: 0x00000010\n\r>", &out)) << out;
    EXPECT_NE(out.find(">mask: 0x00000000 enabled: TRUE\n\r>"), std::string::npos) << out;
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(ConsoleProgram, SampleNodesAndVqmToolsThroughStandardInput)
{
    Child child = Start(false);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    out.clear();
    // The DSP slot has reported its four DSPs; the serial and UDP slots have no device.
    Send(child, "vqm:nodes\n");
    ASSERT_TRUE(ReadUntil(child, "0x3\n>", &out)) << out;
    EXPECT_EQ(out,
              "Slot - Node Name       -    Serial - Status - Product Id -  Address\n"
              "[ 3] -            DSP1 -         1 -      0 - 0x00000000 -  0x0\n"
              "[ 3] -            DSP2 -         2 -      0 - 0x00000000 -  0x1\n"
              "[ 3] -            DSP3 -         3 -      0 - 0x00000000 -  0x2\n"
              "[ 3] -            DSP4 -         4 -      0 - 0x00000000 -  0x3\n>");
    out.clear();
    Send(child, "vqm:dev\n");
    ASSERT_TRUE(ReadUntil(child, " Num. of units  : 4\n\r\n\r>", &out)) << out;
    EXPECT_NE(out.find("DEV[00]     HI08                        Idle    -1    1     2048\n\r"), std::string::npos) << out;
    EXPECT_EQ(out.find("DEV[01]"), std::string::npos) << out;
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
    EXPECT_NE(out.find("CLI ERROR: The tool \"trace\" returned the error 0x80004005 - \n\r>"), std::string::npos) << out;
    EXPECT_NE(out.find("EP[ 2]      SlotSerial:               Busy    10"), std::string::npos) << out;
    EXPECT_NE(out.find("EP[ 3]        SlotHI08:               Idle    10"), std::string::npos) << out;
    out.clear();
    // The serial slot is not ready: the message is never answered.
    Send(child, "client:test ser 1\n");
    ASSERT_TRUE(ReadUntil(child, "Client timeout - wait for response\r\n", &out)) << out;
    ASSERT_TRUE(ReadUntil(child, "CLI ERROR: The tool \"test\" returned the error 0x80004005 - \n\r>", &out)) << out;
    Send(child, "exit\n");
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(ConsoleProgram, TerminalLinesOfEightyAndTwoHundredCharacters)
{
    Child child = Start(true);
    Reaper reaper{child};
    std::string out;
    ASSERT_TRUE(ReadUntil(child, "*\n\r>", &out)) << out;
    // 80 characters: one unknown word, one error, one prompt after it.
    const std::string eighty(80, 'x');
    Send(child, eighty + "\n");
    ASSERT_TRUE(ReadUntil(child, "Try ? for help.\n\r>", &out)) << out;
    EXPECT_EQ(out.find("Try ? for help."), out.rfind("Try ? for help.")); // one error only
    out.clear();
    // 200 characters arrive as 80 + 80 + 40, each run as a line.
    Send(child, std::string(200, 'y') + "\n");
    const std::string error = "CLI ERROR: Command/Variable not found.  Try ? for help.\n\r>";
    ASSERT_TRUE(ReadUntil(child, error + error + error, &out)) << out;
    Send(child, "exit\n");
    EXPECT_EQ(WaitExit(child), 0);
    Close(child);
}

TEST(ConsoleProgram, EndOfInputWaitsWithoutUsingTheCpu)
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
    EXPECT_EQ(WaitExit(child), 1000 + SIGTERM);
    Close(child);
}

} // namespace
