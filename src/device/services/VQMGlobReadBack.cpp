#include "device/services/VQMGlobReadBack.h"

#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "device/model/Model.h"
#include "device/services/VQMGlob.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlobMsg.h"

namespace {

// Per channel, guarded by the model lock. Classes are bits 1 << (id >> 8 & 0xF).
struct ChannelCross {
    uint16_t ownSeen = 0;   // classes changed here, with their last time
    uint16_t peerSeen = 0;  // classes another node's set or update wrote, with their last time
    uint32_t ownAt[16] = {};
    uint32_t peerAt[16] = {};
    uint32_t lastChange = 0;  // of either kind: the channel is quiet from here
    uint16_t contested = 0;   // classes to read back
    uint16_t asked = 0;       // classes of the read-back waiting for its answer
    uint32_t askedAt = 0;
    int tries = 0;
    // A read-back can come before another node's update reaches the unit: that node sends it
    // again for up to its resend horizon after the channel's last change. So the classes of a
    // read-back are asked once more when that horizon has passed (followUp, at followUpAt), and
    // at once when another node's update of one of them arrives meanwhile. The second asking
    // schedules no third (classes in chained are those whose answer schedules one).
    uint16_t chained = 0;
    uint16_t followUp = 0;
    uint32_t followUpAt = 0;
};

ChannelCross crosses[MODEL_CHANNELS];
uint64_t busyChannels = 0;  // channels with classes contested, asked or to be followed up

// Per channel and value (by Glob_ChannelValueKey): when it was last written here, by a change
// made here or by another node's set or update, and when by a change made here. A get answer
// says what the unit ran when the request reached it, so it is older than any such write made
// after the request left.
// And when a unit last acknowledged an update of a change made here: a get that left before
// then may have been answered before the unit took the update.
struct ValueMarks {
    uint32_t writtenAt[GLOB_CHANNEL_VALUES] = {};
    uint32_t ownAt[GLOB_CHANNEL_VALUES] = {};
    uint32_t ownTakenAt[GLOB_CHANNEL_VALUES] = {};
    uint64_t written[2] = {};  // which marks are set
    uint64_t own[2] = {};
};
ValueMarks marks[MODEL_CHANNELS];

bool Has(const uint64_t (&bits)[2], int key) { return ((bits[key >> 6] >> (key & 63)) & 1u) != 0; }
void Set(uint64_t (&bits)[2], int key) { bits[key >> 6] |= uint64_t{1} << (key & 63); }

// A mark at or after since, both within the clock's wrap of now.
bool AtOrAfter(uint32_t mark, uint32_t since, uint32_t now) { return now - mark <= now - since; }

// The classes a channel's get answer carries, as a unit answers them.
constexpr uint16_t kChannelClassBits = [] {
    uint16_t bits = 0;
    for (const GlobChannelClass& c : GLOB_CHANNEL_CLASSES) {
        bits |= static_cast<uint16_t>(1u << (c.cls >> 8));
    }
    return bits;
}();

// Own updates still on their way to a unit: the unit would answer what it ran before them.
constexpr uint32_t kUnitWaitMs = GLOB_RESEND_HORIZON_MS;

bool UpdatesToUnitsWaiting()
{
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        const ObserverRecord* o = Glob_Observer(i);
        if (o->state == OBSERVER_FREE || o->updatesEnabled == 0 || ProductId_Kind(o->info.productId) != 1) {
            continue;
        }
        for (const UpdateBuffer& b : o->buffers) {
            if (b.state != UpdateState::Free && b.count > 0) {
                return true;
            }
        }
    }
    return false;
}

void Note(int32_t channel, uint32_t modelId, bool own)
{
    // A change to every channel (a paste or reset of all) is each channel's change.
    if (channel == MODEL_ALL_CHANNELS) {
        for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
            Note(ch, modelId, own);
        }
        return;
    }
    const uint32_t cls = (modelId >> 8) & 0xF;
    if (channel < 0 || channel >= MODEL_CHANNELS || ((kChannelClassBits >> cls) & 1u) == 0) {
        return;
    }
    const uint16_t bit = static_cast<uint16_t>(1u << cls);
    const uint32_t now = Time_GetMs();
    ModelLockGuard lock;
    if (const int key = Glob_ChannelValueKey(modelId); key >= 0) {
        ValueMarks& m = marks[channel];
        m.writtenAt[key] = now;
        Set(m.written, key);
        if (own) {
            m.ownAt[key] = now;
            Set(m.own, key);
        }
    }
    ChannelCross& c = crosses[channel];
    if (own) {
        c.ownSeen |= bit;
        c.ownAt[cls] = now;
    } else {
        c.peerSeen |= bit;
        c.peerAt[cls] = now;
    }
    c.lastChange = now;
    const bool crossed = (c.ownSeen & c.peerSeen & bit) != 0 && (c.ownAt[cls] - c.peerAt[cls] < GLOB_CROSS_WINDOW_MS ||
                                                                 c.peerAt[cls] - c.ownAt[cls] < GLOB_CROSS_WINDOW_MS);
    // Another node's update of a class read back (or being read back) may have reached the unit
    // after the read-back: ask again.
    const bool readBackOlder = !own && ((c.followUp | c.asked) & bit) != 0;
    if (crossed || readBackOlder) {
        if ((c.contested | c.asked) == 0) {
            c.tries = 0;
        }
        c.contested |= bit;
        c.chained |= bit;
    }
    if (own && c.asked != 0) {
        c.contested |= c.asked;  // the answer on its way may be older than this change
    }
    if ((c.contested | c.asked | c.followUp) != 0) {
        busyChannels |= uint64_t{1} << channel;
    }
}

}  // namespace

