// The whole station started in this process by the start function the programs use: started,
// stopped and started again it answers discovery and its console both times; its search reply
// carries the advertised service text and follows a new input map; its serial identity answer
// carries the stamped ProductId; and every hook the device layer calls outward is installed or
// has a stated default. Runs inside a network namespace (scripts/netns).
#include "device/host/AppHost.h"

#include "RORiv/Slot/Cobs.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/SocketDev.h"
#include "VQCli/cli.h"
#include "VQKernel/VQTasking.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "platform/ConsoleInput.h"
#include "platform/SerialPort.h"
#include "support/AppHostRun.h"
#include "support/Eventually.h"
#include "support/PtyPeer.h"
#include "support/SearchFrames.h"
#include "support/SerialFrames.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kSerial = 0x11201F;
constexpr const char* kName = "Curve_Desk2";
constexpr int kMissingCom = 9;
constexpr const char* kFactoryText = ">0_1_2_3_4_5_6_7_32_3_6_3_6_3_6_3_6_";

class AppHostRestart : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::filesystem::temp_directory_path() / ("apphost-restart-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root);
        ASSERT_EQ(Preset_InitFolders(root.string()), 0u);
        ASSERT_EQ(FsPort_SetRoot(root.string()), 0);
        Cli_ResetForTest();
        AppHost_Reset();
        SerlWin_Reset();
        SocketDev_Reset();
        port = FreeUdpPort();
        SocketDev_SetServicePort(port);
        plat::SerialPort_ConfigurePath(kMissingCom, "/nonexistent/sonvale-tty");
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        consoleRead = fds[0];
        consoleWrite = fds[1];
        plat::ConsoleInput_SetFdForTest(consoleRead);
        ASSERT_EQ(searcher.Open(), 0);
        ASSERT_EQ(searcher.Bind(plat::UDP_ANY_ADDRESS, 0), 0);
    }
    void TearDown() override
    {
        AppHost_Stop();
        Task_StopAll();
        plat::ConsoleInput_SetFdForTest(-1);
        ::close(consoleWrite);
        ::close(consoleRead);
        SerlWin_Reset();
        SocketDev_Reset();
        plat::SerialPort_ResetPaths();
        AppHost_Reset();
        FsPort_ResetForTest();
        std::filesystem::remove_all(root);
    }

    void Start(uint8_t com = kMissingCom)
    {
        ASSERT_EQ(AppHost_Start(com, kSerial, kName), NO_ERROR);
        ASSERT_TRUE(Eventually([] { return AppHost_TickCount() > 2; }));
    }

    // The service text of the station's answer to a search, or "(no answer)"; its ProductId
    // into *productId when given.
    std::string SearchReplyText(uint32_t* productId = nullptr)
    {
        const std::vector<uint8_t> request = Request(4242);
        searcher.SendTo(request, {plat::UDP_LOOPBACK_ADDRESS, port});
        std::vector<uint8_t> reply;
        if (!ReceiveWithin(searcher, &reply, nullptr, 3000)) {
            return "(no answer)";
        }
        SocketSearchResult result;
        if (SocketSearch_ParseReply(reply, reply.size(), 0, &result) != SocketReplyCheck::Ok) {
            return "(bad answer)";
        }
        EXPECT_EQ(result.serial, kSerial);
        if (productId != nullptr) {
            *productId = result.productId;
        }
        return result.serviceText;
    }

    // Types a line at the console and waits until the output holds the text.
    bool Console(const std::string& line, const std::string& text)
    {
        const std::string typed = line + "\n";
        if (::write(consoleWrite, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
            return false;
        }
        return Eventually([&] {
            output += trace.Take();
            return output.find(text) != std::string::npos;
        });
    }

    std::filesystem::path root;
    uint16_t port = 0;
    int consoleRead = -1;
    int consoleWrite = -1;
    plat::UdpSocket searcher;
    TraceCapture trace;
    std::string output;
};

}  // namespace

TEST_F(AppHostRestart, StartStopAndStartAgainAnswersDiscoveryAndTheConsoleBothTimes)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Start();
        EXPECT_EQ(Task_Count(), 5);  // console, meter, main, and the UDP device's two
        EXPECT_EQ(SearchReplyText(), kFactoryText);
        EXPECT_TRUE(Console("sys:ismask 0x4000", "mask: 0x00004000 enabled:")) << output;
        // The groups the start installs are there again, each once.
        EXPECT_TRUE(Console("net:cluster", "Curve_Desk2")) << output;
        EXPECT_EQ(output.find("error installing"), std::string::npos) << output;
        EXPECT_EQ(AppHost_Stop(), 0);
        EXPECT_FALSE(AppHost_MainLoopRunning());
        output.clear();
    }
}

TEST_F(AppHostRestart, SearchReplyFollowsTheInputMapAndTheClusterLetter)
{
    Start();
    uint32_t productId = 0;
    EXPECT_EQ(SearchReplyText(&productId), kFactoryText);
    EXPECT_EQ(productId, 0x01030041u);
    // Input 1 of this station (entry 0) to channel 5.
    ASSERT_TRUE(Console("net:map 0 1 5\nsys:ismask 0x4000", "mask: 0x00004000 enabled:")) << output;
    EXPECT_EQ(SearchReplyText(), ">4_1_2_3_4_5_6_7_32_3_6_3_6_3_6_3_6_");
    // Another cluster letter: the ProductId follows it; this station's own map stays.
    output.clear();
    ASSERT_TRUE(Console("net:setCluster C\nsys:ismask 0x4000", "mask: 0x00004000 enabled:")) << output;
    EXPECT_EQ(SearchReplyText(&productId), ">4_1_2_3_4_5_6_7_32_3_6_3_6_3_6_3_6_");
    EXPECT_EQ(productId, 0x01030043u);
}

TEST_F(AppHostRestart, SerialIdentityAnswerCarriesTheProductIdOfTheSettingsLoad)
{
    PtyPeer com;
    ASSERT_TRUE(com.Open(10));
    Start(10);
    ASSERT_TRUE(Eventually([] { return SerlWin_PortState().openResult == 0; }));
    com.Read();  // whatever the station said on its own
    com.Write(Wire({'n'}));
    std::vector<uint8_t> payload(64);
    const int n = SerialIdentity_EncodeInfo(payload, kSerial, kName, 0x01030041);
    ASSERT_GT(n, 0);
    payload.resize(static_cast<size_t>(n));
    const std::vector<uint8_t> expected = Wire(payload);
    // The answer comes when the main task gets to the request: read until it is there.
    std::vector<uint8_t> line;
    EXPECT_TRUE(Eventually(
        [&] {
            const std::vector<uint8_t> more = com.Read();
            line.insert(line.end(), more.begin(), more.end());
            return std::search(line.begin(), line.end(), expected.begin(), expected.end()) != line.end();
        },
        20000));
}

TEST_F(AppHostRestart, EveryOutwardHookIsInstalledOrHasAStatedDefault)
{
    Start();
    AppHost_HookState states[APPHOST_HOOK_COUNT];
    AppHost_HookStates(states);
    for (const AppHost_HookState& s : states) {
        EXPECT_TRUE(s.installed || s.whenEmpty != nullptr) << s.name << " is empty and has no default";
    }
}
