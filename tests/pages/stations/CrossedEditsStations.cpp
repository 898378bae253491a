// Two front panels editing the same values at once: two panel-drive processes in network
// namespaces of their own and a unit in the test's namespace, all on one bridge. The unit runs
// the channel's values: it takes the stations' updates in the order they reach it, acknowledges
// them and answers gets. Both panels edit the same value at the same moment, round after round,
// so each station's update crosses the other's; each would then take the other's value last and
// keep it. After the last edit both stations must come to the value the unit runs, on every
// value of the channel: with encoder steps and drags of both graphs, with datagrams lost between
// the nodes, and with an edit made while the answer to the get of a channel change is on its way.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "support/ChildProcess.h"
#include "support/ConsoleListing.h"
#include "support/ScratchFolder.h"
#include "support/UnitPeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sched.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUdpPort = "4021";
constexpr int kChannel = 0;
constexpr int kBand = 15;

// A panel-drive played a line at a time (--interactive): each line is answered with "ok" or
// "failed".
class Panel {
public:
    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        return child_.Spawn(args, true, env);
    }

    // Reads until the text has appeared after the read position; what came before it, or
    // nothing when the time ran out.
    std::optional<std::string> ReadUntil(const std::string& text, int ms)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = buffer_.find(text);
            if (at != std::string::npos) {
                std::string before = buffer_.substr(0, at);
                all_ += buffer_.substr(0, at + text.size());
                buffer_.erase(0, at + text.size());
                return before;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0 || child_.ReadSome(&buffer_, static_cast<int>(left.count())) < 0) {
                return std::nullopt;
            }
        }
    }
    void Send(const std::string& line) { child_.Write(line + "\n"); }
    // The answer to the line sent last: what it printed, or nothing when it failed or none came.
    std::optional<std::string> Answer(int ms)
    {
        std::optional<std::string> printed = ReadUntil("panel-drive: ", ms);
        const std::optional<std::string> verdict = ReadUntil("\n", 1000);
        if (!printed || !verdict || *verdict != "ok") {
            return std::nullopt;
        }
        return printed;
    }
    std::optional<std::string> Play(const std::string& line, int ms = 20000)
    {
        Send(line);
        return Answer(ms);
    }
    std::string Output() const { return all_ + buffer_; }
    void Stop()
    {
        if (child_.Pid() <= 0) {
            return;
        }
        Send("quit");
        if (!child_.WaitExit(10000)) {
            child_.Kill();
        }
    }

private:
    ChildProcess child_;
    std::string buffer_;
    std::string all_;
};

struct Section {
    const char* label;
    uint32_t cls;
    int count;
};
constexpr Section kSections[] = {{"Channel:", MODEL_CLASS_CHANNEL, CHANNEL_SECTION_COUNT},
                                 {"ParamEq:", MODEL_CLASS_PEQ, PEQ_COUNT},
                                 {"GraphEq:", MODEL_CLASS_GEQ, GEQ_COUNT},
                                 {"DynEq  :", MODEL_CLASS_DYN2, DYN2_COUNT},
                                 {"FullEq :", MODEL_CLASS_DYN3, DYN3_COUNT}};

// The channel's values as a station's console lists them, section after section; empty when the
// listing did not come.
std::vector<int> StationValues(Panel& panel, int channel = kChannel)
{
    const std::optional<std::string> text = panel.Play("console net:setting " + std::to_string(channel + 1));
    std::vector<int> values;
    if (!text) {
        return values;
    }
    for (const Section& s : kSections) {
        std::vector<int> part = ConsoleListing_Values(*text, s.label);
        part.resize(static_cast<size_t>(s.count), -9999);
        values.insert(values.end(), part.begin(), part.end());
    }
    return values;
}

std::vector<int> UnitValues(int channel = kChannel)
{
    std::vector<int> values;
    for (const Section& s : kSections) {
        for (int i = 0; i < s.count; ++i) {
            int32_t v = -9999;
            Glob_GetValue(channel, s.cls | static_cast<uint32_t>(i), &v);
            values.push_back(v);
        }
    }
    return values;
}

std::string Listed(const std::vector<int>& values)
{
    std::string text;
    size_t at = 0;
    for (const Section& s : kSections) {
        text += std::string("  ") + s.label;
        for (int i = 0; i < s.count && at < values.size(); ++i) {
            text += " " + std::to_string(values[at++]);
        }
        text += "\n";
    }
    return text;
}