void Glob_NoteOwnChange(int32_t channel, uint32_t modelId) { Note(channel, modelId, true); }
void Glob_NotePeerChange(int32_t channel, uint32_t modelId) { Note(channel, modelId, false); }

namespace {

// The ids of a read-back that is due now (at most 16, the string classes with their mode bits),
// or 0 when none is; the channel in *channel.
int ReadBackDue(uint32_t now, int32_t* channel, uint32_t* ids)
{
    ModelLockGuard lock;
    for (uint64_t busy = busyChannels; busy != 0; busy &= busy - 1) {
        const int ch = __builtin_ctzll(busy);
        ChannelCross& c = crosses[ch];
        if (c.asked != 0) {
            if (now - c.askedAt <= GLOB_RESPONSE_WAIT_MS) {
                continue;
            }
            // No answer (lost, or taken by a client's request meanwhile): ask again, a few times.
            if (c.tries < GLOB_READ_BACK_TRIES) {
                c.contested |= c.asked;
            }
            c.asked = 0;
        }
        if (c.followUp != 0 && c.contested == 0 && static_cast<int32_t>(now - c.followUpAt) >= 0) {
            c.contested = c.followUp;
            c.followUp = 0;
            c.tries = 0;
        }
        if (c.contested == 0) {
            if (c.followUp == 0) {
                busyChannels &= ~(uint64_t{1} << ch);
            }
            continue;
        }
        if (now - c.lastChange < GLOB_READ_BACK_QUIET_MS ||
            (now - c.lastChange < kUnitWaitMs && UpdatesToUnitsWaiting())) {
            continue;
        }
        int n = 0;
        for (uint32_t cls = 1; cls < 16; ++cls) {
            if (((c.contested >> cls) & 1u) == 0) {
                continue;
            }
            if (cls == (MODEL_CLASS_NAME >> 8) || cls == (MODEL_CLASS_PRESET_NAME >> 8)) {
                ids[n++] = ModelId_Make(cls << 8, 0, MODEL_MODE_STRING);
            } else if (cls == (MODEL_CLASS_LOOK >> 8)) {
                ids[n++] = MODEL_CLASS_LOOK;
                ids[n++] = MODEL_CLASS_LOOK | 1;
            } else {
                ids[n++] = cls << 8;
            }
        }
        *channel = ch;
        return n;
    }
    return 0;
}

void ReadBackSent(int32_t channel, uint32_t now)
{
    ModelLockGuard lock;
    ChannelCross& c = crosses[channel];
    c.asked = c.contested;
    c.contested = 0;
    c.askedAt = now;
    ++c.tries;
}

}  // namespace

void Glob_ReadBackPass(GlobNode* node, uint32_t now)
{
    int32_t channel = -1;
    uint32_t ids[16];
    const int n = ReadBackDue(now, &channel, ids);
    if (n <= 0) {
        return;
    }
    int32_t entry = -1;
    int32_t input = -1;
    uint8_t to[GLOB_TO_CAPACITY];
    const int toLength = Glob_FindChannelSource(channel, &entry, &input) == 0 && entry != 0
                             ? Glob_AddressDevice(entry, to, sizeof to)
                             : -1;
    uint8_t payload[VQM_MESSAGE_BUFFER_SIZE];
    const int length = toLength < 0 ? -1 : GlobMsg_EncodeGetRequest(payload, -1, channel, n, ids);
    if (length < 0) {
        // No unit runs the channel: there is nothing to read back.
        ReadBackSent(channel, now);
        Glob_ReadBackAnswered(channel);
        return;
    }
    if (Glob_SendFromPass(node, std::span<const uint8_t>(to, static_cast<size_t>(toLength)),
                          std::span<const uint8_t>(payload, static_cast<size_t>(length)), GLOB_CMD_GET, channel) != 0) {
        return;  // the message is taken: a later pass
    }
    ReadBackSent(channel, now);
    if (Node_HasFlags(&node->head, VQM_FLAG_TRACE)) {
        Trace_Printf("Global::Read back Ch[%i] Classes[%i]\n", static_cast<int>(channel) + 1, n);
    }
}

