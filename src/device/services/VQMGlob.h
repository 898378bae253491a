// The Global node (endpoint 8): keeps the other nodes of the network in step with this
// station's parameters. Every model change meant for others is queued per observer; once per
// update interval the send pass sends each observer its next buffer as an update (command 130)
// and sends it again when no acknowledgement came within 1,000 ms, five sends at most.
//
// Threads: the node's operations run on the main task. The queue functions are called from any
// thread; they, the observer table and the buffers are guarded by the model lock. The node's one
// message buffer is shared between the send pass (main task) and the client calls (window
// thread, console task): a client takes the client mutex, waits for the node to be idle, fills
// the buffer under the slot mutex and hands it to the main task through flag bit 1; the pass
// only tries the slot mutex and keeps off while a client holds it. Answers to requests that
// arrive on the main task are built in a buffer of their own, never in the client's.
//
// What an observer misses is sent again: a change its buffers had no room for, or the content of
// a buffer dropped after its fifth unanswered send, is remembered per observer and value (a bit
// each), and the value's current state is queued as soon as the observer's buffers have room
// (after a drop, once the observer answers or discovery finds it again). So an observer that
// falls behind ends with the station's values; one that is gone is forgotten with its record.
//
// Queue rules that keep every change: at most one buffer per observer is in flight (sent or to
// be sent again), so an acknowledgement can only free the buffer it answers; changes made
// meanwhile gather in the pending buffers (a full one hands over to the next free one); an
// update carries only the entries that fit its payload, the rest goes in a later one; only an
// acknowledgement of 0 or more frees what was sent, a negative one has it sent again (five sends
// in all). Content an observer refused is not brought back by the catch-up: only what went
// unanswered is.
#pragma once

#include "RORiv/Node/Messenger.h"
#include "RORiv/Node/PathFind.h"
#include "device/model/Model.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

inline constexpr int GLOB_ENDPOINT = 8;
inline constexpr int GLOB_OBSERVERS = 50;
inline constexpr int GLOB_BUFFERS = 5;
inline constexpr int GLOB_BUFFER_ENTRIES = 315;
inline constexpr uint32_t GLOB_DEFAULT_INTERVAL_MS = 100;
inline constexpr uint32_t GLOB_PER_OBSERVER_MS = 20;
inline constexpr int GLOB_INTERVAL_OBSERVER_THRESHOLD = 6;
inline constexpr uint32_t GLOB_CLIENT_INTERVAL_MS = 1000;
inline constexpr uint32_t GLOB_RESEND_MS = 1000;
inline constexpr uint32_t GLOB_MAX_SENDS = 5;
inline constexpr uint32_t GLOB_RESPONSE_WAIT_MS = 1000;
inline constexpr int GLOB_IDLE_WAIT_STEPS = 51;
inline constexpr uint32_t GLOB_IDLE_WAIT_STEP_MS = 10;
inline constexpr int GLOB_NAME_TABLE = 200;
inline constexpr int GLOB_TO_CAPACITY = 32;
// An update payload leaves room in its 2,048-byte slot frame for the frame's address blocks.
inline constexpr int GLOB_UPDATE_PAYLOAD_MAX = VQM_MESSAGE_BUFFER_SIZE - 96;
inline constexpr int GLOB_SLOT_SERIAL = 2;
inline constexpr int GLOB_SLOT_UDP = 4;

// Observer record states.
inline constexpr int32_t OBSERVER_FREE = 0;
inline constexpr int32_t OBSERVER_PRESENT = 1;
inline constexpr int32_t OBSERVER_UNCONFIRMED = -1;

enum class UpdateState : uint32_t { Free = 0, Pending = 1, Sent = 2, SendAgain = 3 };

// One update queue. While it is in flight (Sent or SendAgain) its first sentCount entries are
// what went out; entries behind them are still pending and go out once those are acknowledged.
// A string entry keeps only its address: the live text is read when it is serialised.
struct UpdateBuffer {
    UpdateState state = UpdateState::Free;
    uint32_t lastSendMs = 0;
    uint32_t sends = 0;
    uint32_t count = 0;
    uint32_t sentCount = 0;
    uint32_t order = 0;    // when it became pending: older pending buffers go first
    bool refused = false;  // the observer answered what was sent with a refusal
    uint32_t addresses[GLOB_BUFFER_ENTRIES];
    int32_t values[GLOB_BUFFER_ENTRIES];
};

