/*
 * Carries one console message at a time to a chosen destination and waits for its answer. The
 * console side writes destination and payload and queues the message; the idle event then raises
 * the send flag, the send event passes the message to Messenger_Send, and the response event
 * brings the state back to Idle, which Client_WaitResponse polls for. Both tasks share one static
 * record, and its state alone decides who may touch the buffers.
 */
#include "RORiv/Sample/Client.h"

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Node/PathFind.h"
#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

VQM_ClientNode client;
std::atomic<uint32_t> sockFallbackIp{CLIENT_SOCK_FALLBACK_IP};
std::atomic<uint16_t> sockFallbackPort{CLIENT_SOCK_FALLBACK_PORT};

// With the sleep before the loop this makes 500 sleeps of 10 ms, about 5 s, before
// Client_WaitResponse tries to take the message back.
constexpr int kWaitTries = 499;
constexpr uint32_t kWaitStepMs = 10;

bool TraceOn() { return (client.head.flags.load() & VQM_FLAG_TRACE) != 0; }

// Takes the record for writing; only from Idle.
bool Claim()
{
    // If two callers find the record idle, the exchange lets only one have it. The winner must end
    // with Release, or later edits and sends are refused.
    ClientState idle = ClientState::Idle;
    return client.state.compare_exchange_strong(idle, ClientState::Editing);
}

void Release(ClientState next) { client.state.store(next); }

void SetRaw(int32_t endpoint)
{
    client.rawDestination = true;
    client.rawEndpoint = endpoint;
    client.destinationLength = 0;
    client.destination = client.destinationBytes;
}

// Serialises the fields into the destination; false when they do not fit (nothing changes).
struct AddressField {
    bool isSigned;
    uint32_t value;
};
// Middle bytes are copied unchanged right after field number middleAfter, counted from 0: fields 4
// and 6 with middleAfter 0 give [4][middle][6]. The default -1 matches no field. The caller must
// hold the claim.
bool SetAddress(const AddressField* fields, int count, const uint8_t* middle = nullptr, int middleLength = 0,
                int middleAfter = -1)
{
    uint8_t bytes[CLIENT_DESTINATION_SIZE];
    SrlzCursor cursor{CLIENT_DESTINATION_SIZE, bytes};
    for (int i = 0; i < count; ++i) {
        const int r = fields[i].isSigned ? Srlz_PutInt(&cursor, static_cast<int32_t>(fields[i].value))
                                         : Srlz_PutUInt(&cursor, fields[i].value);
        if (r < 0) {
            return false;
        }
        if (i == middleAfter && middleLength > 0) {
            // This copy goes around the Srlz functions, so the room check and the cursor moves are
            // done by hand; otherwise the next field would overwrite the middle bytes.
            if (middleLength > cursor.left) {
                return false;
            }
            std::memcpy(cursor.pos, middle, static_cast<size_t>(middleLength));
            cursor.pos += middleLength;
            cursor.left -= middleLength;
        }
    }
    client.rawDestination = false;
    client.destinationLength = static_cast<int>(cursor.pos - bytes);
    std::memcpy(client.destinationBytes, bytes, static_cast<size_t>(client.destinationLength));
    client.destination = client.destinationBytes;
    return true;
}

// Prints the text of a payload from byte 1, never past its length or its zero byte.
int TextLength(const VQM_Block& payload)
{
    // One byte is the kind alone, so the text is empty. The payload 81 'a' 'b' 'c' 0 gives 3, and
    // so does the same payload without its closing zero.
    if (payload.data == nullptr || payload.length <= 1) {
        return 0;
    }
    const auto* end =
        static_cast<const uint8_t*>(std::memchr(payload.data + 1, 0, static_cast<size_t>(payload.length - 1)));
    return end != nullptr ? static_cast<int>(end - (payload.data + 1)) : payload.length - 1;
}

