// Stations in separate processes, each with the middleware tree and the UDP slot, on two
// network namespaces joined by a veth pair: A on one side; B and C on the other, C answering
// searches through an in-process relay that can drop its replies. Each station finds the others
// with one discovery, messages travel to a node of the far station and their answers come back,
// and a lost reply only leaves that station out of the list.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// One station process, driven over its stdin and stdout.
class Station {
public:
    Station() = default;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    ~Station() { Stop(); }

    bool Spawn(const std::vector<std::string>& args) { return child_.Spawn(args); }

    pid_t Pid() const { return child_.Pid(); }

    void Send(const std::string& line) { ASSERT_TRUE(child_.Write(line + "\n")); }

    std::optional<std::string> ReadLine(int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return std::nullopt;
            }
            if (child_.ReadSome(&buffer_, static_cast<int>(left.count())) < 0) {
                return std::nullopt;
            }
        }
    }

    // Reads lines until one starts with prefix; every line read is added to seen.
    std::optional<std::string> WaitFor(const std::string& prefix, int ms = 20000,
                                       std::vector<std::string>* seen = nullptr)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < until) {
            const auto line = ReadLine(static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())
                    .count()));
            if (!line) {
                return std::nullopt;
            }
            if (seen != nullptr) {
                seen->push_back(*line);
            }
            if (line->rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return std::nullopt;
    }

    // One discovery: the serial numbers of the UDP slot's list afterwards.
    std::vector<std::string> Refresh()
    {
        Send("refresh");
        std::vector<std::string> seen;
        std::vector<std::string> nodes;
        if (!WaitFor("end", 20000, &seen)) {
            return {"(no end)"};
        }
        for (const std::string& line : seen) {
            if (line.rfind("node ", 0) == 0) {
                nodes.push_back(line.substr(5, line.find(' ', 5) - 5));
            }
        }
        return nodes;
    }

    // Asks the station to quit and gives it ten seconds; its exit code, or -1.
    int Stop()
    {
        if (child_.Pid() <= 0) {
            return -1;
        }
        if (child_.InputOpen()) {
            child_.Write("quit\n");
            child_.CloseInput();
        }
        const std::optional<int> status = child_.WaitExit(10000);
        child_.Kill();
        return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    }

private:
    ChildProcess child_;
    std::string buffer_;
};

bool Has(const std::vector<std::string>& list, const std::string& what)
{
    for (const std::string& s : list) {
        if (s == what) {
            return true;
        }
    }
    return false;
}

std::string Joined(const std::vector<std::string>& list)
{
    std::string out;
    for (const std::string& s : list) {
        out += s + " ";
    }
    return out;
}

// A link that is still coming up may lose the first broadcast, so a few discoveries are
// allowed; each one alone collects for the whole window.
std::vector<std::string> DiscoverAll(Station& station, const std::vector<std::string>& wanted)
{
    std::vector<std::string> nodes;
    for (int attempt = 0; attempt < 4; ++attempt) {
        nodes = station.Refresh();
        bool all = true;
        for (const std::string& w : wanted) {
            all = all && Has(nodes, w);
        }
        if (all) {
            break;
        }
    }
    return nodes;
}

// "response HEX" of 0x81 "pong" 0.
constexpr const char* kPong = "response 81706f6e6700";

}  // namespace

TEST(SlotStations, DiscoveryBothWaysMessagesAnsweredAndALostReplyOnlyShortensTheList)
{
#ifndef SLOT_STATION_PATH
    GTEST_SKIP() << "the station program is not built";
#else
    if (::unshare(CLONE_NEWNET) != 0) {
        GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
    }
    ASSERT_TRUE(Shell("ip link set lo up"));
    const std::string program = SLOT_STATION_PATH;

    Station b;
    ASSERT_TRUE(b.Spawn({program, "--serial", "2002", "--name", "StationB", "--unshare-net"}));
    ASSERT_TRUE(b.WaitFor("hello"));
    if (!Shell("ip link add sA type veth peer name sB")) {
        GTEST_SKIP() << "cannot create a veth pair here";
    }
    ASSERT_TRUE(Shell("ip link set sB netns " + std::to_string(b.Pid())));
    ASSERT_TRUE(Shell("ip addr add 10.97.0.1/24 brd + dev sA"));
    ASSERT_TRUE(Shell("ip link set sA up"));
    b.Send("link 10.97.0.2/24 sB");
    ASSERT_TRUE(b.WaitFor("linked"));

    Station c;
    ASSERT_TRUE(c.Spawn({program, "--serial", "3003", "--name", "StationC", "--join-net", std::to_string(b.Pid()),
                         "--service-port", "1717", "--relay", "17"}));
    ASSERT_TRUE(c.WaitFor("hello"));
    Station a;
    ASSERT_TRUE(a.Spawn({program, "--serial", "1001", "--name", "StationA"}));
    ASSERT_TRUE(a.WaitFor("hello"));

    for (Station* s : {&a, &b, &c}) {
        s->Send("start");
        ASSERT_TRUE(s->WaitFor("ready"));
    }

    // Each side finds the other within one collection window.
    std::vector<std::string> seenByA = DiscoverAll(a, {"2002", "3003"});
    EXPECT_TRUE(Has(seenByA, "2002")) << Joined(seenByA);
    EXPECT_TRUE(Has(seenByA, "3003")) << Joined(seenByA);
    EXPECT_FALSE(Has(seenByA, "1001")) << Joined(seenByA);
    const std::vector<std::string> seenByB = DiscoverAll(b, {"1001"});
    EXPECT_TRUE(Has(seenByB, "1001")) << Joined(seenByB);

    // A message from node 5 of A reaches node 6 of B, and B's answer comes back; and the other
    // way round.
    a.Send("send 2002 hello");
    EXPECT_TRUE(a.WaitFor("sent 1"));
    EXPECT_EQ(b.WaitFor("rx").value_or(""), "rx 8068656c6c6f00");
    EXPECT_EQ(a.WaitFor("response").value_or(""), kPong);
    b.Send("send 1001 back");
    EXPECT_TRUE(b.WaitFor("sent 1"));
    EXPECT_EQ(a.WaitFor("rx").value_or(""), "rx 806261636b00");
    EXPECT_EQ(b.WaitFor("response").value_or(""), kPong);

    // C's replies are lost now: C drops out of A's list, and nothing else changes.
    c.Send("drop on");
    ASSERT_TRUE(c.WaitFor("ok"));
    seenByA = a.Refresh();
    EXPECT_TRUE(Has(seenByA, "2002")) << Joined(seenByA);
    EXPECT_FALSE(Has(seenByA, "3003")) << Joined(seenByA);
    EXPECT_TRUE(c.WaitFor("dropped"));
    a.Send("send 2002 again");
    EXPECT_EQ(a.WaitFor("response").value_or(""), kPong);

    // And it comes back once its replies get through again.
    c.Send("drop off");
    ASSERT_TRUE(c.WaitFor("ok"));
    seenByA = DiscoverAll(a, {"2002", "3003"});
    EXPECT_TRUE(Has(seenByA, "3003")) << Joined(seenByA);

    EXPECT_EQ(a.Stop(), 0);
    EXPECT_EQ(b.Stop(), 0);
    EXPECT_EQ(c.Stop(), 0);
#endif
}