// How many rounds a case plays: SONVALE_CROSSED_ROUNDS when set, else its own number.
int Rounds(int otherwise)
{
    const char* text = std::getenv("SONVALE_CROSSED_ROUNDS");
    const int n = text != nullptr ? std::atoi(text) : 0;
    return n > 0 ? n : otherwise;
}

// What came of waiting for the stations and the unit to agree on a channel.
struct Agreement {
    bool agreed = false;
    long sinceMs = 0;  // from the start of the wait to the agreement that held
    std::vector<int> a;
    std::vector<int> b;
    std::vector<int> unit;
    std::string Report(int channel) const
    {
        const std::string when = agreed ? "agreeing from " + std::to_string(sinceMs) + " ms into the wait"
                                        : "still not agreeing after the time allowed";
        return "channel " + std::to_string(channel + 1) + ", " + when + ":\nstation A\n" + Listed(a) + "station B\n" +
               Listed(b) + "unit\n" + Listed(unit);
    }
};

class CrossedEditsStations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A program that has ended answers a write with an error, not by ending the test.
        std::signal(SIGPIPE, SIG_IGN);
        if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
            GTEST_SKIP() << "cannot create a network namespace: " << std::strerror(errno);
        }
        if (!Bridge_Up() || !hostA.Up(2) || !hostB.Up(3)) {
            GTEST_SKIP() << "cannot bridge three namespaces here";
        }
    }
    void TearDown() override
    {
        a.Stop();
        b.Stop();
    }
    std::vector<std::string> Drive(const Host& host, const std::string& name, const std::string& serial)
    {
        std::vector<std::string> args = host.Enter();
        for (const std::string& arg :
             {std::string(PANEL_DRIVE_PROGRAM), std::string("--any-network"), std::string("--interactive"),
              std::string("--com"), std::string("0"), std::string("--udp-port"), std::string(kUdpPort),
              std::string("--serial"), serial, std::string("--name"), name, std::string("--root"),
              folder.Path() + "/" + name, std::string("--out"), folder.Path()}) {
            args.push_back(arg);
        }
        return args;
    }
    // The environment of a station that loses this share of the datagrams it takes in between
    // the nodes (searches and their replies pass, so discovery does not depend on luck).
    static std::vector<std::string> Lossy(int percent, const char* seed)
    {
        return {std::string("LD_PRELOAD=") + SONVALE_DROP_FILTER, "SONVALE_DROP_PERCENT=" + std::to_string(percent),
                std::string("SONVALE_DROP_SEED=") + seed, std::string("SONVALE_DROP_SPARE_PORT=") + kUdpPort,
                "ASAN_OPTIONS=verify_asan_link_order=0"};
    }
    // Starts the unit and both stations; each station sees the unit's channels, observes the
    // unit and the other station, and shows the page.
    void StartCluster(const std::string& page, const std::vector<std::string>& envA = {},
                      const std::vector<std::string>& envB = {})
    {
        ASSERT_TRUE(unit.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), kChannel));
        ASSERT_TRUE(a.Spawn(Drive(hostA, "DeskA", "1001"), envA));
        ASSERT_TRUE(b.Spawn(Drive(hostB, "DeskB", "2002"), envB));
        for (Panel* p : {&a, &b}) {
            ASSERT_TRUE(p->ReadUntil("panel-drive: ready\n", 60000)) << p->Output();
        }
        for (Panel* p : {&a, &b}) {
            ASSERT_TRUE(p->Play("await present " + std::to_string(kChannel) + " 90000", 100000)) << p->Output();
            ASSERT_TRUE(p->Play("await observers 2 90000", 100000)) << p->Output();
            ASSERT_TRUE(p->Play("key " + page)) << p->Output();
        }
    }
    // Plays a line on each panel at the same moment; true when both ran.
    bool Both(const std::string& lineA, const std::string& lineB)
    {
        a.Send(lineA);
        b.Send(lineB);
        const bool doneA = a.Answer(20000).has_value();
        const bool doneB = b.Answer(20000).has_value();
        return doneA && doneB;
    }
    // One round of crossed drags: the graphic-EQ band to two gains on page 4, then the same point
    // of the parametric graph to two places on page 3; both panels at the same moment each time.
    ::testing::AssertionResult CrossDrags(int round)
    {
        const std::string band = std::to_string(kBand);
        const std::string gainA = std::to_string(-20 + round % 17);
        const std::string gainB = std::to_string(4 + round % 19);
        const std::string pointA = std::to_string(-12 - round % 7) + " " + std::to_string(100 + 3 * round);
        const std::string pointB = std::to_string(6 + round % 9) + " " + std::to_string(260 + 5 * round);
        if (!Both("key page4", "key page4") || !Both("drag 4 " + band + " " + gainA, "drag 4 " + band + " " + gainB) ||
            !Both("key page3", "key page3") || !Both("point 1 " + pointA, "point 1 " + pointB)) {
            return ::testing::AssertionFailure() << "a drag of round " << round + 1 << " did not run";
        }
        return ::testing::AssertionSuccess();
    }
    // Waits until both stations and the unit hold the same values of the channel and keep them
    // for steady: an update still on its way could undo an agreement seen too early, so it must
    // hold for longer than a station waits before it reads back. Gives up after limit.
    Agreement AwaitAgreement(int channel, std::chrono::milliseconds steady, std::chrono::seconds limit)
    {
        Agreement out;
        const auto start = std::chrono::steady_clock::now();
        auto agreedSince = start;
        for (;;) {
            out.a = StationValues(a, channel);
            out.b = StationValues(b, channel);
            out.unit = UnitValues(channel);
            const auto now = std::chrono::steady_clock::now();
            if (!out.a.empty() && out.a == out.unit && out.b == out.unit) {
                agreedSince = out.agreed ? agreedSince : now;
                out.agreed = true;
                if (now - agreedSince >= steady) {
                    break;
                }
            } else {
                out.agreed = false;
            }
            if (now - start >= limit) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        out.sinceMs = std::chrono::duration_cast<std::chrono::milliseconds>(agreedSince - start).count();
        return out;
    }

    Host hostA;
    Host hostB;
    ScratchFolder folder{"crossed-edits"};
    AnsweringUnit unit;
    Panel a;
    Panel b;
};

}  // namespace