int OnMsgTx(VQM_Message* m)
{
    ClientState queued = ClientState::Queued;
    if (!client.state.compare_exchange_strong(queued, ClientState::Sending)) {
        // Taken back by a time-out before this pass: nothing to send.
        Node_ClearFlags(&client.head, VQM_FLAG_TX);
        return 0;
    }
    // The message points into the client record instead of holding a copy. The bytes stay
    // unchanged during the send because the console cannot claim the record before the state is
    // Idle again.
    m->payload = VQM_Block{client.payloadLength, client.payloadBytes};
    if (client.rawDestination) {
        m->destEndpoint = client.rawEndpoint;
        if (TraceOn() && client.rawEndpoint < VQM_REMOTE_ENDPOINT_BASE) {
            Trace_Printf("Client::MsgTx [Ep%i] ->Local [Ep%i]\n", m->sourceEndpoint, client.rawEndpoint);
        }
    } else {
        m->destEndpoint = -1;
        m->to = VQM_Block{client.destinationLength, client.destinationBytes};
        if (TraceOn()) {
            Trace_Printf("Client::MsgTx [Ep%i] ->Remote\n", m->sourceEndpoint);
        }
    }
    const uint8_t kind = client.payloadLength > 0 ? client.payloadBytes[0] : 0;
    // Messenger_Send can bring the answer through OnResponse before it returns. Clearing the mark
    // after the send would lose that answer and leave the console waiting for the time-out.
    client.answeredDuringSend = false;
    const int result = Messenger_Send(m);
    Node_ClearFlags(&client.head, VQM_FLAG_TX);
    // A no-ack message expects no answer, and an answer during the send has already been handled,
    // so both end here. The send result plays no part in this choice.
    if (kind == enVQM_oprCmdTestNoAck || client.answeredDuringSend) {
        Release(ClientState::Idle);
        Node_SetFlags(&client.head, VQM_FLAG_IDLE);
    } else {
        Release(ClientState::Waiting);
    }
    return result;
}

// Whatever its content, an answer ends the wait. An error code is only traced, so NO_ERROR from
// Client_WaitResponse means that the exchange finished, not that the peer accepted the message.
int OnResponse(VQM_Message* m)
{
    const VQM_Block& p = m->payload;
    if (p.data != nullptr && p.length >= 1 && p.data[0] == 'E') {
        int32_t ack = enVQM_ccBadMessage;  // an answer without a readable code is no success
        SrlzCursor cursor{p.length - 1, p.data + 1};
        Srlz_GetInt(&cursor, &ack);
        if (TraceOn()) {
            Trace_Printf("Client::MsgRsp[Ep%i] (Ack=%i)\n", m->destEndpoint, ack);
        }
    } else if (p.data != nullptr && p.length >= 1 && p.data[0] == enVQM_oprCmdTestAckPayload) {
        if (TraceOn()) {
            const std::string text = Text_Escaped(
                std::string_view(reinterpret_cast<const char*>(p.data + 1), static_cast<size_t>(TextLength(p))));
            Trace_Printf("Client::MsgRsp[Ep%i] (%s)\n", m->destEndpoint, text.c_str());
        }
    }
    const ClientState s = client.state.load();
    if (s == ClientState::Sending) {
        // The answer came back inside our own send; the send pass finishes the hand-over.
        client.answeredDuringSend = true;
        return 0;
    }
    // The console may be timing out at this moment; whichever side moves the state out of Waiting
    // first also sets the idle flag.
    ClientState waiting = ClientState::Waiting;
    if (client.state.compare_exchange_strong(waiting, ClientState::Idle)) {
        Node_SetFlags(&client.head, VQM_FLAG_IDLE);
    }
    // Any other state: a late answer to a message the console has already given up on.
    return 0;
}

}  // namespace

int VQM_Client(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    switch (operation) {
    case enVQM_evtInit:
        Trace_Printf("Client Initialize\r\n");
        // When the record is not idle, its destination is kept and only the type and flags are
        // set.
        if (Claim()) {
            SetRaw(CLIENT_ENDPOINT);
            Release(ClientState::Idle);
        }
        node->type.store(enVQM_typeClient);
        Node_StoreFlags(node, VQM_FLAG_IDLE | VQM_FLAG_TRACE);
        return 0;
    case enVQM_evtIdle:
        // This only looks at the state. The console can still take the message back before
        // evtMsgTx, which is why OnMsgTx makes its own exchange.
        if (client.state.load() == ClientState::Queued) {
            Node_ClearFlags(node, VQM_FLAG_IDLE);
            Node_SetFlags(node, VQM_FLAG_TX);
        }
        return 0;
    case enVQM_evtMsgTx: return OnMsgTx(Message_From(arg1));
    case enVQM_evtMsgRxResponse: return OnResponse(Message_From(arg1));
    case enVQM_evtKill:
    case enVQM_evtMsgRx: return 0;
    default:
        VQM_LOCATION("nCC", enVQM_ccUnsupported);
        Trace_Printf("VQM_Client::UnsupportedOperation [%i]\n", operation);
        return enVQM_ccUnsupported;
    }
}

