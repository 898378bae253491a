// Two front panels editing the same graphic-EQ band at once: two panel-drive processes in network
// namespaces of their own and a unit in the test's namespace, all on one bridge. The unit runs
// the channel's values: it takes the stations' updates in the order they reach it, acknowledges
// them and answers gets. Both panels drag the band and turn its encoder at the same moment, round
// after round, so each station's update crosses the other's; each would then take the other's
// value last and keep it. After the last edit both stations must come to the value the unit runs,
// on every value of the channel.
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
    bool Spawn(const std::vector<std::string>& args) { return child_.Spawn(args, true); }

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
std::vector<int> StationValues(Panel& panel)
{
    const std::optional<std::string> text = panel.Play("console net:setting " + std::to_string(kChannel + 1));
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

std::vector<int> UnitValues()
{
    std::vector<int> values;
    for (const Section& s : kSections) {
        for (int i = 0; i < s.count; ++i) {
            int32_t v = -9999;
            Glob_GetValue(kChannel, s.cls | static_cast<uint32_t>(i), &v);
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
    std::vector<std::string> Drive(const Host& host, const std::string& name, const std::string& serial)
    {
        std::vector<std::string> args = host.Enter();
        for (const std::string& a :
             {std::string(PANEL_DRIVE_PROGRAM), std::string("--any-network"), std::string("--interactive"),
              std::string("--com"), std::string("0"), std::string("--udp-port"), std::string(kUdpPort),
              std::string("--serial"), serial, std::string("--name"), name, std::string("--root"),
              folder.Path() + "/" + name, std::string("--out"), folder.Path()}) {
            args.push_back(a);
        }
        return args;
    }
    Host hostA;
    Host hostB;
    ScratchFolder folder{"crossed-edits"};
};

}  // namespace

TEST_F(CrossedEditsStations, BothStationsEndOnTheValuesTheUnitRuns)
{
    AnsweringUnit unit;
    ASSERT_TRUE(unit.Start(static_cast<uint16_t>(std::atoi(kUdpPort)), kChannel));
    Panel a;
    Panel b;
    ASSERT_TRUE(a.Spawn(Drive(hostA, "DeskA", "1001")));
    ASSERT_TRUE(b.Spawn(Drive(hostB, "DeskB", "2002")));
    for (Panel* p : {&a, &b}) {
        ASSERT_TRUE(p->ReadUntil("panel-drive: ready\n", 60000)) << p->Output();
    }
    // Each station sees the unit's channel and observes the unit and the other station.
    for (Panel* p : {&a, &b}) {
        ASSERT_TRUE(p->Play("await present " + std::to_string(kChannel) + " 90000", 100000)) << p->Output();
        ASSERT_TRUE(p->Play("await observers 2 90000", 100000)) << p->Output();
        ASSERT_TRUE(p->Play("key page4")) << p->Output();
    }

    // Rounds of edits made on both panels at the same moment: drags of the band to different
    // gains, then steps of its encoder in opposite directions.
    const std::string band = std::to_string(kBand);
    auto both = [&](const std::string& lineA, const std::string& lineB) {
        a.Send(lineA);
        b.Send(lineB);
        const bool doneA = a.Answer(20000).has_value();
        const bool doneB = b.Answer(20000).has_value();
        return doneA && doneB;
    };
    // Each round lets the stations run a little longer than one update interval, so every round
    // sends updates. The last round is a drag to two gains without a pause: the two updates
    // cross, and each station would keep the other's gain.
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(both("drag 4 " + band + " " + std::to_string(-14 + round) + " wait 130",
                         "drag 4 " + band + " " + std::to_string(2 + 3 * round) + " wait 130"))
            << a.Output() << b.Output();
    }
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(both("turn enc4 2 wait 130", "turn enc4 -1 wait 130")) << a.Output() << b.Output();
    }
    ASSERT_TRUE(both("turn enc4 2", "turn enc4 -1")) << a.Output() << b.Output();
    ASSERT_TRUE(both("drag 4 " + band + " -14", "drag 4 " + band + " 2")) << a.Output() << b.Output();
    const auto lastEdit = std::chrono::steady_clock::now();

    // All three agree on every value of the channel, and keep agreeing: an update still on its
    // way could undo an agreement seen too early, so it must hold for longer than a station
    // waits before it reads back. A generous limit keeps a loaded machine from failing the case.
    constexpr auto kSteady = std::chrono::milliseconds(2000);
    std::vector<int> valuesA;
    std::vector<int> valuesB;
    std::vector<int> valuesUnit;
    bool agreed = false;
    auto agreedSince = lastEdit;
    const auto until = lastEdit + std::chrono::seconds(20);
    for (;;) {
        valuesA = StationValues(a);
        valuesB = StationValues(b);
        valuesUnit = UnitValues();
        const auto now = std::chrono::steady_clock::now();
        if (valuesA == valuesUnit && valuesB == valuesUnit) {
            agreedSince = agreed ? agreedSince : now;
            agreed = true;
            if (now - agreedSince >= kSteady) {
                break;
            }
        } else {
            agreed = false;
        }
        if (now >= until) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const std::string when =
        agreed ? "agreeing from " +
                     std::to_string(
                         std::chrono::duration_cast<std::chrono::milliseconds>(agreedSince - lastEdit).count()) +
                     " ms after the last edit"
               : "still not agreeing 20 s after the last edit";
    std::printf("channel %i, %s (%i updates and %i gets reached the unit):\nstation A\n%sstation B\n%sunit\n%s",
                kChannel + 1, when.c_str(), unit.Updates(), unit.Gets(), Listed(valuesA).c_str(),
                Listed(valuesB).c_str(), Listed(valuesUnit).c_str());
    EXPECT_TRUE(agreed) << "the values did not come to agree and stay so";
    EXPECT_EQ(valuesA, valuesUnit);
    EXPECT_EQ(valuesB, valuesUnit);
    a.Stop();
    b.Stop();
}
