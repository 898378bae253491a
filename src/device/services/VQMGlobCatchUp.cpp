#include "device/services/VQMGlob.h"

#include "VQKernel/VQWake.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/services/VQMGlobMsg.h"

#include <array>

using namespace globqueue;

namespace {

// Values an observer could not be given: a change its buffers had no room for, or the content of
// a buffer dropped after its last unanswered send. Nothing on the wire says so, so without this
// the observer would keep its old value for good. What it missed is kept as one bit per observer
// for each value of the model it can be sent (a key), whatever was queued for it and however
// often; once its buffers have room again, the current value of each key goes in, and the bits
// are cleared. The memory is fixed: a word of observer bits per key.
//
// Keys: the 108 values of each channel in the order a whole-channel answer lists them, then the
// system values and the 0xF00 values. The live and both-images targets are kept apart by a
// second set of bits, so a value sent again writes the images the lost change would have.
constexpr int kChannelKeys = GLOB_CHANNEL_VALUES;
constexpr int kSystemKeyBase = MODEL_CHANNELS * kChannelKeys;
constexpr int kF00Keys = 256;
constexpr int kSystemKeys = SYSTEM_VALUES + kF00Keys;
constexpr int kMissedKeys = kSystemKeyBase + kSystemKeys;
constexpr int kMissedGroups = MODEL_CHANNELS + 1;  // the channels, then the system values

// The id of a channel's key (0..107); 0, which has no key, for any other number.
constexpr uint32_t ChannelKeyId(int key)
{
    for (const GlobChannelClass& c : GLOB_CHANNEL_CLASSES) {
        if (key >= c.firstKey && key < c.firstKey + c.count) {
            return ModelId_Make(c.cls, static_cast<uint32_t>(key - c.firstKey), c.mode);
        }
    }
    return 0;
}

// Per class (id >> 8 & 0xF), its first key and how many values it has; none for the classes of
// no channel value.
struct ClassKeys {
    int first = -1;
    int count = 0;
};
constexpr std::array<ClassKeys, 16> kKeysByClass = [] {
    std::array<ClassKeys, 16> keys{};
    for (const GlobChannelClass& c : GLOB_CHANNEL_CLASSES) {
        keys[(c.cls >> 8) & 0xF] = {c.firstKey, c.count};
    }
    return keys;
}();

// The key of a channel value, -1 for none. Mode and target are not looked at, nor the index of a
// class of one value, which the model does not look at either.
constexpr int ChannelKeySlot(uint32_t id)
{
    const ClassKeys& k = kKeysByClass[(id >> 8) & 0xF];
    const uint32_t index = id & 0xFF;
    if (k.count == 1) {
        return k.first;
    }
    return index < static_cast<uint32_t>(k.count) ? k.first + static_cast<int>(index) : -1;
}

// Every key names an id whose key it is, and every id (class and index) names either the key of
// its own class and index (any index in a class of one value) or none: the table's counts and
// first keys agree, no two values share a key, and every id outside the table maps to -1.
constexpr bool ChannelKeysRoundTrip()
{
    for (int key = 0; key < kChannelKeys; ++key) {
        if (ChannelKeySlot(ChannelKeyId(key)) != key) {
            return false;
        }
    }
    for (uint32_t id = 0; id < 0x1000; ++id) {
        const int key = ChannelKeySlot(id);
        if (key == -1) {
            continue;
        }
        if (key < 0 || key >= kChannelKeys) {
            return false;
        }
        const uint32_t named = ChannelKeyId(key) & 0xFFF;
        const bool oneValue = kKeysByClass[(id >> 8) & 0xF].count == 1;
        if ((named & 0xF00) != (id & 0xF00) || (!oneValue && named != id)) {
            return false;
        }
    }
    return true;
}
static_assert(ChannelKeysRoundTrip());

uint64_t missedBy[kMissedKeys];        // per key, the observers that miss it
uint64_t missedBoth[kMissedKeys];      // of those, the ones whose lost change wrote both images
uint64_t missedGroups[kMissedGroups];  // per channel (and the system group), observers with a key there
uint64_t missedAny = 0;
// Observers whose last buffer went unanswered five times: what they missed waits until they show
// they are there again (an acknowledgement, or discovery finding them), so that a node that has
// gone is not sent the same values over and over until it is forgotten.
uint64_t missedHeld = 0;

// The keys of a group: a channel's, or (the last group) the system values'.
constexpr int GroupFirst(int group) { return group * kChannelKeys; }
constexpr int GroupEnd(int group) { return group < MODEL_CHANNELS ? GroupFirst(group) + kChannelKeys : kMissedKeys; }

void MarkKey(uint64_t who, int key, int group, bool both)
{
    missedBy[key] |= who;
    if (both) {
        missedBoth[key] |= who;
    }
    missedGroups[group] |= who;
    missedAny |= who;
}

// A lost change can be made good only where it wrote the live values or both images.
bool WritesLive(const ModelIdFields& f) { return f.target == MODEL_TARGET_LIVE || f.target == MODEL_TARGET_BOTH; }

// The key of a system or 0xF00 value whose lost change can be sent again, -1 for none.
int SystemKeyOf(uint32_t id)
{
    const ModelIdFields f = ModelId_Decode(id);
    if ((f.cls != MODEL_CLASS_SYSTEM && f.cls != MODEL_CLASS_F00) || !WritesLive(f) || f.mode == MODEL_MODE_STRING ||
        (f.cls == MODEL_CLASS_SYSTEM && f.index >= SYSTEM_VALUES)) {
        return -1;
    }
    return kSystemKeyBase + (f.cls == MODEL_CLASS_SYSTEM ? 0 : SYSTEM_VALUES) + static_cast<int>(f.index);
}

// The key within its channel of a channel value whose lost change can be sent again, -1 for
// none: the names go as text, every other value as a number.
int ChannelSlotOf(uint32_t id)
{
    const ModelIdFields f = ModelId_Decode(id);
    const bool text = f.cls == MODEL_CLASS_NAME || f.cls == MODEL_CLASS_PRESET_NAME;
    if (!WritesLive(f) || text != (f.mode == MODEL_MODE_STRING)) {
        return -1;
    }
    return ChannelKeySlot(id);
}

// The key of each row of the direct table, worked out when a row first has a refusal to remember
// (a row names one address for good): key + 1, 0 not yet known, kRowKeyOther when the address
// has no key or stands for every channel.
constexpr uint16_t kRowKeyOther = 0xFFFF;
static_assert(kMissedKeys < kRowKeyOther);
uint16_t rowKeys[kDirectRows];

// RememberMissed for an address of the direct table: a scene that meets full observers remembers
// thousands of values, each at the cost of a lookup.
void RememberMissedAt(uint64_t who, uint32_t row, int32_t channel, uint32_t id)
{
    if (who == 0) {
        return;
    }
    uint16_t& known = rowKeys[row];
    if (known == 0) {
        known = kRowKeyOther;
        if (const int slot = ChannelSlotOf(id); slot >= 0 && channel >= 0 && channel < MODEL_CHANNELS) {
            known = static_cast<uint16_t>(channel * kChannelKeys + slot + 1);
        }
    }
    if (known == kRowKeyOther) {
        RememberMissed(who, channel, id);
        return;
    }
    MarkKey(who, known - 1, channel, ModelId_Decode(id).target == MODEL_TARGET_BOTH);
}

// QueueLocked for an address of the direct table, without its general steps in the cases a
// scene brings thousands of times: an observer that does not take the value, a value queued
// already, a full observer, and a new value while the newest pending buffer has room. Its tests
// run in QueueLocked's order, so the outcome is the same; whatever else comes (an index to
// rebuild, a buffer to choose) it leaves to QueueLocked untouched.
enum class Fast { Slow, Done, Appended, Refused };

inline __attribute__((always_inline)) Fast QueueFast(ObserverRecord& o, int observer, int32_t channel, uint32_t address,
                                                     uint32_t* rowSlots, int32_t value, bool remoteTakes, bool add)
{
    if (o.updatesEnabled == 0 || (o.channelFilter != MODEL_ALL_CHANNELS && o.channelFilter != channel) ||
        (!remoteTakes && ProductId_Kind(o.info.productId) == 2)) {
        return Fast::Done;
    }
    const QueueState q = queueStates[observer];
    if (!q.valid) {
        return Fast::Slow;
    }
    const uint32_t slot = rowSlots[observer];
    const uint32_t tag = generationTags[observer];
    if ((slot & 0xFFFF0000u) == tag && (slot & 0xFFFFu) != 0) {
        UpdateBuffer& b = o.buffers[SlotBuffer(slot & 0xFFFFu)];
        const uint32_t i = SlotPosition(slot & 0xFFFFu);
        if (Searchable(b, i) && b.addresses[i] == address) {
            b.values[i] =
                add ? static_cast<int32_t>(static_cast<uint32_t>(b.values[i]) + static_cast<uint32_t>(value)) : value;
            if (b.state == UpdateState::Pending) {
                b.sends = 0;
            }
            return Fast::Done;
        }
    }
    if (q.full) {
        return Fast::Refused;
    }
    if (q.appendBuffer < 0) {
        return Fast::Slow;
    }
    UpdateBuffer* const b = o.buffers + q.appendBuffer;
    const uint32_t n = b->count;
    if (b->state != UpdateState::Pending || n >= GLOB_BUFFER_ENTRIES) {
        return Fast::Slow;
    }
    uint32_t* const addresses = b->addresses;
    int32_t* const values = b->values;
    addresses[n] = address;
    values[n] = value;
    rowSlots[observer] = tag | SlotOf(q.appendBuffer, n);
    b->count = n + 1;
    b->sends = 0;
    return Fast::Appended;
}

// One lock and one row lookup for all fifty observers. everyone: accept takes every observer in
// use, so the observers passed over need not be read to know they missed the value.
template <bool everyone, typename Accept>
int32_t QueueWhere(int32_t channel, uint32_t id, int32_t value, Accept accept)
{
    const uint32_t address = ModelId_WireAddress(channel, id);
    // The send pass has work now, and the main task may be asleep.
    WakeAtScopeEnd wake;
    ModelLockGuard lock;
    const uint32_t row = DirectRow(address);
    // An observer whose buffers are all taken and which has nothing queued at this address would
    // refuse the entry whatever its record says: it is passed over without reading its record.
    // The row's holder bits tell which observers may have it queued; when any of them is full,
    // the row's slots are checked against the generations, which makes the bits exact again.
    const bool remote = RemoteTakes(address);
    const bool add = ModelId_Decode(address).mode == MODEL_MODE_ADD;
    uint64_t visit = remote ? kAllObservers : kAllObservers & ~remoteObservers;
    if (row != kNoRow && (visit & passable & rowHolders[row]) != 0) {
        const uint32_t* entries = &DirectSlot(row, 0);
        uint64_t current = 0;
        for (int k = 0; k < GLOB_OBSERVERS; ++k) {
            current |= static_cast<uint64_t>((entries[k] & 0xFFFF0000u) == generationTags[k]) << k;
        }
        rowHolders[row] = current;
    }
    // The observers that had no room: they are sent the value's current state once they have.
    uint64_t refused = 0;
    if (row == kNoRow) {
        for (; visit != 0; visit &= visit - 1) {
            const int i = __builtin_ctzll(visit);
            if (observers[i].state != OBSERVER_FREE && accept(observers[i]) &&
                QueueLocked(i, channel, address, row, value) == kNoRoom) {
                refused |= uint64_t{1} << i;
            }
        }
        RememberMissed(refused, channel, id);
        return 0;
    }
    // Those passed over are full; whether they take this value at all (updates on, channel
    // filter) is looked at when it is sent again.
    const uint64_t passedOver = visit & passable & ~rowHolders[row];
    if constexpr (everyone) {
        refused = passedOver;
    } else {
        for (uint64_t p = passedOver; p != 0; p &= p - 1) {
            const int i = __builtin_ctzll(p);
            if (observers[i].state != OBSERVER_FREE && accept(observers[i])) {
                refused |= uint64_t{1} << i;
            }
        }
    }
    visit &= ~passedOver;
    uint32_t* const rowSlots = &DirectSlot(row, 0);
    uint64_t appended = 0;
    for (; visit != 0; visit &= visit - 1) {
        const int i = __builtin_ctzll(visit);
        ObserverRecord& o = observers[i];
        if (o.state == OBSERVER_FREE || !accept(o)) {
            continue;
        }
        const Fast fast = QueueFast(o, i, channel, address, rowSlots, value, remote, add);
        if (fast == Fast::Slow) {
            if (QueueLocked(i, channel, address, row, value) == kNoRoom) {
                refused |= uint64_t{1} << i;
            }
        } else if (fast == Fast::Appended) {
            appended |= uint64_t{1} << i;
        } else if (fast == Fast::Refused) {
            refused |= uint64_t{1} << i;
        }
    }
    rowHolders[row] |= appended;
    RememberMissedAt(refused, row, channel, id);
    return 0;
}

// Queues the current value of one missed key for one observer. An entry of the value still
// waiting (set or add, either target) takes the current value as a set: a later add then goes
// behind it instead of into an older entry, and no entry can carry an older state after it.
// 0 done (queued, or nothing to send), kNoRoom.
int32_t SendMissedAgain(int observer, int key, bool both)
{
    int32_t channel = MODEL_ALL_CHANNELS;
    uint32_t id = 0;
    if (key < kSystemKeyBase) {
        channel = key / kChannelKeys;
        id = ChannelKeyId(key % kChannelKeys);
    } else if (const int k = key - kSystemKeyBase; k < SYSTEM_VALUES) {
        id = MODEL_CLASS_SYSTEM | static_cast<uint32_t>(k);
    } else {
        id = MODEL_CLASS_F00 | static_cast<uint32_t>(k - SYSTEM_VALUES);
    }
    const uint32_t target = both ? MODEL_TARGET_BOTH : MODEL_TARGET_LIVE;
    id |= target << 14;
    int32_t value = 0;
    const bool text = ModelId_Decode(id).mode == MODEL_MODE_STRING;
    if (!text && Glob_GetValue(channel, id, &value) != 0) {
        return 0;
    }
    const uint32_t address = ModelId_WireAddress(channel, id);
    if (!text) {
        bool moved = false;
        for (uint32_t t : {MODEL_TARGET_LIVE, MODEL_TARGET_BOTH}) {
            const uint32_t set = ModelId_WireAddress(channel, ModelId_Make(id & 0xF00, id & 0xFF, MODEL_MODE_SET, t));
            const uint32_t add = ModelId_WireAddress(channel, ModelId_Make(id & 0xF00, id & 0xFF, MODEL_MODE_ADD, t));
            UpdateBuffer* setBuffer = nullptr;
            UpdateBuffer* addBuffer = nullptr;
            uint32_t setAt = 0;
            uint32_t addAt = 0;
            const bool hasSet = FindWaiting(observer, set, &setBuffer, &setAt);
            const bool hasAdd = FindWaiting(observer, add, &addBuffer, &addAt);
            if (hasSet) {
                setBuffer->values[setAt] = value;
            }
            if (hasAdd && hasSet) {
                addBuffer->values[addAt] = 0;  // the set carries it
            } else if (hasAdd) {
                addBuffer->addresses[addAt] = set;
                addBuffer->values[addAt] = value;
                moved = true;
            }
        }
        if (moved) {
            IndexInvalidate(observer);
        }
    }
    const int32_t r = QueueLocked(observer, channel, address, DirectRow(address), value);
    return r == kNoRoom ? kNoRoom : 0;
}

}  // namespace