VQM_ClientNode* Client_Node() { return &client; }

// Editing counts as pending too, so CLIENT_PENDING can show while a destination is being written.
int Client_PendingKind() { return client.state.load() == ClientState::Idle ? 0 : CLIENT_PENDING; }

// Zero means absent for the optional arguments, yet slotAddress2 is written as soon as one of them
// is set: 3, 2, 0, 6 gives [3][2][6] and 3, 0, 0, 6 gives [3][0][6]. A refusal leaves the earlier
// destination in place.
uint32_t Client_SetServer(uintptr_t ep1, uintptr_t slotAddress2, uintptr_t slotAddress3, uintptr_t ep4)
{
    if (!Claim()) {
        return E_TOOL_FAIL;
    }
    bool ok = true;
    if (slotAddress2 == 0 && slotAddress3 == 0 && ep4 == 0) {
        if (ep1 == 0) {
            ok = false;
        } else {
            SetRaw(static_cast<int32_t>(ep1));
        }
    } else {
        AddressField fields[4] = {{true, static_cast<uint32_t>(ep1)}, {false, static_cast<uint32_t>(slotAddress2)}};
        int count = 2;
        if (slotAddress3 != 0) {
            fields[count++] = {false, static_cast<uint32_t>(slotAddress3)};
        }
        if (ep4 != 0) {
            fields[count++] = {true, static_cast<uint32_t>(ep4)};
        }
        ok = SetAddress(fields, count);
    }
    Release(ClientState::Idle);
    return ok ? NO_ERROR : E_TOOL_FAIL;
}

uint32_t Client_SendMessage(uintptr_t kind, uintptr_t text)
{
    // The kind is tested first so that a refused one never takes the claim. The limit keeps 0x80 +
    // kind within a byte: 0x80 + 0x7F = 0xFF.
    if (kind > 0x7F || !Claim()) {
        return E_TOOL_FAIL;
    }
    const char* t = text != 0 ? reinterpret_cast<const char*>(text) : "";
    // Room for the kind byte and the zero byte; a longer text is cut.
    const size_t n = strnlen(t, CLIENT_PAYLOAD_SIZE - 2);
    // Kind 1 with text "hi" gives 81 'h' 'i' 0, length 4. The longest text, n = 510, puts its zero
    // at index 511 and fills the buffer exactly.
    client.payloadBytes[0] = static_cast<uint8_t>(0x80 + kind);
    std::memcpy(client.payloadBytes + 1, t, n);
    client.payloadBytes[1 + n] = 0;
    client.payloadLength = static_cast<int>(n) + 2;
    client.payload = client.payloadBytes;
    // From this store on the main task may read the payload, so it follows the last write and
    // comes before the wake.
    Release(ClientState::Queued);
    Wake_Signal();
    return Client_WaitResponse();
}

uint32_t Client_WaitResponse()
{
    Task_Sleep(kWaitStepMs);
    for (int i = 0; i < kWaitTries; ++i) {
        if (client.state.load() == ClientState::Idle) {
            return NO_ERROR;
        }
        Task_Sleep(kWaitStepMs);
    }
    // Take the message back, but never while the main task is sending it.
    for (;;) {
        // During Sending the loop just sleeps and looks again, with no limit but a stop request. A
        // failed exchange means the main task moved the state first; the next round reads it anew.
        ClientState s = client.state.load();
        if (s == ClientState::Idle) {
            return NO_ERROR;  // answered at the last moment
        }
        if ((s == ClientState::Queued || s == ClientState::Waiting) &&
            client.state.compare_exchange_strong(s, ClientState::Idle)) {
            break;
        }
        if (Task_StopRequested()) {
            return E_TOOL_FAIL;
        }
        Task_Sleep(kWaitStepMs);
    }
    // evtIdle may have turned this flag off. A send flag left from a message taken back while
    // Queued is cleared by OnMsgTx.
    Node_SetFlags(&client.head, VQM_FLAG_IDLE);
    Trace_Printf("Client timeout - wait for response\r\n");
    return E_TOOL_FAIL;
}

