// Two front panels over the real station software, each a panel-drive process in a network
// namespace of its own, the two joined by a veth pair: a parametric band edited on one panel with
// its keys and encoders reaches the other station's model, and both panels draw the same curve.
//
// The test first moves itself into a fresh namespace, so nothing reaches the network of the
// machine it runs on, even when started outside scripts/netns.
#include "support/ChildProcess.h"
#include "support/StationProcess.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sched.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Folder {
    std::string path;
    Folder()
    {
        char pattern[] = "/tmp/peq-stations-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    ~Folder() { std::filesystem::remove_all(path); }
};

std::vector<std::string> Drive(const std::vector<std::string>& prefix, const std::string& folder,
                               const std::string& serial, const std::string& name, const std::string& steps)
{
    std::vector<std::string> args = prefix;
    for (const std::string& a : {std::string(PANEL_DRIVE_PROGRAM), std::string("--any-network"), std::string("--root"),
                                 folder + "/" + name, std::string("--com"), std::string("0"), std::string("--serial"),
                                 serial, std::string("--name"), name, std::string("--out"), folder, steps}) {
        args.push_back(a);
    }
    return args;
}

// Reads both panels' output until both have exited (so neither blocks on a full pipe); their
// exit codes, -1 for one that had to be killed.
void RunBoth(ChildProcess& a, ChildProcess& b, int ms, int* codeA, int* codeB, std::string* out)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::optional<int> sa;
    std::optional<int> sb;
    while ((!sa || !sb) && std::chrono::steady_clock::now() < until) {
        if (!sa) {
            a.ReadSome(out, 20);
            sa = a.WaitExit(0);
        }
        if (!sb) {
            b.ReadSome(out, 20);
            sb = b.WaitExit(0);
        }
    }
    a.Kill();
    b.Kill();
    *codeA = sa && WIFEXITED(*sa) ? WEXITSTATUS(*sa) : -1;
    *codeB = sb && WIFEXITED(*sb) ? WEXITSTATUS(*sb) : -1;
}

// The parametric graph's area of a doubled snap, with its plot's border.
GoldenPicture GraphArea(const GoldenPicture& snap)
{
    GoldenPicture area;
    area.width = 2 * 291;
    area.height = 2 * 124;
    for (int y = 0; y < area.height; ++y) {
        for (int x = 0; x < area.width; ++x) {
            const size_t at = (size_t(2 * 26 + y) * size_t(snap.width) + size_t(2 * 20 + x)) * 3;
            for (int k = 0; k < 3; ++k) {
                area.rgb.push_back(at + 2 < snap.rgb.size() ? snap.rgb[at + size_t(k)] : 0);
            }
        }
    }
    return area;
}

// Pixels of the colour under the peak (panel pixel (98, 70): 6 rows above the 0 dB line at the
// band's column) in the graph area: the fill of the curve.
int CurvePixels(const GoldenPicture& snap, const GoldenPicture& area)
{
    const size_t at = (size_t(2 * 70) * size_t(snap.width) + size_t(2 * 98)) * 3;
    if (at + 2 >= snap.rgb.size()) {
        return 0;
    }
    int n = 0;
    for (size_t i = 0; i + 2 < area.rgb.size(); i += 3) {
        n += area.rgb[i] == snap.rgb[at] && area.rgb[i + 1] == snap.rgb[at + 1] && area.rgb[i + 2] == snap.rgb[at + 2];
    }
    return n;
}

// The colour of panel pixel (x, y) of a doubled snap.
uint32_t PanelPixel(const GoldenPicture& snap, int x, int y)
{
    const size_t at = (size_t(2 * y) * size_t(snap.width) + size_t(2 * x)) * 3;
    return at + 2 < snap.rgb.size()
               ? (uint32_t{snap.rgb[at]} << 16) | (uint32_t{snap.rgb[at + 1]} << 8) | snap.rgb[at + 2]
               : 0;
}

}  // namespace

TEST(PeqStations, ABandEditedOnOnePanelReachesTheOtherStationAndBothDrawTheSameCurve)
{
    Link link;
    if (const std::string why = EnterOwnNamespaceJoinedBy(link); !why.empty()) {
        GTEST_SKIP() << why;
    }
    Folder folder;
    // A waits until the two stations observe each other, then makes band 1 a peak of +6 dB at
    // index 150 with Q index 17, from the icons and the band panel, and stays up to send it.
    // Each value is first turned to the end of its range, so the steps land on known values
    // whatever the station started with.
    const std::string editA =
        "wait 20000 key page3 turn value -9 turn value 1 key up turn value -300 turn value 120 "
        "key left turn value -40 turn value 17 key left turn value -600 turn value 150 "
        "await 0x3002 150 100 await 0x3003 17 100 await 0x3004 24 100 await 0x3005 2 100 "
        "snap a wait 20000";
    // B shows its parametric page once its model holds all four values.
    const std::string showB =
        "await 0x3002 150 90000 await 0x3003 17 10000 await 0x3004 24 10000 "
        "await 0x3005 2 10000 key page3 snap b";
    ChildProcess a;
    ChildProcess b;
    ASSERT_TRUE(a.Spawn(Drive({}, folder.path, "1001", "DeskA", editA), true));
    ASSERT_TRUE(b.Spawn(Drive(link.Enter(), folder.path, "2002", "DeskB", showB), true));
    int codeA = 0;
    int codeB = 0;
    std::string output;
    RunBoth(a, b, 150000, &codeA, &codeB, &output);
    ASSERT_EQ(codeA, 0) << output;
    ASSERT_EQ(codeB, 0) << output;

    GoldenPicture snapA;
    GoldenPicture snapB;
    ASSERT_TRUE(Golden_ReadPng(folder.path + "/a.png", &snapA));
    ASSERT_TRUE(Golden_ReadPng(folder.path + "/b.png", &snapB));
    const GoldenPicture graphA = GraphArea(snapA);
    const GoldenPicture graphB = GraphArea(snapB);
    // Both snaps stay with the build's artifacts for a person to look at.
    std::filesystem::create_directories(Golden_ArtifactsDir());
    Golden_WritePng(Golden_ArtifactsDir() + "/PeqStations.a.png", snapA);
    Golden_WritePng(Golden_ArtifactsDir() + "/PeqStations.b.png", snapB);
    // Under the peak the fill, low in the plot its empty background.
    EXPECT_NE(PanelPixel(snapA, 98, 70), PanelPixel(snapA, 98, 140));
    EXPECT_GT(CurvePixels(snapA, graphA), 2000) << "the peak fills part of the graph";
    EXPECT_TRUE(graphA.rgb == graphB.rgb) << "both panels draw the same curve and markers";
}
