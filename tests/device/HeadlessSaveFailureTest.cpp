// The headless station on a disk that fills up under it: a small tmpfs in a mount namespace of
// this test's own process, which the station inherits. Every failed save says why, a failed
// preset store names its reason, and a stop that loses changes ends with a failure status.
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

class HeadlessFullDisk : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/headless-full-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mountPoint = pattern;
        // Private mounts, so the tmpfs is seen by this process and its children only.
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            GTEST_SKIP() << "no mount namespace here (needs root): " << std::strerror(errno);
        }
        ASSERT_EQ(::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m,mode=0755"), 0) << std::strerror(errno);
        mounted = true;
        root = mountPoint + "/station";
    }
    void TearDown() override
    {
        child.Kill();
        if (mounted) {
            ::umount2(mountPoint.c_str(), MNT_DETACH);
        }
        std::error_code ec;
        std::filesystem::remove_all(mountPoint, ec);
    }

    void Start()
    {
        ASSERT_TRUE(child.Spawn({SONVALE_HEADLESS_PROGRAM, "--root", root, "--com", "0", "--udp-port", "4017"}, true));
        ASSERT_TRUE(ReadUntil("Meter Initialize\r\n")) << out;
    }

    void Send(const std::string& text) { ASSERT_TRUE(child.Write(text)); }

    // Reads until the text has appeared (true), the output ends or the time is up.
    bool ReadUntil(const std::string& text, int ms = 20000) { return ::ReadUntil(child, text, &out, ms); }

    // Takes the rest of the disk, so every write from now on meets a full one.
    void FillTheDisk()
    {
        const int fd = ::open((mountPoint + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        const std::vector<char> block(4096, 'f');
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ASSERT_EQ(errno, ENOSPC);
        ::close(fd);
    }

    int ExitStatus()
    {
        const std::optional<int> status = child.WaitExit(20000);
        if (!status) {
            return -1;
        }
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
    }

    std::string mountPoint;
    std::string root;
    bool mounted = false;
    ChildProcess child;
    std::string out;
};

TEST_F(HeadlessFullDisk, FailedSavesAStoreAndTheStopAreReportedAndTheExitStatusIsOne)
{
    Start();
    Send("net:set 7 ch 0 123\n");
    FillTheDisk();
    // The idle save, five seconds after the change.
    EXPECT_TRUE(ReadUntil("Setting::Settings not saved [No space left on device]\n")) << out;
    Send("preset:channel store kick 3\n");
    EXPECT_TRUE(ReadUntil("CLI ERROR: The tool \"channel\" returned the error 0x80004005")) << out;
    EXPECT_NE(out.find("Preset [kick.pch] not stored [No space left on device]\n"), std::string::npos) << out;
    ::kill(child.Pid(), SIGTERM);
    EXPECT_EQ(ExitStatus(), 1) << out;
    ReadUntil("\x01never", 2000);
    EXPECT_NE(out.find("Setting::Settings not saved at stop, changes lost [No space left on device]\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("sonvale-headless: unsaved settings could not be written\n"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(root + "/settings.svl"));
}

TEST_F(HeadlessFullDisk, ExitAtTheConsoleThatLosesChangesEndsWithStatusOne)
{
    Start();
    FillTheDisk();
    Send("net:set 7 ch 0 123\nexit\n");
    EXPECT_EQ(ExitStatus(), 1) << out;
    ReadUntil("\x01never", 2000);
    EXPECT_NE(out.find("Setting::Settings not saved at stop, changes lost [No space left on device]\n"),
              std::string::npos)
        << out;
}

TEST_F(HeadlessFullDisk, ANewRootOnAFullDiskNamesTheFullDisk)
{
    FillTheDisk();
    ASSERT_TRUE(child.Spawn({SONVALE_HEADLESS_PROGRAM, "--root", root, "--com", "0", "--udp-port", "4017"}, true));
    child.CloseInput();
    EXPECT_EQ(ExitStatus(), 2) << out;
    ReadUntil("\x01never", 2000);
    EXPECT_NE(out.find("sonvale-headless: cannot use " + root + " as the preset root: No space left on device\n"),
              std::string::npos)
        << out;
}

}  // namespace