uint32_t Client_FindRemoteNode(uint32_t serial, int slotEndpoint, VQM_Block* address)
{
    if (address == nullptr || address->data == nullptr) {
        return E_TOOL_FAIL;
    }
    // A snapshot of the list: the main task may merge into it meanwhile.
    std::vector<VQM_RemoteNode> nodes(16);
    for (;;) {
        // The result is the full list size, not the number copied. With 20 records the vector
        // grows from 16 to 20 and the copy is repeated, again if the list has grown meanwhile.
        const int count = PathFind_CopyList(nodes.data(), static_cast<int>(nodes.size()));
        if (count <= static_cast<int>(nodes.size())) {
            nodes.resize(static_cast<size_t>(count > 0 ? count : 0));
            break;
        }
        nodes.resize(static_cast<size_t>(count));
    }
    for (const VQM_RemoteNode& node : nodes) {
        if (node.info.serial != serial || node.slotEndpoint != slotEndpoint) {
            continue;
        }
        const int length = node.info.address.length;
        // The first match decides, even when its address does not fit. Until the copy succeeds,
        // address->length is still the caller's capacity.
        if (length < 0 || length > VQM_NODE_ADDRESS_CAPACITY || length > address->length) {
            return E_TOOL_FAIL;
        }
        std::memcpy(address->data, node.info.addressBytes, static_cast<size_t>(length));
        address->length = length;
        return NO_ERROR;
    }
    return E_TOOL_FAIL;
}

namespace {

constexpr uint32_t kSockSerial = 12345678;
constexpr uint32_t kDsp1Serial = 2300001;

// Sets the destination of a test; E_TOOL_FAIL when it cannot be built.
uint32_t SetTestDestination(uintptr_t test)
{
    // Lookups run before Claim, so a failed one can return without a Release; once claimed, every
    // path reaches the Release at the end.
    uint8_t found[VQM_NODE_ADDRESS_CAPACITY];
    VQM_Block address{VQM_NODE_ADDRESS_CAPACITY, found};
    bool ok = false;
    switch (test) {
    case 2 + 1: {  // sock
        if (Client_FindRemoteNode(kSockSerial, 4, &address) != NO_ERROR) {
            // A failed lookup leaves the length at 32 with nothing in found; 0 makes the test
            // below choose the fallback.
            address.length = 0;
        }
        if (!Claim()) {
            return E_TOOL_FAIL;
        }
        if (address.length > 0) {
            const AddressField fields[2] = {{true, 4}, {true, 6}};
            // Gives [4][found address][6]; the fallback puts IP and port in the place of the found
            // address.
            ok = SetAddress(fields, 2, found, address.length, 0);
        } else {
            const AddressField fields[4] = {
                {true, 4}, {false, sockFallbackIp.load()}, {false, sockFallbackPort.load()}, {true, 6}};
            ok = SetAddress(fields, 4);
        }
        break;
    }
    case 7: {  // dsp1
        if (Client_FindRemoteNode(kDsp1Serial, 4, &address) != NO_ERROR) {
            return E_TOOL_FAIL;
        }
        if (!Claim()) {
            return E_TOOL_FAIL;
        }
        // Gives [4][found address][3][0][3]; without a known node there is no fallback.
        const AddressField fields[4] = {{true, 4}, {true, 3}, {false, 0}, {true, 3}};
        ok = SetAddress(fields, 4, found, address.length, 0);
        break;
    }
    default: {
        if (!Claim()) {
            return E_TOOL_FAIL;
        }
        // Preset for the SetRaw cases, which cannot fail; an unknown test number turns it false
        // and leaves the destination alone.
        ok = true;
        switch (test) {
        case 0: SetRaw(6); break;  // local
        case 1: {
            const AddressField f[3] = {{true, 3}, {false, 2}, {true, 6}};
            ok = SetAddress(f, 3);
            break;
        }  // hi08
        case 2: {
            const AddressField f[3] = {{true, 2}, {false, 1}, {true, 6}};
            ok = SetAddress(f, 3);
            break;
        }  // ser
        case 4: {
            const AddressField f[5] = {{true, 2}, {false, 1}, {true, 3}, {false, 3}, {true, 6}};
            ok = SetAddress(f, 5);
            break;
        }                              // sehi
        case 5: SetRaw(10000); break;  // rm1
        case 6: SetRaw(10003); break;  // rm2
        default: ok = false; break;
        }
        break;
    }
    }
    Release(ClientState::Idle);
    return ok ? NO_ERROR : E_TOOL_FAIL;
}

}  // namespace