namespace globqueue {

// Addresses that name no value of the model have no current value to send later and are not
// kept; a channel value for channel 64 stands for every channel.
void RememberMissed(uint64_t who, int32_t channel, uint32_t id)
{
    if (who == 0) {
        return;
    }
    const bool both = ModelId_Decode(id).target == MODEL_TARGET_BOTH;
    if (const int key = SystemKeyOf(id); key >= 0) {
        MarkKey(who, key, MODEL_CHANNELS, both);
        return;
    }
    const int slot = ChannelSlotOf(id);
    if (slot < 0 || channel < 0 || channel > MODEL_ALL_CHANNELS) {
        return;
    }
    const int first = channel == MODEL_ALL_CHANNELS ? 0 : channel;
    const int last = channel == MODEL_ALL_CHANNELS ? MODEL_CHANNELS - 1 : channel;
    for (int ch = first; ch <= last; ++ch) {
        MarkKey(who, ch * kChannelKeys + slot, ch, both);
    }
}

void RememberDropped(int observer, const UpdateBuffer& b, uint32_t count)
{
    const uint64_t bit = uint64_t{1} << observer;
    for (uint32_t i = 0; i < count && i < b.count; ++i) {
        RememberMissed(bit, GlobAddress_Channel(b.addresses[i]), GlobAddress_Id(b.addresses[i]));
    }
    missedHeld |= bit;
}

void ReleaseMissed(int observer) { missedHeld &= ~(uint64_t{1} << observer); }

void ForgetMissed(int observer)
{
    const uint64_t keep = ~(uint64_t{1} << observer);
    if ((missedAny & ~keep) != 0) {
        for (int group = 0; group < kMissedGroups; ++group) {
            if ((missedGroups[group] & ~keep) == 0) {
                continue;
            }
            for (int key = GroupFirst(group); key < GroupEnd(group); ++key) {
                missedBy[key] &= keep;
                missedBoth[key] &= keep;
            }
            missedGroups[group] &= keep;
        }
    }
    missedAny &= keep;
    missedHeld &= keep;
}

uint64_t MissedToSend() { return missedAny & ~missedHeld; }

void SendMissed(int observer)
{
    const uint64_t bit = uint64_t{1} << observer;
    if ((missedAny & bit) == 0 || (missedHeld & bit) != 0 || queueStates[observer].full) {
        return;
    }
    const ObserverRecord& o = observers[observer];
    if (o.state == OBSERVER_FREE || o.updatesEnabled == 0) {
        ForgetMissed(observer);
        return;
    }
    for (int group = 0; group < kMissedGroups; ++group) {
        if ((missedGroups[group] & bit) == 0) {
            continue;
        }
        for (int key = GroupFirst(group); key < GroupEnd(group); ++key) {
            if ((missedBy[key] & bit) == 0) {
                continue;
            }
            if (SendMissedAgain(observer, key, (missedBoth[key] & bit) != 0) == kNoRoom) {
                return;
            }
            missedBy[key] &= ~bit;
            missedBoth[key] &= ~bit;
        }
        missedGroups[group] &= ~bit;
    }
    missedAny &= ~bit;
}

}  // namespace globqueue

