// The standard-output writer against a pipe whose reader stalls, comes back, or goes away.
#include "platform/Output.h"

#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

struct Pipe {
    int read = -1;
    int write = -1;
    Pipe()
    {
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        read = fds[0];
        write = fds[1];
    }
    ~Pipe()
    {
        CloseRead();
        if (write >= 0) {
            ::close(write);
        }
    }
    void CloseRead()
    {
        if (read >= 0) {
            ::close(read);
            read = -1;
        }
    }
    // Reads what has arrived until the text appears or ms pass.
    bool ReadUntil(const std::string& text, std::string* into, int ms = 10000) const
    {
        return Eventually(
            [&] {
                pollfd p{read, POLLIN, 0};
                while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
                    char chunk[4096];
                    const ssize_t n = ::read(read, chunk, sizeof chunk);
                    if (n <= 0) {
                        break;
                    }
                    into->append(chunk, static_cast<size_t>(n));
                }
                return into->find(text) != std::string::npos;
            },
            ms);
    }
};

std::string Line(int i) { return "line " + std::to_string(100000 + i) + "\r\n"; }

TEST(Output, AStalledReaderCostsLinesNotTimeAndTheGapIsSummarisedWhenItReadsAgain)
{
    Pipe pipe;
    plat::OutputWriter writer(pipe.write, 4096);
    // Far more than the pipe and the writer hold together; none of it may wait for the reader.
    int taken = 0;
    constexpr int kLines = 20000;
    for (int i = 0; i < kLines; ++i) {
        taken += writer.Write(Line(i).data(), Line(i).size()) ? 1 : 0;
    }
    const uint64_t dropped = writer.DroppedTotal();
    EXPECT_EQ(taken + static_cast<int>(dropped), kLines);
    EXPECT_GT(dropped, 0u);
    EXPECT_GT(taken, 0);

    std::string out;
    const std::string summary = plat::Output_DroppedSummary(dropped);
    ASSERT_TRUE(pipe.ReadUntil(summary, &out)) << out.size();
    // Whole lines only, in order, then the summary where the gap is.
    std::string expected;
    for (int i = 0; i < taken; ++i) {
        expected += Line(i);
    }
    EXPECT_EQ(out, expected + summary);
    EXPECT_EQ(writer.DroppedSinceSummary(), 0u);
    // Lines after the gap flow again.
    ASSERT_TRUE(writer.Write(Line(kLines).data(), Line(kLines).size()));
    out.clear();
    ASSERT_TRUE(pipe.ReadUntil(Line(kLines), &out));
    EXPECT_EQ(out, Line(kLines));
    EXPECT_TRUE(writer.Drain(1000));
}

TEST(Output, AReaderThatKeepsUpGetsEverythingInOrder)
{
    Pipe pipe;
    plat::OutputWriter writer(pipe.write);
    std::string expected;
    std::string out;
    for (int i = 0; i < 3000; ++i) {
        ASSERT_TRUE(writer.Write(Line(i).data(), Line(i).size())) << i;
        expected += Line(i);
        if (i % 500 == 0) {
            pipe.ReadUntil(Line(i), &out);
        }
    }
    ASSERT_TRUE(writer.Drain(10000));
    ASSERT_TRUE(pipe.ReadUntil(Line(2999), &out));
    EXPECT_EQ(out, expected);
    EXPECT_EQ(writer.DroppedTotal(), 0u);
}

TEST(Output, AClosedReaderSwallowsEverythingFromThenOn)
{
    // As the station does: a dead pipe is an error to the writer, not the end of the process.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe pipe;
    plat::OutputWriter writer(pipe.write);
    ASSERT_TRUE(writer.Write("before\n", 7));
    pipe.CloseRead();
    EXPECT_FALSE(writer.Write("after\n", 6));
    EXPECT_TRUE(writer.Closed());
    EXPECT_FALSE(writer.Write("later\n", 6));
    EXPECT_TRUE(writer.Drain(1000));
}

TEST(Output, ARegularFileIsWrittenAsGiven)
{
    char path[] = "/tmp/output-test-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    {
        plat::OutputWriter writer(fd);
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(writer.Write(Line(i).data(), Line(i).size()));
        }
        EXPECT_TRUE(writer.Drain(1000));
    }
    std::string expected;
    for (int i = 0; i < 100; ++i) {
        expected += Line(i);
    }
    std::string got(expected.size() + 10, '\0');
    EXPECT_EQ(::pread(fd, got.data(), got.size(), 0), static_cast<ssize_t>(expected.size()));
    got.resize(expected.size());
    EXPECT_EQ(got, expected);
    ::close(fd);
    ::unlink(path);
}

}  // namespace
