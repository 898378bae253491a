// The console group "vqm" over a known tree: the standard tree with the sample nodes, a serial
// and a UDP stand-in device, and the emulated DSP host interface.
#include "RORiv/Node/LocalNode.h"
#include "RORiv/Node/PathFind.h"
#include "RORiv/Sample/Client.h"
#include "RORiv/Sample/Server.h"
#include "RORiv/Sample/TestHandler.h"
#include "RORiv/TestNodes.h"
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "device/host/AppHost.h"
#include "device/console/VqmCli.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Builds a peer as discovery would report it. The returned info's address block points at
// addressBytes inside this function's own object, so whoever stores the result in another object
// has to point address.data at that object's bytes again. The address must fit addressBytes,
// because the copy takes its length from the argument alone.
VQM_NodeInfo MakePeer(uint32_t serial, const char* name, uint32_t productId, Bytes address)
{
    VQM_NodeInfo info;
    std::memset(info.addressBytes, 0, sizeof info.addressBytes);
    std::memcpy(info.addressBytes, address.data(), address.size());
    info.address = VQM_Block{static_cast<int>(address.size()), info.addressBytes};
    info.serial = serial;
    std::memset(info.name, 0, sizeof info.name);
    // Copies at most one byte less than the field holds, so the zero left by the memset ends even
    // a name that is cut short.
    std::strncpy(info.name, name, sizeof info.name - 1);
    info.productId = productId;
    return info;
}

// Puts the process-wide console, host and sample nodes back to a known state before each test,
// then hangs the fixture's two fake devices into the tree by pointer. SetUp stops short of the
// init event, so a test can look at the tree before it and then call Init and Ticks itself.
class Vqm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before the install further down: a second VqmCli_Install on the same console
        // reports duplicates, as InstallingTwiceReportsTheDuplicates shows.
        Cli_ResetForTest();
        VqmCli_SetHooks({});
        AppHost_Reset();
        Client_Reset();
        Server_Reset();
        TestHandler_Reset();
        FakeDevice_Reset(&serial, enVQM_slotSerial);
        serial.device.port = 1;
        serial.device.rate = 38400;
        FakeDevice_Reset(&socket, enVQM_slotSocket);
        socket.device.port = 17;
        // For the socket device this field takes the local serial number, not a line speed as for
        // the serial device.
        socket.device.rate = LOCAL_NODE_DEFAULT_SERIAL;
        socket.device.localInfo = &LocalNode_GetInfo;
        peer = MakePeer(12345678, "Curve_Desk2", 0x00110022, Bytes{0x64, 2, 0, 0, 0x0A, 0x62, 0x50, 0xC3});
        peer.address.data = peer.addressBytes;  // points into this copy, not the temporary
        // Holds a pointer to the member, not a copy, so a test may still change peer before Init
        // and have discovery report the new contents.
        socket.peers = {&peer};
        AppHost_TreeParts parts;
        parts.testHandler = &TestHandler_Node()->head;
        parts.serialDevice = &serial.device;
        parts.socketDevice = &socket.device;
        parts.client = &Client_Node()->head;
        parts.server1 = &Server_Server1()->head;
        parts.server2 = &Server_Server2()->head;
        AppHost_AssembleTree(parts);
        ASSERT_EQ(Cli_Init(), NO_ERROR);
        ASSERT_EQ(VqmCli_Install(), NO_ERROR);
    }
    void TearDown() override { Cli_ResetForTest(); }

    // Starts the tree by sending the init event in at the creator node.
    void Init() { Node_Call(Node_Creator(), enVQM_evtInit); }
    // Plays n rounds of the main loop on the calling thread: each polls the slots first and then
    // sends the idle event in at the creator.
    void Ticks(int n)
    {
        for (int i = 0; i < n; ++i) {
            AppHost_PollSlots();
            Node_Call(Node_Creator(), enVQM_evtIdle);
        }
    }
    // Runs one console line and returns just the text it produced, because the trace is emptied
    // first. The console gets a writable copy, cut to 199 characters, and its result code stays in
    // lastResult for the test to check.
    std::string Run(const char* line)
    {
        trace.Take();
        char buffer[200];
        std::strncpy(buffer, line, sizeof buffer - 1);
        buffer[sizeof buffer - 1] = '\0';
        lastResult = Console_Execute(buffer);
        return trace.Take();
    }

    FakeDevice serial;
    FakeDevice socket;
    VQM_NodeInfo peer;
    TraceCapture trace;
    uint32_t lastResult = 0;
};