int Glob_ChannelValueKey(uint32_t modelId) { return ChannelKeySlot(modelId); }

int32_t Glob_QueueToObservers(int32_t channel, uint32_t id, int32_t value)
{
    return QueueWhere<true>(channel, id, value, [](const ObserverRecord&) { return true; });
}

int32_t Glob_QueueToObserversExceptSlot(int32_t channel, uint32_t id, int32_t value, uint32_t slotEndpoint)
{
    return QueueWhere<false>(channel, id, value,
                             [slotEndpoint](const ObserverRecord& o) { return o.slotEndpoint != slotEndpoint; });
}

int32_t Glob_QueueToSerialObservers(int32_t channel, uint32_t id, int32_t value)
{
    return QueueWhere<false>(channel, id, value,
                             [](const ObserverRecord& o) { return o.slotEndpoint == GLOB_SLOT_SERIAL; });
}

int32_t Glob_QueueStringToObservers(int32_t channel, uint32_t id, std::string_view)
{
    const uint32_t cls = id & 0xF00;
    if (cls != MODEL_CLASS_NAME && cls != MODEL_CLASS_PRESET_NAME) {
        return -1;
    }
    const uint32_t stringId = (id & ~0x3000u) | (MODEL_MODE_STRING << 12);
    return Glob_QueueToObservers(channel, stringId, 0);
}