TEST_F(CrossedEditsStations, BothStationsEndOnTheValuesTheUnitRuns)
{
    StartCluster("page4");
    if (HasFatalFailure()) {
        return;
    }
    // Rounds of edits made on both panels at the same moment: drags of the band to different
    // gains, then steps of its encoder in opposite directions.
    const std::string band = std::to_string(kBand);
    // Each round lets the stations run a little longer than one update interval, so every round
    // sends updates. The last round is a drag to two gains without a pause: the two updates
    // cross, and each station would keep the other's gain.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(Both("drag 4 " + band + " " + std::to_string(-14 + round) + " wait 130",
                         "drag 4 " + band + " " + std::to_string(2 + 3 * round) + " wait 130"))
            << a.Output() << b.Output();
    }
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(Both("turn enc4 2 wait 130", "turn enc4 -1 wait 130")) << a.Output() << b.Output();
    }
    ASSERT_TRUE(Both("turn enc4 2", "turn enc4 -1")) << a.Output() << b.Output();
    ASSERT_TRUE(Both("drag 4 " + band + " -14", "drag 4 " + band + " 2")) << a.Output() << b.Output();

    // All three agree on every value of the channel, and keep agreeing. A generous limit keeps a
    // loaded machine from failing the case.
    const Agreement end = AwaitAgreement(kChannel, std::chrono::milliseconds(2000), std::chrono::seconds(20));
    std::printf("%s(%i updates and %i gets reached the unit)\n", end.Report(kChannel).c_str(), unit.Updates(),
                unit.Gets());
    EXPECT_TRUE(end.agreed) << "the values did not come to agree and stay so";
    EXPECT_EQ(end.a, end.unit);
    EXPECT_EQ(end.b, end.unit);
}