TEST_F(Vqm, EpListsEveryEndpointWithItsFlagsTypeAndLastResult)
{
    Init();
    Ticks(3);
    // Server2 alone is marked busy, so the table shows "Busy Trace" for it and plain "Trace" for
    // Server1, which is of the same type.
    Node_SetFlags(&Server_Server2()->head, VQM_FLAG_BUSY);
    EXPECT_EQ(Run("vqm:ep"),
              "ENDPOINT         NAME   FLAGS              TYPE   LAST ERROR\n\r"
              "------------------------------------------------------------\n\r"
              "EP[ 0]            Root:            Idle Tx     2           0\n\r"
              "EP[ 1]     TestHandler:              Trace    25           0\n\r"
              "EP[ 2]      SlotSerial:               Idle    10           0\n\r"
              "EP[ 3]        SlotHI08:               Idle    10           0\n\r"
              "EP[ 4]      SlotSocket:               Idle    10           0\n\r"
              "EP[ 5]          Client:         Idle Trace    20           0\n\r"
              "EP[ 6]         Server1:              Trace    21           0\n\r"
              "EP[ 7]         Server2:         Busy Trace    21           0\n\r");
    EXPECT_EQ(lastResult, NO_ERROR);
}

TEST_F(Vqm, EpBeforeInitShowsNotReadyNodes)
{
    // Before the init event the Client has type 0 and last error -1; once initialised it is listed
    // with type 20 and error 0.
    const std::string out = Run("vqm:ep");
    EXPECT_NE(out.find("EP[ 5]          Client:               Busy     0          -1\n\r"), std::string::npos) << out;
}

TEST_F(Vqm, DevNamesEachDeviceByItsKind)
{
    Init();
    Ticks(3);
    VqmCliHooks details;
    // Supplies the receive counters that end up as "Rx in[7] out[3]" under the serial device. The
    // hooks are process-wide and stay set until the next SetUp clears them.
    details.serialDetails = [](const VQM_SlotDevice*, VqmCli_DeviceDetails* d) {
        d->rxIn = 7;
        d->rxOut = 3;
    };
    details.socketDetails = [](const VQM_SlotDevice*, VqmCli_DeviceDetails* d) { d->comError = 4; };
    VqmCli_SetHooks(details);
    Node_SetFlags(&socket.device.head, VQM_FLAG_TRACE);
    EXPECT_EQ(Run("vqm:dev"),
              "DEVICE      NAME  LOCALS     FLAGS           ERROR TYPE PKT SIZE\n\r"
              "----------------------------------------------------------------\n\r"
              "DEV[00]   Serial                        Idle    -1    4     2048\n\r"
              " Port           : 1\n\r"
              " Rate           : 38400\n\r"
              " Rx in[7] out[3]\n\r"
              "\n\r"
              "DEV[01]     HI08                        Idle    -1    1     2048\n\r"
              " Num. of units  : 4\n\r"
              "\n\r"
              "DEV[02]   Socket                  Idle Trace    -1    5     2048\n\r"
              " Service port   : 17\n\r"
              " Serial number  : 1234567\n\r"
              " Product name   : PC_Remote\n\r"
              " Com error      : 4\n\r"
              "\n\r");
}

