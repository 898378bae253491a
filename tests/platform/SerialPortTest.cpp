/*
 * Exercises the serial port class on a pseudo-terminal: number-to-path mapping, open failures,
 * line settings, byte transfer and the thread that watches for arriving bytes. Fixture tests open
 * COM port 3 by number and talk to it through the peer's master side. The watcher tests count
 * notices in an atomic handed over as context and follow one cycle: Watch, a notice, TakeNotice,
 * reading until empty, WatchAgain. They find the watching thread by its name across the whole
 * process, so a watcher that outlived its port would upset the tests after it.
 */
#include "platform/SerialPort.h"
#include "support/Eventually.h"
#include "support/PtyPeer.h"
#include "support/ThreadState.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <thread>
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
        // Configured paths are kept outside any port object, so the mapping of port 3 has to be
        // dropped here or it would reach later tests.
        SerialPort_ResetPaths();
        pty.Close();
    }
};

}  // namespace

TEST(SerialPortPaths, ComNumberMapsToTtySUnlessConfigured)
{
    EXPECT_EQ(SerialPort_PathFor(1), "/dev/ttyS0");
    EXPECT_EQ(SerialPort_PathFor(4), "/dev/ttyS3");
    // Numbers count from 1 and the device is one lower (4 gives ttyS3), so 0 has no device and
    // yields an empty path.
    EXPECT_EQ(SerialPort_PathFor(0), "");
    SerialPort_ConfigurePath(2, "/dev/ttyUSB0");
    EXPECT_EQ(SerialPort_PathFor(2), "/dev/ttyUSB0");
    // An empty path removes the configured one, and port 2 falls back to ttyS1.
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

    // This path opens but is no terminal, so the failure comes one step later, when the line state
    // is read, and the descriptor already opened must be given up again.
    r = port.OpenPath("/dev/null");
    EXPECT_EQ(r.stage, SerialOpenStage::GetState);
    EXPECT_EQ(r.error, -ENOTTY);
    EXPECT_FALSE(port.IsOpen());

    // On a closed port both calls return 0, not an error. An open port with nothing to read gives
    // 0 as well, so only IsOpen tells the two apart.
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
    // CSIZE is a mask of several bits, so the size is compared with CS8 as a whole instead of
    // being tested for a set bit.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), static_cast<tcflag_t>(CLOCAL | CREAD));
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_iflag & (ICRNL | IXON | INLCR | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    // With both at 0 a read returns at once with whatever has arrived, even nothing. O_NONBLOCK
    // below extends this to writes, which then fail instead of waiting on a full buffer.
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
    // The 256 values include those a terminal in its usual mode would act on or translate, such as
    // 0x03 (interrupt), 0x11 and 0x13 (flow control) and 0x0D (carriage return).
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i) {
        all[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    }
    ASSERT_EQ(port.Write(all), 256);
    EXPECT_EQ(pty.Read(), all);

    ASSERT_EQ(::write(pty.master, all.data(), all.size()), 256);
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(100);
    // The 100-byte buffer forces at least three reads (100, 100 and 56). Empty reads pause 2 ms,
    // so 500 tries wait about a second before the comparison below fails.
    for (int tries = 0; tries < 500 && got.size() < 256; ++tries) {
        const ssize_t n = port.Read(buffer);
        // Checked before the insert, since a negative count would make an invalid iterator range.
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
    // The call returns the count that did go out before the 50 ms limit, so a caller has to
    // compare it with the size it asked for.
    const ssize_t written = port.Write(flood, 50);
    EXPECT_GT(written, 0);
    EXPECT_LT(written, static_cast<ssize_t>(flood.size()));
}

TEST_F(SerialPty, CloseReleasesThePortAndItOpensAgain)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(3).Ok());
    // Kept before Close so that the number can be probed afterwards: fcntl failing on it shows
    // that the descriptor was really closed and not merely forgotten by the object.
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

namespace {

// Must equal the name the watching thread carries. Linux keeps at most 15 characters of a thread
// name, and this has 12.
constexpr const char* kWatcherName = "serial watch";

void Count(void* context) { static_cast<std::atomic<int>*>(context)->fetch_add(1); }

// The one watching thread, once it waits in poll (0 when there is none or more than one).
pid_t WatcherAsleep()
{
    const std::vector<pid_t> watchers = ThreadsNamed(kWatcherName);
    return watchers.size() == 1 && ThreadState(watchers[0]) == 'S' ? watchers[0] : 0;
}

// The watcher asleep, and still asleep a while later: its thread makes no switch in 100 ms.
void ExpectWatcherStaysAsleep()
{
    pid_t watcher = 0;
    ASSERT_TRUE(Eventually([&] { return (watcher = WatcherAsleep()) != 0; }));
    // A single look at the state could miss a thread that wakes and sleeps again in between; the
    // switch count would still rise.
    const long switches = ThreadSwitches(watcher);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ThreadSwitches(watcher), switches);
}

// Reads in pieces of 64 bytes until a read gives 0 or an error. Both end the loop alike, so an
// error shows only as missing bytes.
std::vector<uint8_t> ReadAll(SerialPort& port)
{
    std::vector<uint8_t> got;
    std::vector<uint8_t> buffer(64);
    for (ssize_t n = port.Read(buffer); n > 0; n = port.Read(buffer)) {
        got.insert(got.end(), buffer.begin(), buffer.begin() + n);
    }
    return got;
}

}  // namespace