// Drags alone, with no encoder step before them to tell a station that it changed the class:
// each round both panels drag the graphic-EQ band and then the parametric point at the same
// moment, and all three must come to agree before the next round.
TEST_F(CrossedEditsStations, CrossedDragsOfBothGraphsEndOnTheUnit)
{
    StartCluster("page4");
    if (HasFatalFailure()) {
        return;
    }
    const int rounds = Rounds(20);
    int apart = 0;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(CrossDrags(round)) << a.Output() << b.Output();
        const Agreement end = AwaitAgreement(kChannel, std::chrono::milliseconds(2000), std::chrono::seconds(20));
        if (!end.agreed) {
            ++apart;
            std::printf("round %i: %s", round + 1, end.Report(kChannel).c_str());
        }
    }
    std::printf("%i of %i rounds of crossed drags ended apart (%i updates and %i gets reached the unit)\n", apart,
                rounds, unit.Updates(), unit.Gets());
    EXPECT_EQ(apart, 0);
}

// The same crossings with datagrams lost between the nodes: each station loses 5 % of what it
// takes in, the unit every twentieth. A station may read back before another station's lost
// update reaches the unit by its resend; it must not stay on what it read then. Each round
// crosses encoder steps and drags of both graphs; after the rounds all three must still agree
// once every resend is over.
TEST_F(CrossedEditsStations, CrossedEditsEndOnTheUnitWhenDatagramsAreLost)
{
    // With these seeds each station loses one of the first five datagrams it takes in between the
    // nodes, and about one in twenty after.
    StartCluster("page4", Lossy(5, "32"), Lossy(5, "29"));
    if (HasFatalFailure()) {
        return;
    }
    unit.SetLoseEvery(20);
    const int rounds = Rounds(6);
    int apart = 0;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(Both("key page4", "key page4")) << a.Output() << b.Output();
        ASSERT_TRUE(Both("turn enc4 " + std::to_string(1 + round % 3), "turn enc4 -" + std::to_string(1 + round % 2)))
            << a.Output() << b.Output();
        ASSERT_TRUE(CrossDrags(round)) << a.Output() << b.Output();
        const Agreement end = AwaitAgreement(kChannel, std::chrono::milliseconds(2000), std::chrono::seconds(30));
        if (!end.agreed) {
            ++apart;
            std::printf("round %i: %s", round + 1, end.Report(kChannel).c_str());
        }
    }
    // Past the horizon of every resend (five sends a second apart), the agreement still holds.
    const Agreement end = AwaitAgreement(kChannel, std::chrono::milliseconds(8000), std::chrono::seconds(40));
    std::printf(
        "%i of %i rounds under loss ended apart; at the end %s(%i updates and %i gets reached the unit, %i "
        "lost on the way to it)\n",
        apart, rounds, end.Report(kChannel).c_str(), unit.Updates(), unit.Gets(), unit.Lost());
    EXPECT_EQ(apart, 0);
    EXPECT_TRUE(end.agreed);
    EXPECT_GT(unit.Lost(), 0);
    for (Panel* p : {&a, &b}) {
        EXPECT_NE(p->Output().find("drop filter: a datagram was lost"), std::string::npos) << "no loss at a station";
    }
}

// A channel change asks the unit for the new channel's values. The unit's answer is late (it
// tells what the unit ran when the get arrived), and the panel edits the new channel before it
// comes: the edit reaches the unit, so the station must keep showing it, and so must the other
// station, which hears of it by the update.
TEST_F(CrossedEditsStations, AnEditMadeWhileTheChannelsValuesAreOnTheirWayStays)
{
    StartCluster("page4");
    if (HasFatalFailure()) {
        return;
    }
    unit.SetGetAnswerDelay(300);
    constexpr int kTries = 10;
    int apart = 0;
    int channel = kChannel;
    for (int round = 0; round < kTries; ++round) {
        const int step = round % 2 == 0 ? 1 : -1;
        const int getsBefore = unit.Gets();
        // The wheel changes the channel (and sends the get); the encoder edits the band of the
        // new channel at once, well inside the delay.
        ASSERT_TRUE(a.Play("turn wheel " + std::to_string(step) + " turn enc4 " + std::to_string(2 + round)))
            << a.Output();
        channel += step;
        const Agreement end = AwaitAgreement(channel, std::chrono::milliseconds(2000), std::chrono::seconds(10));
        EXPECT_GT(unit.Gets(), getsBefore) << "the channel change asked the unit for the channel";
        if (!end.agreed) {
            ++apart;
            std::printf("try %i: %s", round + 1, end.Report(channel).c_str());
        }
    }
    std::printf("%i of %i edits inside a late answer were lost on a station\n", apart, kTries);
    EXPECT_EQ(apart, 0);
}
