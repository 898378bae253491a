/*
 * Answers the sample client's test messages, with payload byte 0 choosing the outcome: plain
 * success, a response payload, no response or an error code. VQM_Server receives the node events
 * and passes incoming messages to Server_MsgRx, whose return code reports that outcome. Two static
 * records share this code, each with its own flags and response buffer. Server_Reset ties their
 * heads to VQM_Server and already runs at static initialisation.
 */
#include "RORiv/Sample/Server.h"

#include "RORiv/Node/Node.h"
#include "RORiv/Sample/Client.h"
#include "VQKernel/VQDebug.h"

#include <cstring>

namespace {

VQM_ServerNode server1;
VQM_ServerNode server2;

constexpr char kAckPayload[] = "AckPayload";

bool TraceOn(const VQM_ServerNode* s) { return (s->head.flags.load() & VQM_FLAG_TRACE) != 0; }

}  // namespace

int Server_MsgRx(VQM_ServerNode* server, VQM_Message* m)
{
    const VQM_Block& p = m->payload;
    if (p.data == nullptr || p.length < 1) {
        VQM_PEER_FAULT("uCC", enVQM_ccBadMessage, "BadMessage\r\n");
        return enVQM_ccBadMessage;
    }
    // Copied out because p refers to m->payload and would show the response once that is replaced.
    const uint8_t kind = p.data[0];
    if (TraceOn(server)) {
        // The text ends at its zero byte or at the end of the payload, whichever comes first.
        const void* zero = p.length > 1 ? std::memchr(p.data + 1, 0, static_cast<size_t>(p.length - 1)) : nullptr;
        // The payload 80 'h' 'i' 0 gives 2; a payload of one byte has no text and gives 0.
        const int n =
            zero != nullptr ? static_cast<int>(static_cast<const uint8_t*>(zero) - (p.data + 1)) : p.length - 1;
        const std::string text =
            Text_Escaped(std::string_view(reinterpret_cast<const char*>(p.data + 1), static_cast<size_t>(n)));
        Trace_Printf("Server::MsgRx [Ep%i] (%s) ->", m->destEndpoint, text.c_str());
    }
    switch (kind) {
    case enVQM_oprCmdTestAck:
        if (TraceOn(server)) {
            Trace_Printf("AckOk\n");
        }
        return enVQM_ccDone;
    case enVQM_oprCmdTestAckPayload:
        if (TraceOn(server)) {
            Trace_Printf("AckPayload\n");
        }
        server->response[0] = enVQM_oprCmdTestAckPayload;
        std::memcpy(server->response + 1, kAckPayload, sizeof kAckPayload);
        // sizeof counts the closing zero, so the response takes 1 + 11 = 12 bytes. It lies in the
        // server record because m->payload still points at it after the return, when a local array
        // would be gone.
        m->payload = VQM_Block{static_cast<int>(1 + sizeof kAckPayload), server->response};
        return enVQM_ccDoneResponseSet;
    case enVQM_oprCmdTestNoAck:
        if (TraceOn(server)) {
            Trace_Printf("NoAck\n");
        }
        return enVQM_ccDoneNoResponse;
    case enVQM_oprCmdTestErrAck:
        if (TraceOn(server)) {
            Trace_Printf("ErrAck\n");
        }
        return enVQM_ccErrorAck;
    default:
        VQM_PEER_FAULT("uCC", enVQM_ccUnsupported, "Not implemeted cmd [%i]\r\n", kind);
        return enVQM_ccUnsupported;
    }
}

int VQM_Server(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    // node must be the head of a VQM_ServerNode; going from it to the whole record lets one
    // function serve both servers.
    auto* self = Node_RecordOf<VQM_ServerNode>(node);
    switch (operation) {
    case enVQM_evtInit:
        Trace_Printf("Server Initialize\r\n");
        node->type.store(enVQM_typeServer);
        Node_StoreFlags(node, VQM_FLAG_TRACE);
        return 0;
    case enVQM_evtMsgRx: return Server_MsgRx(self, Message_From(arg1));
    case enVQM_evtModelChanged:
        if (TraceOn(self)) {
            Trace_Printf("Server::Model changed\n");
        }
        return 0;
    case enVQM_evtIdle:
    case enVQM_evtKill:
    case enVQM_evtMsgTx:
    case enVQM_evtMsgRxResponse: return 0;
    default:
        VQM_LOCATION("nCC", enVQM_ccUnsupported);
        Trace_Printf("VQM_Server::UnsupportedOperation [%i]\n", operation);
        return enVQM_ccUnsupported;
    }
}

VQM_ServerNode* Server_Server1() { return &server1; }
VQM_ServerNode* Server_Server2() { return &server2; }

void Server_Reset()
{
    for (VQM_ServerNode* s : {&server1, &server2}) {
        Node_ResetHead(&s->head, &VQM_Server);
        std::memset(s->response, 0, sizeof s->response);
    }
}

namespace {
[[maybe_unused]] const bool serversReady = (Server_Reset(), true);
}  // namespace
