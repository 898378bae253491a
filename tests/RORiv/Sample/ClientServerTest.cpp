// The sample client and servers through the whole tree: each acknowledgement kind locally and
// through the DSP slot, the console tools' destinations, refusals, and the time-out.
#include "RORiv/Sample/SampleTree.h"
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

namespace {

class SampleNodes : public ::testing::Test {
protected:
    void SetUp() override { tree.Build(); }
    SampleTree tree;
    TraceCapture trace;
};

TEST_F(SampleNodes, AckToItselfIsAnsweredWithAckZero)
{
    trace.Take();
    EXPECT_EQ(Client_SendMessage(0, reinterpret_cast<uintptr_t>("hello")), NO_ERROR);
    EXPECT_EQ(trace.Take(), "Client::MsgTx [Ep5] ->Local [Ep5]\nClient::MsgRsp[Ep5] (Ack=0)\n");
    EXPECT_EQ(Client_PendingKind(), 0);
    EXPECT_TRUE(Node_HasFlags(&Client_Node()->head, VQM_FLAG_IDLE));
}

// The four kinds to Server1, each destination of the test tool that this tree can reach: the
// server's line, then the client's line for each answer; the no-ack kind gets no answer.
TEST_F(SampleNodes, TestRunsEveryKindLocallyAndThroughTheDsp)
{
    struct Case {
        uintptr_t test;
        const char* tx;
        int server;
        int responseEp;  // the endpoint the client's answer line names
    } cases[] = {
        {0, "Client::MsgTx [Ep5] ->Local [Ep6]\n", 6, 6},
        {1, "Client::MsgTx [Ep5] ->Remote\n", 6, 5},
        {5, "", 6, 5},
        {6, "", 7, 5},
    };
    for (const Case& c : cases) {
        trace.Take();
        ASSERT_EQ(Client_RunTest(c.test, 2), NO_ERROR) << c.test;
        const std::string out = trace.Take();
        for (int loop = 0; loop < 2; ++loop) {
            const std::string n = std::to_string(loop);
            const std::string server = "Server::MsgRx [Ep" + std::to_string(c.server) + "] (";
            EXPECT_NE(out.find(server + ".......enVQM_oprCmdTestAck(" + n + ")) ->AckOk\n"), std::string::npos) << out;
            EXPECT_NE(out.find(server + "enVQM_oprCmdTestAckPayload(" + n + ")) ->AckPayload\n"), std::string::npos)
                << out;
            EXPECT_NE(out.find(server + ".....enVQM_oprCmdTestNoAck(" + n + ")) ->NoAck\n"), std::string::npos) << out;
            EXPECT_NE(out.find(server + "....enVQM_oprCmdTestErrAck(" + n + ")) ->ErrAck\n"), std::string::npos) << out;
        }
        const std::string client = "Client::MsgRsp[Ep" + std::to_string(c.responseEp) + "] (";
        auto count = [&](const std::string& what) {
            size_t k = 0;
            for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) {
                ++k;
            }
            return k;
        };
        EXPECT_EQ(count(client + "Ack=0)\n"), 2u) << c.test << out;
        EXPECT_EQ(count(client + "AckPayload)\n"), 2u) << c.test << out;
        EXPECT_EQ(count(client + "Ack=-8)\n"), 2u) << c.test << out;
        EXPECT_EQ(count("Client::MsgRsp"), 6u) << c.test << out;
        if (c.tx[0] != '\0') {
            EXPECT_EQ(count(c.tx), 8u) << c.test << out;
        }
        EXPECT_EQ(Client_PendingKind(), 0);
    }
}

TEST_F(SampleNodes, LocalTestPrintsTheServerAndClientLinesInOrder)
{
    trace.Take();
    ASSERT_EQ(Client_RunTest(0, 1), NO_ERROR);
    EXPECT_EQ(trace.Take(),
              "Client::MsgTx [Ep5] ->Local [Ep6]\n"
              "Server::MsgRx [Ep6] (.......enVQM_oprCmdTestAck(0)) ->AckOk\n"
              "Client::MsgRsp[Ep6] (Ack=0)\n"
              "Client::MsgTx [Ep5] ->Local [Ep6]\n"
              "Server::MsgRx [Ep6] (enVQM_oprCmdTestAckPayload(0)) ->AckPayload\n"
              "Client::MsgRsp[Ep6] (AckPayload)\n"
              "Client::MsgTx [Ep5] ->Local [Ep6]\n"
              "Server::MsgRx [Ep6] (.....enVQM_oprCmdTestNoAck(0)) ->NoAck\n"
              "Client::MsgTx [Ep5] ->Local [Ep6]\n"
              "Server::MsgRx [Ep6] (....enVQM_oprCmdTestErrAck(0)) ->ErrAck\n"
              "Client::MsgRsp[Ep6] (Ack=-8)\n");
}