struct ObserverRecord {
    int32_t state = OBSERVER_FREE;
    uint32_t updatesEnabled = 0;
    int32_t missedPasses = 0;
    uint32_t slotEndpoint = 0;
    VQM_NodeInfo info{};
    int32_t targetEndpoint = -1;
    int32_t channelFilter = 0;
    UpdateBuffer buffers[GLOB_BUFFERS];
    int32_t meterEndpoint = -1;
    int32_t meterChannelCount = 0;
    int32_t meterChannels[8] = {};
};

struct GlobNode {
    VQM_Node head;
    // The client/update message: To (destination endpoint -1) or a local endpoint.
    VQM_Block to;
    uint8_t toBytes[GLOB_TO_CAPACITY];
    int destEndpoint = -1;
    VQM_Block payload;
    uint8_t payloadBytes[VQM_MESSAGE_BUFFER_SIZE];
    // Answers built on the main task while a client may own the payload above.
    uint8_t answerBytes[VQM_MESSAGE_BUFFER_SIZE];
    // Address of a get request passed on to its unit.
    uint8_t forwardToBytes[GLOB_TO_CAPACITY];
    uint32_t semaphore = 0;
    std::atomic<uint32_t> updateInterval{GLOB_DEFAULT_INTERVAL_MS};
    std::atomic<uint32_t> lastPass{0};
    int32_t nameCount = 0;
    char names[GLOB_NAME_TABLE][64];
};

// ---- The node (its operate function and receive paths: VQMGlobNode.h) ---------------------------
GlobNode* Glob_Node();
// Puts the node's record, the observer table and the client state back to their start state
// (the hooks stay as the program set them); Glob_Reset does this and the rest.
void Glob_ResetState();
// The node's part of its initialisation on the main task: its record, the settings load and its
// semaphore. 0 or -1.
int Glob_Init(GlobNode* node);

// The classes of a channel's values in the order a whole-channel answer lists them: how many
// values each has, and the key (Glob_ChannelValueKey) of its first. A class of one value is that
// value whatever the index.
struct GlobChannelClass {
    uint32_t cls;
    int count;
    int firstKey;
    uint32_t mode;  // the names go as text
};
inline constexpr GlobChannelClass GLOB_CHANNEL_CLASSES[] = {
    {MODEL_CLASS_INPUT, 1, 0, MODEL_MODE_SET},          {MODEL_CLASS_ON, 1, 1, MODEL_MODE_SET},
    {MODEL_CLASS_LINK, 1, 2, MODEL_MODE_SET},           {MODEL_CLASS_PRESENT, 1, 3, MODEL_MODE_SET},
    {MODEL_CLASS_LOOK, 2, 4, MODEL_MODE_SET},           {MODEL_CLASS_CHANNEL, CHANNEL_SECTION_COUNT, 6, MODEL_MODE_SET},
    {MODEL_CLASS_PEQ, PEQ_COUNT, 12, MODEL_MODE_SET},   {MODEL_CLASS_GEQ, GEQ_COUNT, 38, MODEL_MODE_SET},
    {MODEL_CLASS_DYN2, DYN2_COUNT, 72, MODEL_MODE_SET}, {MODEL_CLASS_DYN3, DYN3_COUNT, 87, MODEL_MODE_SET},
    {MODEL_CLASS_NAME, 1, 106, MODEL_MODE_STRING},      {MODEL_CLASS_PRESET_NAME, 1, 107, MODEL_MODE_STRING},
};
// A channel value's place (0..107) in the order a whole-channel answer lists them, -1 for an id
// that is no channel value. Mode and target bits are not looked at.
int Glob_ChannelValueKey(uint32_t modelId);
// A unit acknowledged the buffer: the changes made here in it are marked as taken now, so a get
// answer that may be older leaves them alone. The caller holds the model lock.
void Glob_NoteUnitTookUpdates(const UpdateBuffer& buffer);

// ---- Observers (callers hold the model lock while they use a record) ----------------------------
ObserverRecord* Glob_Observer(int index);  // null outside 0..49
// Clears a record to free (its buffers emptied).
void Glob_ClearObserver(int index);
// To be called whenever a record's ProductId is written: the queues keep which observers are
// remotes, which take only some classes of value.
void Glob_ObserverIdentityChanged(int index);
// Empties an observer's five buffers, keeping the record (and forgets what it missed).
void Glob_ClearQueues(int index);
// Discovery found the observer again: values it missed while it did not answer may go to it.
void Glob_ObserverSeen(int index);
// Kind byte (2) of a ProductId: 1 unit, 2 remote, 3 station.
constexpr uint32_t ProductId_Kind(uint32_t productId) { return (productId >> 16) & 0xFF; }
constexpr uint32_t ProductId_Family(uint32_t productId) { return (productId >> 24) & 0xFF; }
constexpr uint32_t ProductId_Cluster(uint32_t productId) { return productId & 0xFF; }
constexpr uint32_t ProductId_InputMask(uint32_t productId) { return (productId >> 8) & 0xFF; }