// The destination is set once and stays in force afterwards. Each loop sends kinds 0 to 3, one
// finishing before the next starts, so 2 loops make 8 messages. The first failure ends the run; 0
// loops only set the destination.
uint32_t Client_RunTest(uintptr_t test, uintptr_t loops)
{
    uint32_t result = SetTestDestination(test);
    if (result != NO_ERROR) {
        return result;
    }
    static constexpr const char* kTexts[4] = {".......enVQM_oprCmdTestAck(%i)", "enVQM_oprCmdTestAckPayload(%i)",
                                              ".....enVQM_oprCmdTestNoAck(%i)", "....enVQM_oprCmdTestErrAck(%i)"};
    for (uintptr_t loop = 0; loop < loops; ++loop) {
        for (uintptr_t kind = 0; kind < 4; ++kind) {
            char text[64];
            std::snprintf(text, sizeof text, kTexts[kind], static_cast<int>(loop));
            result = Client_SendMessage(kind, reinterpret_cast<uintptr_t>(text));
            if (result != NO_ERROR) {
                return result;
            }
        }
    }
    return NO_ERROR;
}

void Client_SetSockFallback(uint32_t ipv4, uint16_t port)
{
    sockFallbackIp.store(ipv4);
    sockFallbackPort.store(port);
}

namespace {

const CliToolDescriptor kSrv =
    Cli_ToolDescriptor({.name = "srv",
                        .group = "client",
                        .function = CliFunction(&Client_SetServer),
                        .pattern = "iIII",
                        .help = "Setting server destination address",
                        .usage = "use: srv <ep1> [slotaddr2] [slotaddr3] [ep4]\n\r" CLI_DASHES
                                 "\n\rSetting the endpoint address for the server optional 1-4 addresses"});

// The constants are the offsets Client_SendMessage adds to 0x80, so eack=3 becomes 0x83.
const CliToolDescriptor kMsg =
    Cli_ToolDescriptor({.name = "msg",
                        .group = "client",
                        .function = CliFunction(&Client_SendMessage),
                        .pattern = "ks",
                        .constants = "ack=0,pack=1,nack=2,eack=3",
                        .help = "Sending a test messages to the server",
                        .usage = "use: msg <acktype> <text> \n\r" CLI_DASHES "\n\racktype: ack, pack, nack, eack \n\r"
                                 "Sending a text string message to the server with different acknowledge"});

// The numbers must match the cases in SetTestDestination.
const CliToolDescriptor kTest = Cli_ToolDescriptor(
    {.name = "test",
     .group = "client",
     .function = CliFunction(&Client_RunTest),
     .pattern = "kd",
     .constants = "local=0,hi08=1,ser=2,sock=3,sehi=4,rm1=5,rm2=6,dsp1=7",
     .help = "Running different client to server auto tests",
     .usage = "use: test <tests> <loop>\n\r" CLI_DASHES "\n\rtests: local, hi08, ser, sock, sehi, rm1, rm2, dsp1 \n\r"
              "Running different client to server auto tests loop times"});

const CliDescriptor* const kClientTools[] = {kSrv.data(), kMsg.data(), kTest.data()};

}  // namespace

uint32_t Client_InstallCli()
{
    const uint32_t result = Cli_InstallDescriptors(kClientTools);
    if (result != NO_ERROR) {
        Trace_Printf("%s\n\r", "error installing client cli tools");
    }
    return result;
}

void Client_Reset()
{
    // The record is overwritten without Claim, so neither task may be using it. The destination
    // and payload pointers are null until this has run.
    Node_ResetHead(&client.head, &VQM_Client);
    client.state.store(ClientState::Idle);
    SetRaw(CLIENT_ENDPOINT);
    std::memset(client.destinationBytes, 0, sizeof client.destinationBytes);
    client.payloadLength = 0;
    client.payload = client.payloadBytes;
    std::memset(client.payloadBytes, 0, sizeof client.payloadBytes);
    client.answeredDuringSend = false;
    sockFallbackIp.store(CLIENT_SOCK_FALLBACK_IP);
    sockFallbackPort.store(CLIENT_SOCK_FALLBACK_PORT);
}

namespace {
// Runs the reset during static initialisation. It must stay below client and the fallback values,
// because variables in one unit are initialised in the order of their definition.
[[maybe_unused]] const bool clientReady = (Client_Reset(), true);
}  // namespace
