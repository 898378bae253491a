#include "platform/SerialPort.h"
#include "support/PtyPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

using namespace plat;

namespace {

// A pseudo-terminal pair whose slave stands in for COM port 3.
struct SerialPty : ::testing::Test {
    PtyPeer pty;

    void SetUp() override { ASSERT_TRUE(pty.Open(3)); }
    void TearDown() override
    {
        SerialPort_ResetPaths();
        pty.Close();
    }
};

}  // namespace

TEST(SerialPortPaths, ComNumberMapsToTtySUnlessConfigured)
{
    EXPECT_EQ(SerialPort_PathFor(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPort_PathFor(4), "/dev/ttyS3");
    EXPECT_EQ(SerialPort_PathFor(0), "");
    SerialPort_ConfigurePath(2, "/dev/ttyUSB0");
    EXPECT_EQ(SerialPort_PathFor(2), "/dev/ttyUSB0");
    SerialPort_ConfigurePath(2, "");
    EXPECT_EQ(SerialPort_PathFor(2), "/dev/ttyS1");
    SerialPort_ResetPaths();
}

TEST(SerialPortOpen, FailuresNameTheirStepAndLeaveThePortClosed)
{
    SerialPort port;
    SerialOpenResult r = port.OpenPath("/nonexistent/tty");
    EXPECT_EQ(r.stage, SerialOpenStage::Open);
    EXPECT_EQ(r.error, -ENOENT);
    EXPECT_FALSE(port.IsOpen());

    r = port.OpenPath("/dev/null");
    EXPECT_EQ(r.stage, SerialOpenStage::GetState);
    EXPECT_EQ(r.error, -ENOTTY);
    EXPECT_FALSE(port.IsOpen());

    std::vector<uint8_t> buffer(8);
    EXPECT_EQ(port.Read(buffer), 0);
    EXPECT_EQ(port.Write(buffer), 0);
}

TEST_F(SerialPty, OpenSetsRaw38400EightNoneOneWithReadsThatNeverWait)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(3).Ok());
    EXPECT_EQ(port.Path(), pty.path);

    termios t{};
    ASSERT_EQ(::tcgetattr(port.Descriptor(), &t), 0);
    EXPECT_EQ(::cfgetispeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B38400));
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_NE(::fcntl(port.Descriptor(), F_GETFL) & O_NONBLOCK, 0);

    std::vector<uint8_t> buffer(512);
    EXPECT_EQ(port.Read(buffer), 0);
}

TEST_F(SerialPty, EveryByteValuePassesUnchangedBothWays)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(3).Ok());
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) {
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(port.Write(all), 256);
    EXPECT_EQ(pty.Read(), all);

    ASSERT_EQ(::write(pty.master, all.data(), all.size()), 256);
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(100);
    for (int tries = 0; tries < 500 && got.size() < 256; ++tries) {
        const ssize_t n = port.Read(buffer);
        ASSERT_GE(n, 0);
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
        if (n == 0) {
            ::usleep(2000);
        }
    }
    EXPECT_EQ(got, all);
}

TEST_F(SerialPty, WriteToAPeerThatReadsNothingGivesUpAfterItsTimeout)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(3).Ok());
    // Far more than a pseudo-terminal buffers while nobody reads the other side.
    std::vector<uint8_t> flood(1 << 20, 0x55);
    const ssize_t written = port.Write(flood, 50);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<ssize_t>(flood.size()));
}

TEST_F(SerialPty, CloseReleasesThePortAndItOpensAgain)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(3).Ok());
    const int fd = port.Descriptor();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Path(), "");
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    ASSERT_TRUE(port.Open(3).Ok());
    const std::vector<uint8_t> byte{0x42};
    EXPECT_EQ(port.Write(byte), 1);
    EXPECT_EQ(pty.Read(), byte);
}