// ---- Queueing (any thread) ----------------------------------------------------------------------
int32_t Glob_QueueToObservers(int32_t channel, uint32_t modelId, int32_t value);
int32_t Glob_QueueToObserversExceptSlot(int32_t channel, uint32_t modelId, int32_t value, uint32_t slotEndpoint);
int32_t Glob_QueueToSerialObservers(int32_t channel, uint32_t modelId, int32_t value);
// Class 0xA00 or 0xE00 only (else -1); the queue refers to the live text, the argument is unused.
int32_t Glob_QueueStringToObservers(int32_t channel, uint32_t modelId, std::string_view text);
// 0 queued (or not meant for this observer's class filter), -1 disabled, filtered out or no room.
int32_t Glob_QueueToObserver(int observer, int32_t channel, uint32_t address, int32_t value);
// Buffer indexes; -1 when there is none.
int Glob_PickQueueBuffer(int observer);   // a pending buffer with room, else the first free one
int Glob_NextBufferToSend(int observer);  // none while one is in flight; else send-again, else oldest pending
int Glob_SentBuffer(int observer);        // the buffer in state sent

// ---- Send pass and acknowledgements (main task) ------------------------------------------------
// The send pass; true when it ran (its interval had passed and no client held the message).
bool Glob_Retransmit(GlobNode* node);
// True while the send pass has work: an enabled observer with a buffer waiting, in flight or to
// be sent again, or with missed values while it still answers. Takes the model lock.
bool Glob_SendPassHasWork();
// A request of the main task's own, sent at once from the pass when the message and the client
// side are free (else -8, for a later pass); its answer (awaitCommand, about channel) is taken in
// when it comes, with nobody waiting for it.
int Glob_SendFromPass(GlobNode* node, std::span<const uint8_t> to, std::span<const uint8_t> payload, int awaitCommand,
                      int32_t channel);
// Builds the update of a buffer into the payload (entries that fit, their true count); the
// number of entries it carries, or a negative code. Takes the model lock itself.
int Glob_SendUpdate(GlobNode* node, int observer, int buffer);
void Glob_AddressObserver(GlobNode* node, int observer);
void Glob_OnObserverAck(GlobNode* node, const VQM_Block* slotAddress, int32_t ack);
// 20 ms per accepted observer from six on, else 100 ms.
uint32_t Glob_UpdateInterval();
// The Network node's count of accepted observers.
void Glob_SetAcceptedObservers(int32_t count);
int32_t Glob_AcceptedObservers();

// ---- Client calls (window thread or console task) ----------------------------------------------
// 1 when the node's message slot is free, else 0. Holds the send pass off for 1,000 ms; a client
// call made through Glob_ClientRequest(Ex) ends the hold when it returns.
int Glob_WaitIdle(GlobNode* node);
// 0 when the awaited answer was taken in, else -8.
int Glob_WaitResponse(GlobNode* node);
// A whole client exchange: waits for the slot (-8 with timeoutText when it stays busy), sends
// payload to the address (To bytes, or a local endpoint when to is empty), and when
// awaitCommand is not 0 waits for the answer of that command. The 132 answer's result is put in
// *result when given.
int Glob_ClientRequest(GlobNode* node, std::span<const uint8_t> to, int localEndpoint, std::span<const uint8_t> payload,
                       int awaitCommand, const char* timeoutText, int32_t* result = nullptr);
// The same; with wait false the awaited answer is taken in when it comes but nobody waits.
// awaitChannel names the channel a 131 answer must be about (-1 any).
int Glob_ClientRequestEx(GlobNode* node, std::span<const uint8_t> to, int localEndpoint,
                         std::span<const uint8_t> payload, int awaitCommand, bool wait, const char* timeoutText,
                         int32_t* result = nullptr, int32_t awaitChannel = -1);

// UiNotify of a channel code, and of the linked partner when linked or the link changed.
void Glob_NotifyChannel(int32_t code, int32_t linkChanged);

