// One local message round trip (send -> receive -> acknowledgement -> response) beside a direct
// call chain doing the same hand-over, and the frame serialise + parse of a 2,048-byte payload
// beside memcpy of the same bytes.
#include "RORiv/Node/Node.h"
#include "RORiv/Node/NodeSrlz.h"
#include "VQKernel/VQDebug.h"

#include "BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// One operate routine serves both nodes: the tree holds a pointer to head, and Bench_Operate casts
// that pointer back to the whole struct. This works only while head stays the first member.
struct BenchNode {
    VQM_Node head;
    uint8_t payload[4] = {0x80, 'h', 'i', 0};
    int responses = 0;
};

BenchNode sender;
BenchNode receiver;

// Sender and receiver share this handler, and the operation code decides which role a node plays.
// In the round trip the sender transmits and counts the response, and the receiver answers the
// message with 0.
int Bench_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t)
{
    auto* self = reinterpret_cast<BenchNode*>(node);
    switch (operation) {
    case enVQM_evtInit: Node_StoreFlags(node, 0); return 0;
    case enVQM_evtMsgTx: {
        VQM_Message* m = Message_From(arg1);
        // Endpoint 6 is the receiver, as BuildTree registers it; the two numbers must change
        // together.
        m->destEndpoint = 6;
        m->payload = VQM_Block{4, self->payload};
        const int r = Messenger_Send(m);
        // Cleared only after the send, so one set flag stands for one message; the benchmark loop
        // sets it again for its next pass.
        Node_ClearFlags(node, VQM_FLAG_TX);
        return r;
    }
    case enVQM_evtMsgRx: return 0;
    case enVQM_evtMsgRxResponse: ++self->responses; return 0;
    default: return 0;
    }
}

// Both nodes are static and used again whenever the benchmark function is re-entered, so the tree
// and both heads are reset before anything is attached. The init call comes last and leaves each
// node's flags at 0, with no send pending.
void BuildTree()
{
    Trace_SetOutputFlags(0);
    Node_ResetTree();
    for (auto [e, node] : {std::pair{5, &sender}, std::pair{6, &receiver}}) {
        Node_ResetHead(&node->head, &Bench_Operate);
        Node_AttachChild(Node_Creator(), &node->head);
        Endpoint_Register(e, &node->head);
        Node_Call(&node->head, enVQM_evtInit);
    }
}

void BM_LocalRoundTrip(benchmark::State& state)
{
    BuildTree();
    VQM_Message* m = Node_Messenger();
    for (auto _ : state) {
        Node_SetFlags(&sender.head, VQM_FLAG_TX);
        benchmark::DoNotOptimize(Messenger_Idle(m));
    }
    state.counters["responses"] = sender.responses;
}

// The same hand-over as plain calls: a receiver answers a code, the sender writes the
// acknowledgement bytes and hands them back.
__attribute__((noinline)) int DirectReceive(const uint8_t* payload, int length)
{
    // Keeps the arguments alive, so the compiler cannot drop the work that produced them.
    benchmark::DoNotOptimize(payload);
    benchmark::DoNotOptimize(length);
    return 0;
}

__attribute__((noinline)) void DirectResponse(const uint8_t* payload, int length, int* seen)
{
    benchmark::DoNotOptimize(payload);
    *seen += length;
}

__attribute__((noinline)) int DirectSend(const uint8_t* payload, int length, uint8_t* buffer, int* seen)
{
    const int r = DirectReceive(payload, length);
    // The cursor starts behind the code byte with room for 16 bytes, so at most 17 of the caller's
    // 32 are touched. Srlz_PutInt's result n excludes the code byte, hence 1 + n below.
    SrlzCursor cursor{16, buffer + 1};
    buffer[0] = 'E';
    const int n = Srlz_PutInt(&cursor, r);
    DirectResponse(buffer, 1 + n, seen);
    return r;
}

void BM_DirectCallChain(benchmark::State& state)
{
    const uint8_t payload[4] = {0x80, 'h', 'i', 0};
    uint8_t buffer[32];
    int seen = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(DirectSend(payload, 4, buffer, &seen));
    }
    benchmark::DoNotOptimize(seen);
}

void BM_FrameSerializeParse2048(benchmark::State& state)
{
    Trace_SetOutputFlags(0);
    Node_ResetTree();
    std::vector<uint8_t> payload(2048, 0x5A);
    std::vector<uint8_t> frame(4096);
    uint8_t to[] = {0x61, 6};
    uint8_t from[] = {0x61, 3, 0x61, 0, 0x61, 5};
    VQM_Message* out = Node_Messenger();
    // This function owns the parsed message and deletes it after the loop; out belongs to the node
    // tree.
    VQM_Message* in = new VQM_Message{};
    for (auto _ : state) {
        Message_Reset(out);
        // The blocks point at local arrays and the vector, which must outlive the loop; each
        // length has to match its array.
        out->to = VQM_Block{2, to};
        out->from = VQM_Block{6, from};
        out->payload = VQM_Block{2048, payload.data()};
        const int n = Messenger_SerializeBlocks(out, frame.data(), static_cast<int>(frame.size()));
        Message_Reset(in);
        benchmark::DoNotOptimize(Messenger_ParseFrame(in, n, frame.data()));
        benchmark::DoNotOptimize(in->payload.data);
    }
    delete in;
    // Counts payload bytes only, leaving out tags and addresses, so the rate compares directly
    // with BM_Memcpy2048.
    state.SetBytesProcessed(state.iterations() * 2048);
}

void BM_Memcpy2048(benchmark::State& state)
{
    std::vector<uint8_t> payload(2048, 0x5A);
    std::vector<uint8_t> frame(4096);
    for (auto _ : state) {
        std::memcpy(frame.data(), payload.data(), 2048);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * 2048);
}

BENCHMARK(BM_LocalRoundTrip);
BENCHMARK(BM_DirectCallChain);
BENCHMARK(BM_FrameSerializeParse2048);
BENCHMARK(BM_Memcpy2048);

}  // namespace

int main(int argc, char** argv)
{
    // The names must match the registered benchmarks exactly: measured path first, its baseline
    // second.
    BenchRatio_Pair("BM_LocalRoundTrip", "BM_DirectCallChain");
    BenchRatio_Pair("BM_FrameSerializeParse2048", "BM_Memcpy2048");
    return BenchRatio_Main(argc, argv);
}