TEST_F(SampleNodes, NoAckReturnsAtOnceWithoutAnAnswerLine)
{
    ASSERT_EQ(Client_SetServer(6, 0, 0, 0), NO_ERROR);
    trace.Take();
    const uint64_t before = SampleTree::SleptMs();
    EXPECT_EQ(Client_SendMessage(2, reinterpret_cast<uintptr_t>("hi")), NO_ERROR);
    // One sleep to queue, one tick to mark it, one to send: nowhere near the time-out.
    EXPECT_LE(SampleTree::SleptMs() - before, 50u);
    const std::string out = trace.Take();
    EXPECT_EQ(out, "Client::MsgTx [Ep5] ->Local [Ep6]\nServer::MsgRx [Ep6] (hi) ->NoAck\n");
    EXPECT_EQ(Client_PendingKind(), 0);
}

TEST_F(SampleNodes, UnknownKindIsAnsweredWithMinusEleven)
{
    ASSERT_EQ(Client_SetServer(7, 0, 0, 0), NO_ERROR);
    trace.Take();
    EXPECT_EQ(Client_SendMessage(4, reinterpret_cast<uintptr_t>("x")), NO_ERROR);
    const std::string out = trace.Take();
    EXPECT_NE(out.find("Server::MsgRx [Ep7] (x) ->"), std::string::npos) << out;
    EXPECT_NE(out.find("Not implemeted cmd [132]\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Client::MsgRsp[Ep7] (Ack=-11)\n"), std::string::npos) << out;
    // A kind that would not fit the kind byte is refused before anything is queued.
    EXPECT_EQ(Client_SendMessage(0x80, reinterpret_cast<uintptr_t>("x")), E_TOOL_FAIL);
}