// ---- Receiving (main task; the protocol unit) --------------------------------------------------
// Points the message's payload at the node's answer buffer holding these bytes; returns 2.
int Glob_Answer(VQM_Message* message, std::span<const uint8_t> bytes);
// The command a client waits for (0 none); a response for anything else is discarded.
int Glob_AwaitedCommand();
// The channel of the get request in flight (-1 any): an answer about another channel is a late
// answer to an earlier request.
int32_t Glob_AwaitedChannel();
// Takes the awaited answer: 1 when command was awaited (the waiter is then signalled by
// Glob_FinishAwait), else 0.
int Glob_TakeAwait(int command);
void Glob_FinishAwait(int32_t result);
// When the awaited request was handed to the node (ms).
uint32_t Glob_AwaitedSince();
// Tests and fuzzing: as if a client were waiting for this command (and channel).
void Glob_SetAwaitForTest(int command, int32_t channel);

// ---- Hooks -------------------------------------------------------------------------------------
// The preset commands 136..142. The handler gets the whole request payload and answers a
// completion code (to answer with bytes, Glob_Answer).
using GlobPresetCommandHandler = int (*)(GlobNode* node, VQM_Message* message, std::span<const uint8_t> payload);

// What the node reaches above itself: the meter service, the UDP slot device's discovery and the
// preset store. The program fills the record at start; every member has a safe default.
struct GlobHooks {
    // Meter_Enable: the meter service off and on around a scene recall (command 134, presets,
    // channel apply). Empty: nothing.
    void (*meterEnable)(int32_t on) = nullptr;
    // Hands the advertised service text to the UDP slot device's discovery. Empty: nothing.
    void (*advertiseServiceText)(const char* text) = nullptr;
    // The service text the UDP discovery holds for a node of this serial number (slot kind 5):
    // copies at most 63 characters and a terminator into out (64 bytes); 1 when found, else 0.
    // Empty: never found.
    int (*serviceTextOf)(uint32_t serial, char* out64) = nullptr;
    // GlobPreset_OnCommand. Empty: the commands answer -11.
    GlobPresetCommandHandler presetCommand = nullptr;
};
// The record is copied.
void Glob_SetHooks(const GlobHooks& hooks);
GlobHooks Glob_Hooks();
void Glob_MeterEnable(int32_t on);
int Glob_LookupServiceText(uint32_t serial, char* out64);
void Glob_AdvertiseServiceText(const char* text);
// The preset command through the hook; -11 without one.
int Glob_PresetCommand(GlobNode* node, VQM_Message* message, std::span<const uint8_t> payload);

