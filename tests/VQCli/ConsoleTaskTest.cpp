#include "CliTestTools.h"
#include "VQKernel/VQTasking.h"
#include "platform/ConsoleInput.h"
#include "support/Eventually.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using clitest::CliFixture;

// Prints how many words it got and the length of the last.
uint32_t Echo(int argc, char** argv)
{
    Trace_Printf("echo %d %zu\n\r", argc, std::strlen(argv[argc - 1]));
    return NO_ERROR;
}

const CliDescriptor kEcho[] = {
    {CLI_KEY_NAME, CliText("echo")},
    {CLI_KEY_TYPE, CLI_TYPE_TOOL},
    {CLI_KEY_FUNCTION, CliFunction(&Echo)},
    CLI_DESCRIPTOR_END,
};

// The console task reads from a pipe that the test writes.
class ConsoleTask : public CliFixture {
protected:
    void SetUp() override
    {
        CliFixture::SetUp();
        ASSERT_EQ(Cli_InstallDescriptor(kEcho), NO_ERROR);
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        readFd = fds[0];
        writeFd = fds[1];
        plat::ConsoleInput_SetFdForTest(readFd);
        Task_InitTable();
        Console_ResetForTest();
        ASSERT_EQ(Cli_CreateTask(), NO_ERROR);
        ASSERT_EQ(Cli_StartTask(), NO_ERROR);
        ASSERT_EQ(Task_StartAll(), NO_ERROR);
    }
    void TearDown() override
    {
        Task_StopAll();
        CloseWriter();
        ::close(readFd);
        plat::ConsoleInput_SetFdForTest(-1);
    }
    void Write(const std::string& text)
    {
        ASSERT_EQ(::write(writeFd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }
    void CloseWriter()
    {
        if (writeFd >= 0) {
            ::close(writeFd);
            writeFd = -1;
        }
    }
    // Waits until the output holds the text, then returns all output so far.
    std::string WaitFor(const std::string& text)
    {
        Eventually([&] {
            output += capture.Take();
            return output.find(text) != std::string::npos;
        });
        return output;
    }
    static size_t Count(const std::string& text, const std::string& what)
    {
        size_t n = 0;
        for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) {
            ++n;
        }
        return n;
    }

    int readFd = -1;
    int writeFd = -1;
    std::string output;
};

TEST_F(ConsoleTask, BannerPromptAndLines)
{
    std::string out = WaitFor("\n\r>");
    EXPECT_EQ(out.substr(0, 2), "\n\r");
    EXPECT_NE(out.find("* VQ Command Line Interface System"), std::string::npos);
    // Several lines in one write are all run, an empty line only prompts again.
    Write("sys:ismask 0\n\nnosuch\r\n");
    out = WaitFor("Try ? for help.\n\r>");
    EXPECT_NE(out.find(">mask: 0x00000000 enabled: TRUE\n\r>>CLI ERROR: Command/Variable not found."),
              std::string::npos)
        << out;
}

TEST_F(ConsoleTask, LineOfEightyIsReadWholeLongerLinesInPiecesOfEighty)
{
    WaitFor(">");
    Write("echo " + std::string(75, 'a') + "\n");
    std::string out = WaitFor("echo 2 75\n\r>");
    const size_t before = Count(out, ">");
    Write("echo " + std::string(195, 'b') + "\n");
    out = WaitFor("echo 2 75\n\r>echo 2 75\n\r>");
    // The 200 characters came as 80 + 80 + 40: one call of echo and two unknown commands.
    out = WaitFor(
        ">CLI ERROR: Command/Variable not found.  Try ? for help.\n\r>"
        "CLI ERROR: Command/Variable not found.  Try ? for help.\n\r>");
    EXPECT_EQ(Count(out, ">") - before, 3u) << out;
    EXPECT_EQ(Count(out, "echo 2 75"), 2u);
}

TEST_F(ConsoleTask, EndOfInputParksTheTaskWithoutSpinning)
{
    WaitFor(">");
    Write("sys:ismask 0");
    CloseWriter();  // the last line has no line end
    WaitFor("enabled: TRUE\n\r>");
    const uint32_t handle = Console_TaskHandle();
    ASSERT_TRUE(Eventually([&] { return Task_IsParked(handle); }));
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    auto micros = [](const rusage& r) {
        return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000000L + r.ru_utime.tv_usec + r.ru_stime.tv_usec;
    };
    // A spinning reader would burn the whole half second.
    EXPECT_LT(micros(after) - micros(before), 150000L);
    EXPECT_EQ(Count(capture.Take(), ">"), 0u);
    // And it still stops.
    EXPECT_EQ(Task_StopAll(), NO_ERROR);
}

TEST_F(ConsoleTask, StopInterruptsAWaitingRead)
{
    WaitFor(">");
    const uint32_t handle = Console_TaskHandle();
    ASSERT_TRUE(Eventually([&] { return Task_IsParked(handle); }));
    EXPECT_EQ(Task_StopAll(), NO_ERROR);  // returns only once the task has ended
    EXPECT_EQ(Task_Count(), 0);
}

}  // namespace