bool Glob_ReadBackPending()
{
    ModelLockGuard lock;
    return busyChannels != 0;
}

void Glob_ReadBackAnswered(int32_t channel)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return;
    }
    ModelLockGuard lock;
    ChannelCross& c = crosses[channel];
    const uint16_t again = c.asked & c.chained;
    if (again != 0) {
        c.followUp |= again;
        c.followUpAt = c.lastChange + kUnitWaitMs;
        c.chained &= static_cast<uint16_t>(~again);
    }
    c.asked = 0;
    if (c.contested == 0) {
        c.tries = 0;
        if (c.followUp == 0) {
            busyChannels &= ~(uint64_t{1} << channel);
        }
    }
}

void Glob_ReadBackReset()
{
    ModelLockGuard lock;
    for (ChannelCross& c : crosses) {
        c = ChannelCross{};
    }
    for (ValueMarks& m : marks) {
        m = ValueMarks{};
    }
    busyChannels = 0;
}

bool Glob_ChangedHereSince(int32_t channel, uint32_t modelId, uint32_t since)
{
    const int key = Glob_ChannelValueKey(modelId);
    if (channel < 0 || channel >= MODEL_CHANNELS || key < 0) {
        return false;
    }
    ModelLockGuard lock;
    const ValueMarks& m = marks[channel];
    return Has(m.own, key) && AtOrAfter(m.ownAt[key], since, Time_GetMs());
}

void Glob_NoteUnitTookUpdates(const UpdateBuffer& buffer)
{
    const uint32_t now = Time_GetMs();
    for (uint32_t e = 0; e < buffer.count && e < GLOB_BUFFER_ENTRIES; ++e) {
        const int32_t channel = GlobAddress_Channel(buffer.addresses[e]);
        const int key = Glob_ChannelValueKey(GlobAddress_Id(buffer.addresses[e]));
        if (channel < 0 || channel >= MODEL_CHANNELS || key < 0 || !Has(marks[channel].own, key)) {
            continue;
        }
        marks[channel].ownTakenAt[key] = now;
    }
}

GlobValueSet Glob_AnswerKeeps(int32_t channel, uint32_t since)
{
    GlobValueSet keep;
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return keep;
    }
    const uint32_t now = Time_GetMs();
    ModelLockGuard lock;
    const ValueMarks& m = marks[channel];
    for (int key = 0; key < GLOB_CHANNEL_VALUES; ++key) {
        if (Has(m.written, key) && AtOrAfter(m.writtenAt[key], since, now)) {
            keep.Add(key);
        }
        // An own update a unit took only after the request left: the answer may be older.
        if (Has(m.own, key) && AtOrAfter(m.ownTakenAt[key], since, now)) {
            keep.Add(key);
        }
    }
    // Updates of this station still on their way to a unit, acknowledged or not yet sent: the
    // unit runs them after it answered.
    for (int i = 0; i < GLOB_OBSERVERS; ++i) {
        const ObserverRecord* o = Glob_Observer(i);
        if (o->state == OBSERVER_FREE || o->updatesEnabled == 0 || ProductId_Kind(o->info.productId) != 1) {
            continue;
        }
        for (const UpdateBuffer& b : o->buffers) {
            if (b.state == UpdateState::Free) {
                continue;
            }
            for (uint32_t e = 0; e < b.count && e < GLOB_BUFFER_ENTRIES; ++e) {
                if (GlobAddress_Channel(b.addresses[e]) != channel) {
                    continue;
                }
                if (const int key = Glob_ChannelValueKey(GlobAddress_Id(b.addresses[e])); key >= 0) {
                    keep.Add(key);
                }
            }
        }
    }
    return keep;
}

int32_t Glob_QueueOwnChange(int32_t channel, uint32_t modelId, int32_t value)
{
    Glob_NoteOwnChange(channel, modelId);
    return Glob_QueueToObservers(channel, modelId, value);
}

int32_t Glob_QueueOwnString(int32_t channel, uint32_t modelId, std::string_view text)
{
    Glob_NoteOwnChange(channel, modelId);
    return Glob_QueueStringToObservers(channel, modelId, text);
}