TEST_F(Vqm, DevWithoutSerialAndUdpDevicesNamesTheDspDeviceHI08)
{
    // Assembles a second tree over the one from SetUp, with the client as its only optional part.
    // HI08 then moves from DEV[01] to DEV[00], which shows that its name follows the kind of
    // device and not its position.
    AppHost_TreeParts parts;
    parts.client = &Client_Node()->head;
    AppHost_AssembleTree(parts);
    Init();
    const std::string out = Run("vqm:dev");
    EXPECT_NE(out.find("DEV[00]     HI08         "), std::string::npos) << out;
    EXPECT_EQ(out.find("DEV[01]"), std::string::npos) << out;
}

TEST_F(Vqm, NodesListsThePeersPathFindKnows)
{
    EXPECT_EQ(Run("vqm:nodes"), "No remote nodes found\n");
    Init();
    Ticks(6);
    // The socket peer's address is read low byte first: bytes 1 to 4 (02 00 00 0A) give 0xa000002
    // and bytes 6 and 7 (50 C3) give 0xc350. The bytes 0x64 and 0x62 are not printed.
    EXPECT_EQ(Run("vqm:nodes"),
              "Slot - Node Name       -    Serial - Status - Product Id -  Address\n"
              "[ 3] -            DSP1 -         1 -      0 - 0x00000000 -  0x0\n"
              "[ 3] -            DSP2 -         2 -      0 - 0x00000000 -  0x1\n"
              "[ 3] -            DSP3 -         3 -      0 - 0x00000000 -  0x2\n"
              "[ 3] -            DSP4 -         4 -      0 - 0x00000000 -  0x3\n"
              "[ 4] -     Curve_Desk2 -  12345678 -      0 - 0x00110022 -  0xa000002 0xc350\n");
}

