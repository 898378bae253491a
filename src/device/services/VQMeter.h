// The meter service (endpoint 10): level meters of the channels the front panel shows. The
// panel selects up to eight channels; each cluster unit feeding a selected channel is asked for
// its meter data (command 128), the units send it (command 129), and the meter task hands the
// bytes of the selected channels to the meter widgets through a hook. While enabled, the
// station's own DSPs are polled for their meters every 60 ms.
//
// Threads: the selection calls run on the window thread (each request waits up to 1,000 ms for
// its acknowledgement); the node's operations on the main task; the delivery on the meter task.
// The received-data buffer passes from the main task to the meter task by its state word.
#pragma once

#include "RORiv/Node/Messenger.h"

#include <atomic>
#include <cstdint>
#include <span>

inline constexpr int METER_ENDPOINT = 10;
inline constexpr int METER_BYTES = 9;
inline constexpr int METER_MAX_CHANNELS = 8;
inline constexpr uint32_t METER_POLL_MS = 60;
inline constexpr int METER_PAYLOAD_CAPACITY = 512;
inline constexpr int METER_TO_CAPACITY = 32;
inline constexpr uint8_t METER_CMD_REQUEST = 128;
inline constexpr uint8_t METER_CMD_DATA = 129;
inline constexpr uint32_t METER_RESPONSE_WAIT_MS = 1000;
inline constexpr int METER_IDLE_WAIT_STEPS = 51;
inline constexpr uint32_t METER_IDLE_WAIT_STEP_MS = 10;

// The front-panel id of one meter value.
constexpr uint32_t MeterId(int channel, int k)
{
    return 0xD000u + 16u * static_cast<uint32_t>(channel) + static_cast<uint32_t>(k);
}

struct MeterNode {
    VQM_Node head;
    std::atomic<int32_t> pending{-1};  // -1 none, 128 meter request, 129 meter data
    VQM_Block to;
    uint8_t toBytes[METER_TO_CAPACITY];
    VQM_Block payload;
    uint8_t payloadBytes[METER_PAYLOAD_CAPACITY];
    uint32_t semaphore = 0;
    std::atomic<uint32_t> pollPeriod{0};
    uint32_t lastPoll = 0;
};

struct MeterRequest {
    uint8_t command = METER_CMD_REQUEST;
    uint32_t serial = 0;
    int32_t endpoint = METER_ENDPOINT;
    int32_t n = 0;
    int32_t channels[METER_MAX_CHANNELS] = {};
};

struct MeterEntry {
    int32_t channel = 0;
    int32_t length = 0;
    uint8_t bytes[METER_BYTES] = {};
};

struct MeterData {
    int32_t count = 0;
    MeterEntry entries[METER_MAX_CHANNELS];
};

// ---- Payloads (the one place that reads and writes their bytes) ---------------------------------
// 129 after the command byte. At most eight entries are kept; an entry needs its 9 bytes and a
// length of at least 9 that the bytes left hold (the rest of a longer entry is skipped);
// reading stops at the first entry that does not hold. Entries of channels outside 0..63 are
// read past and not kept. 0, or -5 when even the count is missing.
int MeterMsg_DecodeData(std::span<const uint8_t> body, MeterData* out);
// The whole 129 payload (command byte included); bytes written or -4.
int MeterMsg_EncodeData(std::span<uint8_t> out, const MeterData& data);
// The whole 128 payload; bytes written or -4.
int MeterMsg_EncodeRequest(std::span<uint8_t> out, const MeterRequest& request);
// 128 after the command byte; the channel count is bounded to 0..8 and channels outside 0..63
// are not kept. 0 or -5.
int MeterMsg_DecodeRequest(std::span<const uint8_t> body, MeterRequest* out);

// ---- The node -----------------------------------------------------------------------------------
int Meter_Operate(VQM_Node* node, int operation, uintptr_t arg1, uintptr_t arg2);
MeterNode* Meter_Node();
int Meter_OnMsgRx(MeterNode* node, VQM_Message* message);
void Meter_PollDsp(MeterNode* node);
// Main task, after the poll: when the next poll has work (VQKernel/VQWake.h).
void Meter_ReportDue(MeterNode* node);
void Meter_SendToObservers(MeterNode* node, VQM_Message* messenger);
int Meter_BuildObserverMessage(MeterNode* node, VQM_Message* messenger, int observer, std::span<const int> slots);

// ---- Selection (window thread) -----------------------------------------------------------------
// The units whose channels' selection changed are asked for their meters: by the meter task while
// it runs (the caller never waits for their acknowledgements), else on the calling thread.
void Meter_Select(int32_t first, int32_t count);
void Meter_SelectChannels(int32_t n, const int32_t* channels);
void Meter_Enable(int32_t on);
bool Meter_Enabled();
bool Meter_IsSelected(int32_t channel);
// Asks each present unit for the selected channels it feeds, where that differs from what the
// unit was last asked for (a unit that joined since, or that maps its inputs anew, included). On
// the calling thread.
void Meter_SendRequests();
int32_t Meter_SendRequest(MeterNode* node, int entry, const MeterRequest& request);
int32_t Meter_WaitResponse(MeterNode* node);

// ---- The meter task -----------------------------------------------------------------------------
void Meter_Task();
uint32_t Meter_CreateTask();
uint32_t Meter_Start();
// One pass of the task's work: received data, DSP levels, a pending request pass.
void Meter_Deliver();
// Meter data of a DSP of the host interface (the device's meter callback): two channels of 9
// bytes each (the channels of inputs 2·dsp and 2·dsp+1 of this station). Wakes the meter task.
void Meter_OnDspLevels(int dspIndex, const uint8_t* data, int length);

// ---- Hooks --------------------------------------------------------------------------------------
// The meter widgets' entry; the pages fill it. Called on the meter task.
struct MeterUiHooks {
    // Empty: the data go nowhere.
    void (*onMeterData)(int32_t channel, const uint8_t* bytes9) = nullptr;
    // After the channels of one delivery (a meter message, a DSP's pair) have been given, so the
    // window is woken once for all of them rather than once a channel. Empty: nothing to do.
    void (*delivered)() = nullptr;
};
// The record is copied.
void MeterUi_SetHooks(const MeterUiHooks& hooks);
MeterUiHooks MeterUi_Hooks();
void MeterUi_OnMeterData(int32_t channel, const uint8_t* bytes9);
void MeterUi_Delivered();

// Where a built request goes (empty: Meter_SendRequest on the node). Tests record.
struct MeterHooks {
    int32_t (*sendRequest)(int entry, const MeterRequest& request) = nullptr;
};
// The record is copied.
void Meter_SetHooks(const MeterHooks& hooks);

// The node, the selection and the received data back to their start state (the hooks stay).
void Meter_Reset();