TEST_F(SampleNodes, SerialTestTimesOutWithItsMessageAndTheClientRecovers)
{
    trace.Take();
    // The serial slot has no device: the message is refused as busy and never answered.
    EXPECT_EQ(Client_RunTest(2, 1), E_TOOL_FAIL);
    const std::string out = trace.Take();
    EXPECT_NE(out.find("Client::MsgTx [Ep5] ->Remote\n"), std::string::npos) << out;
    EXPECT_NE(out.find("ReceiverBusy"), std::string::npos) << out;
    EXPECT_NE(out.find("Client timeout - wait for response\r\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("Client::MsgRsp"), std::string::npos) << out;
    EXPECT_GE(SampleTree::SleptMs(), 4990u);
    EXPECT_EQ(Client_PendingKind(), 0);
    EXPECT_TRUE(Node_HasFlags(&Client_Node()->head, VQM_FLAG_IDLE));
    // The next message goes out and is answered.
    ASSERT_EQ(Client_RunTest(0, 1), NO_ERROR);
    EXPECT_NE(trace.Take().find("Client::MsgRsp[Ep6] (Ack=-8)\n"), std::string::npos);
}

TEST_F(SampleNodes, TimedOutMessageThatWasNeverSentStaysUnsent)
{
    // No main task runs: every sleep passes without a tick.
    SampleTree::Current() = nullptr;
    ASSERT_EQ(Client_SetServer(6, 0, 0, 0), NO_ERROR);
    trace.Take();
    EXPECT_EQ(Client_SendMessage(0, reinterpret_cast<uintptr_t>("late")), E_TOOL_FAIL);
    EXPECT_EQ(trace.Take(), "Client timeout - wait for response\r\n");
    EXPECT_EQ(Client_PendingKind(), 0);
    // When the main task comes back, the message taken back is not sent after all.
    tree.Ticks(5);
    EXPECT_EQ(trace.Take(), "");
    EXPECT_FALSE(Node_HasFlags(&Client_Node()->head, VQM_FLAG_TX));
}

TEST_F(SampleNodes, ToolsAreRefusedWhileAMessageIsPending)
{
    Client_Node()->state.store(ClientState::Waiting);
    EXPECT_EQ(Client_PendingKind(), CLIENT_PENDING);
    EXPECT_EQ(Client_SendMessage(0, reinterpret_cast<uintptr_t>("x")), E_TOOL_FAIL);
    EXPECT_EQ(Client_SetServer(6, 0, 0, 0), E_TOOL_FAIL);
    EXPECT_EQ(Client_RunTest(0, 1), E_TOOL_FAIL);
    EXPECT_EQ(Client_Node()->rawEndpoint, CLIENT_ENDPOINT);  // unchanged
}

// srv: a lone endpoint is raw; with slot addresses the destination is serialised, and a
// four-byte address is not mistaken for a raw endpoint.
TEST_F(SampleNodes, ServerDestinations)
{
    struct Case {
        uintptr_t ep1, a2, a3, ep4;
        uint32_t result;
        bool raw;
        int32_t rawEndpoint;
        Bytes bytes;
    } cases[] = {
        {0, 0, 0, 0, E_TOOL_FAIL, true, CLIENT_ENDPOINT, {}},
        {6, 0, 0, 0, NO_ERROR, true, 6, {}},
        {10002, 0, 0, 0, NO_ERROR, true, 10002, {}},
        {3, 2, 0, 0, NO_ERROR, false, 0, {0x61, 3, 0x61, 2}},
        {3, 2, 0, 6, NO_ERROR, false, 0, {0x61, 3, 0x61, 2, 0x61, 6}},
        {2, 1, 3, 6, NO_ERROR, false, 0, {0x61, 2, 0x61, 1, 0x61, 3, 0x61, 6}},
        {4, 0x7F000001, 50000, 6, NO_ERROR, false, 0, {0x61, 4, 0x64, 1, 0, 0, 0x7F, 0x62, 0x50, 0xC3, 0x61, 6}},
    };
    for (const Case& c : cases) {
        Client_Reset();
        EXPECT_EQ(Client_SetServer(c.ep1, c.a2, c.a3, c.ep4), c.result) << c.ep1;
        const VQM_ClientNode* n = Client_Node();
        EXPECT_EQ(n->rawDestination, c.raw) << c.ep1;
        if (c.raw) {
            EXPECT_EQ(n->rawEndpoint, c.rawEndpoint);
        } else {
            EXPECT_EQ(Bytes(n->destinationBytes, n->destinationBytes + n->destinationLength), c.bytes) << c.ep1;
        }
    }
}

TEST_F(SampleNodes, SrvThroughDspThreeReachesServer1)
{
    ASSERT_EQ(Client_SetServer(3, 3, 0, 6), NO_ERROR);
    trace.Take();
    EXPECT_EQ(Client_SendMessage(1, reinterpret_cast<uintptr_t>("far")), NO_ERROR);
    const std::string out = trace.Take();
    EXPECT_NE(out.find("Server::MsgRx [Ep6] (far) ->AckPayload\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Client::MsgRsp[Ep5] (AckPayload)\n"), std::string::npos) << out;
}

TEST_F(SampleNodes, SockAndDsp1Destinations)
{
    // No UDP node known: sock falls back to the test station's address from the settings.
    Client_SetSockFallback(0x0A000002, 4000);
    // dsp1 needs the node with serial 2300001: the test ends at once.
    trace.Take();
    EXPECT_EQ(Client_RunTest(7, 1), E_TOOL_FAIL);
    EXPECT_EQ(trace.Take(), "");
    // sock: only the destination is checked here; nothing can carry it in this tree.
    SampleTree::Current() = nullptr;
    EXPECT_EQ(Client_RunTest(3, 1), E_TOOL_FAIL);  // times out
    const VQM_ClientNode* n = Client_Node();
    EXPECT_FALSE(n->rawDestination);
    EXPECT_EQ(Bytes(n->destinationBytes, n->destinationBytes + n->destinationLength),
              (Bytes{0x61, 4, 0x64, 2, 0, 0, 0x0A, 0x62, 0xA0, 0x0F, 0x61, 6}));
}

TEST_F(SampleNodes, FindRemoteNodeUsesTheDiscoveredList)
{
    // The DSP slot reported its four DSPs during the first ticks.
    uint8_t bytes[VQM_NODE_ADDRESS_CAPACITY];
    VQM_Block address{VQM_NODE_ADDRESS_CAPACITY, bytes};
    ASSERT_EQ(Client_FindRemoteNode(3, 3, &address), NO_ERROR);
    EXPECT_EQ(Bytes(bytes, bytes + address.length), (Bytes{0x61, 2}));
    VQM_Block other{VQM_NODE_ADDRESS_CAPACITY, bytes};
    EXPECT_EQ(Client_FindRemoteNode(3, 4, &other), E_TOOL_FAIL);
    VQM_Block tooSmall{1, bytes};
    EXPECT_EQ(Client_FindRemoteNode(3, 3, &tooSmall), E_TOOL_FAIL);
}

TEST_F(SampleNodes, ServerTracesAnUnterminatedTextOnlyUpToThePayloadsEnd)
{
    // From the probe: a text without its zero byte, in a payload sized exactly.
    tree.ProbeSend(6, {}, Bytes{0x80, 'a', 'b', 'c'});
    trace.Take();
    tree.Tick();
    EXPECT_EQ(trace.Take(), "Server::MsgRx [Ep6] (abc) ->AckOk\n");
    ASSERT_EQ(tree.probe.responses.size(), 1u);
    EXPECT_EQ(tree.probe.responses[0], (Bytes{'E', 0x61, 0}));
    // An empty payload is a bad message, not a read of byte 0.
    tree.ProbeSend(6, {}, Bytes{});
    tree.Tick();
    ASSERT_EQ(tree.probe.responses.size(), 2u);
    EXPECT_EQ(tree.probe.responses[1], (Bytes{'E', 0x81, 0xFB}));
}

TEST_F(SampleNodes, PeerTextsReachTheConsoleWithTheirControlBytesEscaped)
{
    // Clear the screen, retitle the window and ring the bell, as a hostile peer would ask.
    tree.ProbeSend(6, {}, Bytes{0x80, 0x1B, '[', '2', 'J', 0x1B, ']', '0', ';', 'x', 0x07, '\r', 0x9B, 'k', 0});
    trace.Take();
    tree.Tick();
    EXPECT_EQ(trace.Take(), "Server::MsgRx [Ep6] (\\x1b[2J\\x1b]0;x\\x07\\x0d\\x9bk) ->AckOk\n");

    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    Bytes answer{0x81, 'o', 0x1B, 'c', 'k'};
    m->payload = VQM_Block{5, answer.data()};
    m->destEndpoint = 5;
    VQM_Client(&Client_Node()->head, enVQM_evtMsgRxResponse, Message_Arg(m), 0);
    EXPECT_EQ(trace.Take(), "Client::MsgRsp[Ep5] (o\\x1bck)\n");
}

TEST_F(SampleNodes, ClientPrintsAPayloadAnswerOnlyUpToItsEnd)
{
    // An answer 0x81 without a zero byte, as a peer might send it back.
    VQM_Message* m = Node_Messenger();
    Message_Reset(m);
    Bytes answer{0x81, 'o', 'k'};
    m->payload = VQM_Block{3, answer.data()};
    m->destEndpoint = 5;
    trace.Take();
    EXPECT_EQ(VQM_Client(&Client_Node()->head, enVQM_evtMsgRxResponse, Message_Arg(m), 0), 0);
    EXPECT_EQ(trace.Take(), "Client::MsgRsp[Ep5] (ok)\n");
    // An 'E' answer whose code cannot be read is not shown as success.
    Bytes broken{'E', 0x64, 1};
    m->payload = VQM_Block{3, broken.data()};
    VQM_Client(&Client_Node()->head, enVQM_evtMsgRxResponse, Message_Arg(m), 0);
    const std::string out = trace.Take();
    EXPECT_NE(out.find("BlockErr"), std::string::npos) << out;  // the serialiser's own line
    EXPECT_NE(out.find("Client::MsgRsp[Ep5] (Ack=-5)\n"), std::string::npos) << out;
}

TEST_F(SampleNodes, UnsupportedOperationsAnswerMinusEleven)
{
    trace.Take();
    EXPECT_EQ(Node_Call(&Client_Node()->head, 99), enVQM_ccUnsupported);
    EXPECT_NE(trace.Take().find("VQM_Client::UnsupportedOperation [99]\n"), std::string::npos);
    EXPECT_EQ(Node_Call(&Server_Server1()->head, 99), enVQM_ccUnsupported);
    EXPECT_NE(trace.Take().find("VQM_Server::UnsupportedOperation [99]\n"), std::string::npos);
    EXPECT_EQ(Node_Call(&TestHandler_Node()->head, 99), enVQM_ccUnsupported);
    EXPECT_EQ(Node_Call(&Server_Server2()->head, enVQM_evtModelChanged), 0);
    EXPECT_EQ(trace.Take().find("Server::Model changed\n") != std::string::npos, true);
}

TEST_F(SampleNodes, InitSetsTypesAndFlags)
{
    EXPECT_EQ(Client_Node()->head.type.load(), enVQM_typeClient);
    EXPECT_EQ(Server_Server1()->head.type.load(), enVQM_typeServer);
    EXPECT_EQ(TestHandler_Node()->head.type.load(), enVQM_typeTestHandler);
    EXPECT_EQ(Server_Server2()->head.flags.load(), VQM_FLAG_TRACE);
    EXPECT_EQ(TestHandler_Node()->head.flags.load(), VQM_FLAG_TRACE);
    EXPECT_EQ(Client_Node()->head.flags.load(), VQM_FLAG_IDLE | VQM_FLAG_TRACE);
    EXPECT_TRUE(Client_Node()->rawDestination);
    EXPECT_EQ(Client_Node()->rawEndpoint, CLIENT_ENDPOINT);
}

// The group "client" on the console: usage texts, the help lines, and a tool line run end
// to end through the interpreter.
TEST_F(SampleNodes, ClientGroupOnTheConsole)
{
    Cli_ResetForTest();
    ASSERT_EQ(Cli_Init(), NO_ERROR);
    ASSERT_EQ(Client_InstallCli(), NO_ERROR);
    auto run = [&](const char* line, uint32_t* result = nullptr) {
        trace.Take();
        char buffer[200];
        std::snprintf(buffer, sizeof buffer, "%s", line);
        const uint32_t r = Console_Execute(buffer);
        if (result != nullptr) {
            *result = r;
        }
        return trace.Take();
    };
    EXPECT_EQ(run("client:srv ?"), "use: srv <ep1> [slotaddr2] [slotaddr3] [ep4]\n\r" CLI_DASHES
                                   "\n\rSetting the endpoint address for the server optional 1-4 addresses\n\r");
    EXPECT_EQ(run("client:msg ?"), "use: msg <acktype> <text> \n\r" CLI_DASHES
                                   "\n\racktype: ack, pack, nack, eack \n\r"
                                   "Sending a text string message to the server with different acknowledge\n\r");
    EXPECT_EQ(run("client.test ?"), "use: test <tests> <loop>\n\r" CLI_DASHES
                                    "\n\rtests: local, hi08, ser, sock, sehi, rm1, rm2, dsp1 \n\r"
                                    "Running different client to server auto tests loop times\n\r");
    const std::string help = run("client");
    EXPECT_NE(help.find("Setting server destination address"), std::string::npos) << help;
    EXPECT_NE(help.find("Sending a test messages to the server"), std::string::npos) << help;
    EXPECT_NE(help.find("Running different client to server auto tests"), std::string::npos) << help;
    uint32_t result = 1;
    EXPECT_EQ(run("client:msg ack \"hello there\"", &result),
              "Client::MsgTx [Ep5] ->Local [Ep5]\nClient::MsgRsp[Ep5] (Ack=0)\n");
    EXPECT_EQ(result, NO_ERROR);
    EXPECT_EQ(run("client:srv 7", &result), "");
    EXPECT_NE(run("client:msg pack yes").find("Client::MsgRsp[Ep7] (AckPayload)\n"), std::string::npos);
    EXPECT_EQ(run("client:srv 0", &result), "CLI ERROR: The tool \"srv\" returned the error 0x80004005 - \n\r");
    EXPECT_EQ(result, E_TOOL_FAIL);
    EXPECT_EQ(run("client:test bogus 1", &result), "argument #1 needs to be a constant.\n\r");
    EXPECT_EQ(result, E_BAD_INPUT_PARAMETERS);
    // Installing the group a second time fails on the duplicates and says so.
    EXPECT_NE(Client_InstallCli(), NO_ERROR);
    EXPECT_NE(trace.Take().find("error installing client cli tools\n\r"), std::string::npos);
    Cli_ResetForTest();
}

// The console task and the main task on two threads: every message is handed over once,
// sent once and answered once.
TEST(SampleNodesThreads, ConsoleAndMainTaskHandOverEveryMessage)
{
    SampleTree tree;
    tree.Build();
    TraceCapture trace;
    Task_SetSleepHookForTest(nullptr);  // real sleeps; the main loop below does the ticks
    SampleTree::Current() = nullptr;
    std::atomic<bool> stop{false};
    std::thread mainTask([&] {
        while (!stop.load()) {
            tree.Tick();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    ASSERT_EQ(Client_SetServer(6, 0, 0, 0), NO_ERROR);
    int answered = 0;
    for (int i = 0; i < 100; ++i) {
        if (Client_SendMessage(static_cast<uintptr_t>(i % 4), reinterpret_cast<uintptr_t>("t")) == NO_ERROR) {
            ++answered;
        }
    }
    stop.store(true);
    mainTask.join();
    EXPECT_EQ(answered, 100);
    EXPECT_EQ(Client_PendingKind(), 0);
}

}  // namespace