// ---- What the queue files share ----------------------------------------------------------------
// VQMGlob.cpp keeps the observer table and, per observer, the index of what it has queued;
// VQMGlobCatchUp.cpp queues a change to every observer at once and remembers, and sends again
// once there is room, what an observer could not be given. Nothing else uses what follows. Each
// of the two files calls into the other, so this stands here rather than in a header of either,
// whose includes would then come round to themselves. Everything here is guarded by the model
// lock.
namespace globqueue {

// ---- The queues and their index (VQMGlob.cpp) ---------------------------------------------------

extern ObserverRecord observers[GLOB_OBSERVERS];

// Per observer an index of the queued addresses, so that coalescing a change costs a lookup
// instead of a walk over up to 1,575 entries (a scene queues thousands of values to fifty
// observers). A slot names buffer << 9 | position, plus 1; every hit is checked against the
// buffer, so entries left behind by a send are skipped. After entries move the observer's
// generation goes up, which retires every slot at once; the index is then rebuilt from the
// buffers when it is next used.
//
// Values of a channel (0..64) get a direct table: every value id queued gets a small number on
// first use, and (channel, number) names one row holding a slot for each of the fifty observers,
// so one queue call walks one short row. Addresses outside it (other channels, or more distinct
// ids than numbers) go through a hash table per observer.
inline constexpr int kDirectChannels = MODEL_ALL_CHANNELS + 1;
inline constexpr int kDirectIds = 512;
inline constexpr size_t kDirectRows = size_t(kDirectChannels) * kDirectIds;
inline constexpr uint32_t kNoRow = 0xFFFFFFFFu;
// (generation << 16) | slot, row-major: [channel * kDirectIds + number][observer].
extern uint32_t directSlots[kDirectRows * GLOB_OBSERVERS];
// Per row a bit for every observer that may hold a slot of its current generation there: set
// with each slot written, made exact again whenever the row's slots are compared. A scene's
// values that full observers refuse then cost one word each instead of the row's four lines.
extern uint64_t rowHolders[kDirectRows];

// What a queue call needs of each observer's index, side by side so fifty fit in a few cache
// lines. appendBuffer: the buffer a new entry goes into while it is pending and has room, so the
// choice is not made again for every entry (-1: make it again); full: no buffer took the last
// entry, and none has been freed since.
struct QueueState {
    uint16_t generation = 0;  // 0 until the first rebuild
    bool valid = false;
    bool full = false;
    int8_t appendBuffer = -1;
};
extern QueueState queueStates[GLOB_OBSERVERS];
// Side by side for a queue call: each observer's generation << 16, and a bit per observer that
// is full with a valid index (such an observer takes only addresses it holds).
extern uint32_t generationTags[GLOB_OBSERVERS];
extern uint64_t passable;
// Observers whose ProductId is a remote's: they take only the classes a remote shows, so a value
// of another class passes all of them over at once, without reading their records.
extern uint64_t remoteObservers;
inline constexpr uint64_t kAllObservers = (uint64_t{1} << GLOB_OBSERVERS) - 1;

// What queueing answers when the observer would take the value but has no room for it.
inline constexpr int32_t kNoRoom = -2;

inline uint32_t& DirectSlot(uint32_t row, int observer)
{
    return directSlots[size_t(row) * GLOB_OBSERVERS + size_t(observer)];
}

inline bool InFlight(const UpdateBuffer& b)
{
    return b.state == UpdateState::Sent || b.state == UpdateState::SendAgain;
}

// The entries still waiting to go out: a pending buffer's, and those of the buffer in flight
// behind what was sent.
inline bool Searchable(const UpdateBuffer& b, uint32_t position)
{
    if (b.state == UpdateState::Pending) {
        return position < b.count;
    }
    return InFlight(b) && position >= b.sentCount && position < b.count;
}

// The position takes nine bits (315 entries), so a slot is taken apart by a shift and a mask.
inline constexpr int kSlotPositionBits = 9;
static_assert(GLOB_BUFFER_ENTRIES <= (1 << kSlotPositionBits) && GLOB_BUFFERS << kSlotPositionBits < 0xFFFF);

inline uint16_t SlotOf(int buffer, uint32_t position)
{
    return static_cast<uint16_t>(((static_cast<uint32_t>(buffer) << kSlotPositionBits) | position) + 1);
}
// Of a slot that is not 0.
inline uint32_t SlotBuffer(uint32_t slot) { return (slot - 1) >> kSlotPositionBits; }
inline uint32_t SlotPosition(uint32_t slot) { return (slot - 1) & ((1u << kSlotPositionBits) - 1); }

// The classes a remote takes, as one bit per class, so the test is a shift instead of a walk
// whose exit the processor cannot guess (a scene alternates classes a remote takes and classes
// it does not).
inline constexpr uint32_t kRemoteClasses[8] = {MODEL_CLASS_INPUT,   MODEL_CLASS_ON,      MODEL_CLASS_LINK,
                                               MODEL_CLASS_PRESENT, MODEL_CLASS_CHANNEL, MODEL_CLASS_GEQ,
                                               MODEL_CLASS_NAME,    MODEL_CLASS_SYSTEM};
inline constexpr uint32_t kRemoteClassBits = [] {
    uint32_t bits = 0;
    for (uint32_t c : kRemoteClasses) {
        bits |= 1u << (c >> 8);
    }
    return bits;
}();
inline bool RemoteTakes(uint32_t address) { return ((kRemoteClassBits >> ((address >> 8) & 0xF)) & 1u) != 0; }

// The row of an address in the direct table, giving its id a number when it has none yet; kNoRow
// when it has no row.
uint32_t DirectRow(uint32_t address);
// Queues one entry for one observer; the caller holds the model lock. row: the address's row in
// the direct table, or kNoRow. 0 queued (or not a class the observer takes), -1 not meant for
// it, kNoRoom.
int32_t QueueLocked(int observer, int32_t channel, uint32_t address, uint32_t row, int32_t value);
// The entry of the address still waiting to go out to the observer, if there is one.
bool FindWaiting(int observer, uint32_t address, UpdateBuffer** buffer, uint32_t* position);
// Entries moved or went away: the index is rebuilt before its next use, and a buffer may have
// room again.
void IndexInvalidate(int observer);

// ---- The catch-up (VQMGlobCatchUp.cpp) ----------------------------------------------------------

// Remembers that the observers in who could not be given this change.
void RememberMissed(uint64_t who, int32_t channel, uint32_t id);
// The first count entries of a buffer went unanswered to its last send: the observer misses
// them, and what it missed waits until it shows it is there again (ReleaseMissed).
void RememberDropped(int observer, const UpdateBuffer& b, uint32_t count);
// The observer answered, or discovery found it: what it missed may go out again.
void ReleaseMissed(int observer);
void ForgetMissed(int observer);
// Observers with missed values to send once they have room.
uint64_t MissedToSend();
// Sends an observer what it missed, as far as its buffers have room; the rest stays marked for
// the next room.
void SendMissed(int observer);

}  // namespace globqueue
