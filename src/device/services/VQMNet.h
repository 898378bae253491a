// The Network node (endpoint 9): every 6,000 ms it turns the nodes that discovery found into
// the Global node's observers and this cluster's device table, then starts a new discovery
// pass. It sends nothing itself. Everything runs on the main task; the tables it writes are
// guarded by the model lock.
#pragma once

#include "RORiv/Node/PathFind.h"
#include "device/model/SettingsImage.h"

#include <atomic>
#include <cstdint>

inline constexpr int NET_ENDPOINT = 9;
inline constexpr uint32_t NET_PERIOD_MS = 6000;
inline constexpr int NET_MAX_MISSES = 5;

struct NetNode {
    VQM_Node head;
    std::atomic<uint32_t> lastTick{0};
    std::atomic<uint32_t> enabled{0};
    std::atomic<int32_t> acceptedCount{0};
};

int Net_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
NetNode* Net_Node();
void Net_Reset();

void Net_Tick(NetNode* node);
void Net_RefreshObservers(NetNode* node);
int Net_AcceptNode(const VQM_NodeInfo* info);
void Net_DeviceFound(const VQM_RemoteNode* remote, int observer);
void Net_RefreshDevices(NetNode* node);
void Net_FillDevice(const VQM_RemoteNode* remote, int entry);

// Service-text tokens: ">" then numbers each ended by '_'.
struct NetTokenizer {
    char text[64] = {};
    int position = 0;
    bool finished = true;
};
int Net_TokenStart(NetTokenizer* tokenizer, const char* text);
// The next token (terminated, at most 63 characters) into out; 0 when there is none.
int Net_NextToken(NetTokenizer* tokenizer, char* out64);
// Applies a service text to a cluster entry: map 0..7, device number, up to four AD/DA gain
// pairs; numbers out of range leave the old value. Returns the number of tokens used.
int Net_ParseServiceText(const char* text, ClusterDeviceEntry& entry);