TEST_F(Vqm, NodeNamesFromDiscoveryAreListedWithTheirControlBytesEscaped)
{
    // A peer names itself with a clear-screen sequence and a line break.
    peer = MakePeer(7, "Bad\x1b[2J\nDesk", 0x00110022, Bytes{0x64, 2, 0, 0, 0x0A, 0x62, 0x50, 0xC3});
    // The assignment copied the temporary's pointer as well, so it is aimed at this object's bytes
    // before Init lets discovery read it.
    peer.address.data = peer.addressBytes;
    Init();
    Ticks(6);
    const std::string out = Run("vqm:nodes");
    // The escaped name is 18 characters long, wider than the 15-character column, and is printed
    // whole without padding.
    EXPECT_NE(out.find("[ 4] - Bad\\x1b[2J\\x0aDesk -         7 -"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
}

TEST_F(Vqm, TraceSwitchesTheFlagOfAnEndpointOrADevice)
{
    Init();
    EXPECT_EQ(Run("vqm:trace 9 on"), "CLI ERROR: The tool \"trace\" returned the error 0x80004005 - \n\r");
    EXPECT_EQ(lastResult, E_TOOL_FAIL);
    // One console line with its expected result and the trace flag of one node right after it.
    // Without "dev" the number picks an endpoint (0 to 7 here), with it a device (0 to 2). Rows
    // that must fail have no node to look at.
    struct Case {
        const char* line;
        uint32_t result;
        VQM_Node* node;
        bool traceOn;
    } cases[] = {
        {"vqm:trace 6 off", NO_ERROR, &Server_Server1()->head, false},
        {"vqm:trace 6 on", NO_ERROR, &Server_Server1()->head, true},
        {"vqm:trace 0 on", NO_ERROR, &Node_Root()->head, true},
        {"vqm:trace 2 on dev", NO_ERROR, &HI08Dev_Device()->device.head, false},  // position 2 is the UDP device
        {"vqm:trace 2 on dev", NO_ERROR, &socket.device.head, true},
        {"vqm:trace 1 on dev", NO_ERROR, &HI08Dev_Device()->device.head, true},
        {"vqm:trace 1 off dev", NO_ERROR, &HI08Dev_Device()->device.head, false},
        {"vqm:trace 25 on", E_TOOL_FAIL, nullptr, false},
        {"vqm:trace 20 on", E_TOOL_FAIL, nullptr, false},
        {"vqm:trace 3 on dev", E_TOOL_FAIL, nullptr, false},
        {"vqm:trace 10 on dev", E_TOOL_FAIL, nullptr, false},
    };
    // The rows run in order on the same tree, so each flag is checked before a later row changes
    // it again.
    for (const Case& c : cases) {
        Run(c.line);
        EXPECT_EQ(lastResult, c.result) << c.line;
        if (c.node != nullptr) {
            EXPECT_EQ(Node_HasFlags(c.node, VQM_FLAG_TRACE), c.traceOn) << c.line;
        }
    }
}

TEST_F(Vqm, RefreshAsksPathFindAndPrintsTheNodes)
{
    Init();
    Ticks(6);
    PathFind_Reset();  // forget the first round: the list is empty again
    // Only PathFind gets the init event again; the rest of the tree keeps running as it was.
    Node_Call(&PathFind_Node()->head, enVQM_evtInit);
    // Each sleep of the tool is a stretch of main-loop ticks.
    Task_SetSleepHookForTest([](uint32_t) {
        // Nothing else drives the main loop while the tool sleeps on this thread, so without these
        // rounds the answers to the refresh would not come in. Six rounds are also what the other
        // tests give discovery.
        for (int i = 0; i < 6; ++i) {
            AppHost_PollSlots();
            Node_Call(Node_Creator(), enVQM_evtIdle);
        }
    });
    const std::string out = Run("vqm:refresh");
    // The hook is process-wide, so it is removed before later tests can sleep through it.
    Task_SetSleepHookForTest(nullptr);
    EXPECT_NE(out.find("[ 3] -            DSP4 -         4 -      0 - 0x00000000 -  0x3\n"), std::string::npos) << out;
    EXPECT_EQ(lastResult, NO_ERROR);
}

TEST_F(Vqm, HelpAndUsage)
{
    // A "?" in place of the arguments prints a tool's usage, while the group name alone, below,
    // lists the tools' descriptions.
    EXPECT_EQ(Run("vqm:trace ?"),
              "use: trace <endpoint> <on|off> [dev]\n\r"
              "------------------------------------------------------------\n\r"
              "endpoint: endpoint number or device number\n\r"
              "dev: trace for device number is turned on/off\n\r"
              "Turn trace on/off for endpoints or devices \n\r");
    EXPECT_EQ(Run("vqm:ep ?"),
              "use: ep \n\r------------------------------------------------------------\n\r"
              "Display status for all endpoints on this node\n\r");
    const std::string help = Run("vqm");
    EXPECT_NE(help.find("Display status for all endpoints"), std::string::npos) << help;
    EXPECT_NE(help.find("Refresh list of remote nodes"), std::string::npos) << help;
}

TEST_F(Vqm, InstallingTwiceReportsTheDuplicates)
{
    trace.Take();
    // SetUp has already installed the tools once, so this call is the second.
    EXPECT_NE(VqmCli_Install(), NO_ERROR);
    EXPECT_NE(trace.Take().find("error installing VQM cli tools\n\r"), std::string::npos);
}

// The console reads the list while the main task merges refreshes into it.
TEST_F(Vqm, NodesReadsACopyWhileTheMainTaskMerges)
{
    // The first discovery round ends before the thread starts, so the peers are already known when
    // the first listing is read.
    Init();
    Ticks(6);
    std::atomic<bool> stop{false};
    // From here until the join only this thread runs the ticks, and the test's own thread only
    // runs console lines.
    std::thread mainTask([&] {
        while (!stop.load()) {
            PathFind_RequestRefresh();
            Ticks(3);
        }
    });
    int lists = 0;
    for (int i = 0; i < 300; ++i) {
        const std::string out = Run("vqm:nodes");
        // Counts a run only if its output begins with the table's heading; the test asks for at
        // least one such run, not for all 300.
        if (out.find("Slot - Node Name") == 0) {
            ++lists;
        }
    }
    // Must come before the join, since the thread's loop ends only once it sees the flag.
    stop.store(true);
    mainTask.join();
    EXPECT_GT(lists, 0);
}

}  // namespace