TEST_F(SerialPty, AWatchedPortTellsOnceWhenBytesArriveAndLooksAgainOnlyOnceTheyAreRead)
{
    SerialPort port;
    std::atomic<int> notices{0};
    EXPECT_FALSE(port.Watch(&Count, &notices));  // nothing to watch yet
    ASSERT_TRUE(port.Open(3).Ok());
    ASSERT_TRUE(port.Watch(&Count, &notices));
    EXPECT_TRUE(port.Watched());
    // The first bytes are to find the watcher already waiting, not still starting up.
    ASSERT_TRUE(Eventually([] { return WatcherAsleep() != 0; }));
    EXPECT_EQ(notices.load(), 0);
    EXPECT_FALSE(port.TakeNotice());

    pty.Write({1, 2, 3});
    ASSERT_TRUE(Eventually([&] { return notices.load() == 1; }));
    // The bytes wait for the reader, and so does the watcher: more of them tell nothing new, and
    // the thread sleeps instead of finding the port readable over and over.
    pty.Write({4});
    ExpectWatcherStaysAsleep();
    EXPECT_EQ(notices.load(), 1);

    // Taking the notice clears it, so the second call finds none. The bytes are read before
    // WatchAgain, because a port that is still readable would raise another notice at once.
    EXPECT_TRUE(port.TakeNotice());
    EXPECT_FALSE(port.TakeNotice());
    EXPECT_EQ(ReadAll(port), (std::vector<uint8_t>{1, 2, 3, 4}));
    port.WatchAgain();
    pty.Write({5});
    ASSERT_TRUE(Eventually([&] { return notices.load() == 2; }));
    EXPECT_TRUE(port.TakeNotice());
    EXPECT_EQ(ReadAll(port), (std::vector<uint8_t>{5}));
}

TEST_F(SerialPty, AHangUpIsToldOnceAndThePortIsNotWatchedAgain)
{
    SerialPort port;
    std::atomic<int> notices{0};
    ASSERT_TRUE(port.Open(3).Ok());
    ASSERT_TRUE(port.Watch(&Count, &notices));
    ::close(pty.master);
    // The fixture closes the pair again in TearDown; with -1 it no longer holds a number that may
    // belong to another file by then.
    pty.master = -1;
    ASSERT_TRUE(Eventually([&] { return notices.load() == 1; }));
    EXPECT_TRUE(port.TakeNotice());
    std::vector<uint8_t> buffer(16);
    EXPECT_LE(port.Read(buffer), 0);  // end of file or an error, as the kernel has it
    port.WatchAgain();
    // The hung-up port stays readable for good: the watcher no longer looks at it.
    ExpectWatcherStaysAsleep();
    EXPECT_EQ(notices.load(), 1);
    // Watched stays true after the hang-up although the port is no longer looked at; it takes
    // Close to end the thread.
    EXPECT_TRUE(port.Watched());
    port.Close();
    EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).empty(); }));
}

TEST_F(SerialPty, CloseAndReopenStopAndJoinTheWatcher)
{
    // Declared outside the inner scope so that the counter outlives the port and its watcher.
    std::atomic<int> notices{0};
    {
        SerialPort port;
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(port.Open(3).Ok());
            ASSERT_TRUE(port.Watch(&Count, &notices));
            EXPECT_TRUE(port.Watch(&Count, &notices));  // already watched: still the one thread
            EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).size() == 1; }));
            port.Close();
            EXPECT_FALSE(port.Watched());
            EXPECT_FALSE(port.TakeNotice());
            EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).empty(); }));
        }
        // A port opened again while watched (the open closes it first), then left to the end of
        // its scope.
        ASSERT_TRUE(port.Open(3).Ok());
        ASSERT_TRUE(port.Watch(&Count, &notices));
        ASSERT_TRUE(port.Open(3).Ok());
        EXPECT_FALSE(port.Watched());
        EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).empty(); }));
        // The port goes out of scope with a notice untaken and a byte unread, so its destructor
        // has to end a watcher that is waiting for WatchAgain, not for bytes.
        ASSERT_TRUE(port.Watch(&Count, &notices));
        pty.Write({7});
        ASSERT_TRUE(Eventually([&] { return notices.load() == 1; }));
    }
    EXPECT_TRUE(Eventually([] { return ThreadsNamed(kWatcherName).empty(); }));
}
