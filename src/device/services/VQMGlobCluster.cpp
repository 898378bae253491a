/*
 * Keeps the table of cluster devices, in which entry 0 is this station and each entry's input map
 * says which channel an input feeds. Mapping changes are made in the local table first, then
 * presence and the advertised identity text are worked out again from it, and the map is sent to
 * the other present units. Requests for a channel's values go the other way: the table gives the
 * source unit, whose address and encoded message are handed to the client request. The table is
 * read and written under the model lock, which the requests made here do not hold, while the
 * change flags are atomics that need no lock.
 */
#include "device/services/VQMGlobCluster.h"

#include "RORiv/Node/NodeSrlz.h"
#include "RORiv/Slot/SerlWin.h"
#include "RORiv/Slot/Slot.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "VQKernel/VQTime.h"
#include "device/model/Setting.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::atomic<bool> clusterChanged{false};
std::atomic<bool> periodRestart{false};
// Written before periodRestart is set, so whoever takes the restart finds the time of that change
// or of a later one.
std::atomic<uint32_t> changedAtMs{0};
// A copy of the identity built by Glob_BuildInfoString, readable without the model lock.
std::atomic<uint32_t> stationProductId{STATION_PRODUCT_ID};
char serviceText[CLUSTER_SERVICE_TEXT_SIZE] = {};  // under the model lock
// Scratch space of Glob_SortDevices, valid only under the model lock; callers get a copy.
int sortedList[CLUSTER_ENTRIES];

// The count includes this station, so it is never below 1, and the upper limit keeps loops over
// the devices inside the array whatever the stored image holds.
int DeviceCount()
{
    const int count = Model_Image().deviceCount;
    return count < 1 ? 1 : (count > CLUSTER_ENTRIES ? CLUSTER_ENTRIES : count);
}

bool TraceOn() { return Node_HasFlags(&Glob_Node()->head, VQM_FLAG_TRACE); }

// The sort moves table indexes, not entries. This takes no lock itself: Glob_SortDevices holds it
// for the whole sort.
int CompareIndexes(int a, int b, GlobDeviceCompare compare)
{
    const auto& devices = Model_Image().devices;
    return compare(devices[static_cast<size_t>(a)], devices[static_cast<size_t>(b)]);
}

// Other present units (entries 1..count-1).
std::vector<int> OtherPresentUnits()
{
    // The indexes are copied out under the lock so that callers can send to each unit after it is
    // released.
    ModelLockGuard lock;
    std::vector<int> units;
    const int count = DeviceCount();
    for (int e = 1; e < count; ++e) {
        if (Model_Image().devices[static_cast<size_t>(e)].present != 0) {
            units.push_back(e);
        }
    }
    return units;
}

// Asks the unit that feeds a channel for the channel's values, or only for those named in ids.
// Returns 0 without sending when this station is the source, and a negative number when the
// channel has no source or the request cannot be built. The ids array may be changed in place.
int GetChannelImpl(int32_t channel, int32_t n, uint32_t* ids, int32_t invalidate, bool wait)
{
    if (channel < 0 || channel >= MODEL_CHANNELS || n > GLOB_GET_MAX_IDS || (n > 0 && ids == nullptr)) {
        return -1;
    }
    int32_t entry = -1;
    int32_t input = -1;
    const int32_t found = Glob_FindChannelSource(channel, &entry, &input);
    if (found != 0) {
        return found;
    }
    if (entry == 0) {
        return 0;  // this station is the source
    }
    uint8_t to[GLOB_TO_CAPACITY];
    const int toLength = Glob_AddressDevice(entry, to, sizeof to);
    if (toLength < 0) {
        return -1;
    }
    // A negative n passes the check above and means the same as 0: the whole channel.
    if (n < 1) {
        n = 0;
    }
    // Names travel as text, so their mode bits (12 and 13) are replaced by the string mode
    // whatever the caller set. Other ids stay as they are.
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t cls = ids[i] & 0xF00;
        if (cls == MODEL_CLASS_NAME || cls == MODEL_CLASS_PRESET_NAME) {
            ids[i] = (ids[i] & ~0x3000u) | (MODEL_MODE_STRING << 12);
        }
    }
    int16_t counter = 0;
    {
        ModelLockGuard lock;
        ChannelRecord& record = Model_Image().channels[static_cast<size_t>(channel)];
        if (invalidate != 0) {
            // The value stays in the record, so later requests carry -1 too until something else
            // changes the counter.
            record.counter = 0xFFFF;  // the request then carries -1: the source answers everything
        }
        counter = static_cast<int16_t>(record.counter);
    }
    uint8_t payload[VQM_MESSAGE_BUFFER_SIZE];
    const int length = GlobMsg_EncodeGetRequest(payload, counter, channel, n, ids);
    if (length < 0) {
        return length;
    }
    if (TraceOn()) {
        if (n > 0) {
            Trace_Printf("Global::Get Ch[%i] channel settings\n", static_cast<int>(channel) + 1);
        } else {
            Trace_Printf("Global::Get Ch[%i]\n", static_cast<int>(channel) + 1);
        }
    }
    return Glob_ClientRequestEx(
        Glob_Node(), std::span<const uint8_t>(to, static_cast<size_t>(toLength)), -1,
        std::span<const uint8_t>(payload, static_cast<size_t>(length)), GLOB_CMD_GET, wait,
        wait ? "Global::Wait for refresh timeout\n" : "Global::Wait for refresh (No wait) timeout\n", nullptr, channel);
}

}  // namespace

// Entry 0 is left alone. The other entries become absent units whose input i maps to channel i. No
// lock is taken here, so the caller must hold the model lock, as Glob_SetCluster does.
void Glob_ClearClusterEntries(int16_t adGain, int16_t daGain)
{
    SettingsImage& image = Model_Image();
    for (int e = 1; e < CLUSTER_ENTRIES; ++e) {
        ClusterDeviceEntry entry{};
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            entry.inputMap[static_cast<size_t>(i)] = static_cast<int16_t>(i);
        }
        entry.adGain.fill(adGain);
        entry.daGain.fill(daGain);
        image.devices[static_cast<size_t>(e)] = entry;
    }
    image.deviceCount = 1;
    Setting_MarkDirty();
}

int32_t Glob_SetCluster(char letter)
{
    ModelLockGuard lock;
    // A new cluster's entries start at the middle gains (AD 2 = 24 dBu, DA 7 = 24 dBu).
    Glob_ClearClusterEntries(2, 7);
    // Going through unsigned char keeps a letter above 127 positive where char is signed: 0xC1 is
    // stored as 193, not -63.
    Sys_SetC00(SYS_CLUSTER_ID, static_cast<unsigned char>(letter));
    // Has to follow the new letter, which it reads back from the image for the product id.
    Glob_BuildInfoString();
    return 0;
}

namespace {
// Set when a channel's presence changed; the Network node tells the front panel once the model
// lock is released (a notification is never made under it).
std::atomic<bool> g_presenceChanged{false};
}  // namespace

// Reading clears the flag, so several changes between two calls give one notification.
bool Glob_TakePresenceChanged() { return g_presenceChanged.exchange(false); }

// Works out every channel's presence afresh from the whole table, so it has to run after each
// change to a map, an input mask or a present flag. Only channels whose state differs are counted
// up and queued; a second run on the same table sends nothing.
void Glob_UpdatePresence()
{
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    bool present[MODEL_CHANNELS] = {};
    const int count = DeviceCount();
    for (int e = 0; e < count; ++e) {
        const ClusterDeviceEntry& entry = image.devices[static_cast<size_t>(e)];
        if (entry.present == 0) {
            continue;
        }
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            const int map = entry.inputMap[static_cast<size_t>(i)];
            // An input counts only if the unit has it (its mask bit is set). The range check keeps
            // an unmapped or bad map value from indexing outside present.
            if ((entry.inputMask & (1u << i)) != 0 && map >= 0 && map < MODEL_CHANNELS) {
                present[map] = true;
            }
        }
    }
    for (int ch = 0; ch < MODEL_CHANNELS; ++ch) {
        ChannelRecord& record = image.channels[static_cast<size_t>(ch)];
        const int16_t value = present[ch] ? 1 : 0;
        if (record.present != value) {
            record.present = value;
            ++record.counter;
            g_presenceChanged.store(true);
            Glob_QueueToSerialObservers(ch, MODEL_CLASS_PRESENT, value);
        }
    }
}

// Changes this station's table only; Glob_MapInput also tells the other units. All arguments are
// checked before anything is written, so a refusal leaves the table as it was. The lock is held
// while Glob_UpdatePresence takes it again, so it has to be one its holder can take twice.
int32_t Glob_MapInputLocal(const char* unitName, int32_t input, int32_t channel)
{
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    const int count = DeviceCount();
    int found = -1;
    // A null name skips the search and ends as not found. Absent units are searched too, and the
    // first entry with the name wins.
    for (int e = 0; e < count && unitName != nullptr; ++e) {
        if (std::strncmp(image.devices[static_cast<size_t>(e)].node.name.data(), unitName, NODE_NAME_SIZE) == 0) {
            found = e;
            break;
        }
    }
    if (found < 0) {
        VQM_LOCATION("Glob", -1);
        Trace_Printf("Device not found [%s]\n", Text_EscapedField(unitName, NODE_NAME_SIZE).c_str());
        return -1;
    }
    if (input < 0 || input >= CLUSTER_INPUTS) {
        VQM_LOCATION("Glob", -1);
        Trace_Printf("Invalid input number [%i]\n", static_cast<int>(input));
        return -1;
    }
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        VQM_LOCATION("Glob", -1);
        Trace_Printf("Invalid channel [%i]\n", static_cast<int>(channel));
        return -1;
    }
    // The link is kept from both ends: the channel remembers its input number, the unit's input
    // remembers its channel.
    image.channels[static_cast<size_t>(channel)].inputIndex = static_cast<int16_t>(input);
    image.devices[static_cast<size_t>(found)].inputMap[static_cast<size_t>(input)] = static_cast<int16_t>(channel);
    // Presence and the info text are both derived from the maps, so they come after the writes
    // above.
    Glob_UpdatePresence();
    Glob_BuildInfoString();
    Setting_MarkDirty();
    return 0;
}

// The change is marked before the map is tried, so a refused map marks it too. The result is that
// of the local change; what the other units answer does not alter it.
int32_t Glob_MapInput(const char* unitName, int32_t input, int32_t channel)
{
    Glob_MarkClusterChanged();
    const int32_t r = Glob_MapInputLocal(unitName, input, channel);
    if (r != 0) {
        return r;
    }
    for (int e : OtherPresentUnits()) {
        Glob_SendMap(Glob_Node(), e, unitName, input, channel);
    }
    return 0;
}

int32_t Glob_SendMap(GlobNode* node, int entry, const char* unitName, int32_t input, int32_t channel)
{
    uint8_t to[GLOB_TO_CAPACITY];
    const int toLength = Glob_AddressDevice(entry, to, sizeof to);
    if (toLength < 0) {
        return -1;
    }
    int32_t letter = 0;
    Sys_GetC00(SYS_CLUSTER_ID, &letter);
    const GlobMapPair pair{channel, input};
    uint8_t payload[VQM_MESSAGE_BUFFER_SIZE];
    const int length =
        GlobMsg_EncodeMap(payload, letter, unitName != nullptr ? unitName : "", std::span<const GlobMapPair>(&pair, 1));
    if (length < 0) {
        return length;
    }
    int32_t result = 0;
    return Glob_ClientRequest(node, std::span<const uint8_t>(to, static_cast<size_t>(toLength)), -1,
                              std::span<const uint8_t>(payload, static_cast<size_t>(length)), GLOB_CMD_MAP,
                              "Global::Wait for map timeout\n", &result);
}

// Writes the address of a unit's Glob endpoint: the slot endpoint it is reached through, the
// unit's own address bytes, then GLOB_ENDPOINT. Returns the length, or -1. The bytes are put
// together in a local buffer first, so to is untouched on failure.
int Glob_AddressDevice(int entry, uint8_t* to, int capacity)
{
    if (entry < 0 || entry >= CLUSTER_ENTRIES || to == nullptr) {
        return -1;
    }
    uint8_t bytes[64];
    SrlzCursor cursor{static_cast<int>(sizeof bytes), bytes};
    ModelLockGuard lock;
    const ClusterDeviceEntry& device = Model_Image().devices[static_cast<size_t>(entry)];
    const int length = device.node.addressLength;
    // The length comes from the table and sizes the copy below, so it is checked before use.
    if (length < 0 || length > NODE_ADDRESS_SIZE) {
        return -1;
    }
    Srlz_PutInt(&cursor, device.slotEndpoint);
    std::memcpy(cursor.pos, device.node.address.data(), static_cast<size_t>(length));
    // memcpy does not move the cursor, so it is advanced by hand; otherwise the endpoint would
    // overwrite the address.
    cursor.pos += length;
    cursor.left -= length;
    Srlz_PutInt(&cursor, GLOB_ENDPOINT);
    const int total = static_cast<int>(cursor.pos - bytes);
    if (total > capacity) {
        return -1;
    }
    std::memcpy(to, bytes, static_cast<size_t>(total));
    return total;
}

// Device number decides first, then name, then serial, so units that share a number still have a
// fixed order. Only entries equal in all three compare as 0.
int Glob_CompareDevices(const ClusterDeviceEntry& a, const ClusterDeviceEntry& b)
{
    if (a.deviceNumber != b.deviceNumber) {
        return a.deviceNumber < b.deviceNumber ? -1 : 1;
    }
    const int names = std::strncmp(a.node.name.data(), b.node.name.data(), NODE_NAME_SIZE);
    if (names != 0) {
        return names < 0 ? -1 : 1;
    }
    if (a.node.serial != b.node.serial) {
        return a.node.serial < b.node.serial ? -1 : 1;
    }
    return 0;
}

void Glob_Swap(int* list, int i, int j)
{
    const int t = list[i];
    list[i] = list[j];
    list[j] = t;
}

// Sorts list[first..last], both ends included. The middle element is the pivot; the left part is
// sorted by recursion and the right part by the loop. With plain numbers, 3 1 2 becomes 1 3 2 as
// pivot 1 moves to the front and stays there; the loop then takes 3 2 with pivot 3 and leaves 1 2
// 3.
void Glob_QuickSort(int* list, int first, int last, GlobDeviceCompare compare)
{
    while (first < last) {
        Glob_Swap(list, first, (first + last) / 2);
        // From first + 1 to lastSmall lie the entries found smaller than the pivot, so swapping
        // the pivot with lastSmall puts it in its final place.
        int lastSmall = first;
        for (int i = first + 1; i <= last; ++i) {
            if (CompareIndexes(list[i], list[first], compare) < 0) {
                Glob_Swap(list, ++lastSmall, i);
            }
        }
        Glob_Swap(list, first, lastSmall);
        Glob_QuickSort(list, first, lastSmall - 1, compare);
        first = lastSmall + 1;
    }
}

// Gives the table indexes of the present units in Glob_CompareDevices order and returns how many
// there are. A caller's array needs room for CLUSTER_ENTRIES; null asks for the count only.
int Glob_SortDevices(int* entries)
{
    ModelLockGuard lock;
    const int count = DeviceCount();
    int n = 0;
    for (int e = 0; e < count; ++e) {
        if (Model_Image().devices[static_cast<size_t>(e)].present != 0) {
            sortedList[n++] = e;
        }
    }
    if (n >= 2) {
        Glob_QuickSort(sortedList, 0, n - 1, &Glob_CompareDevices);
    }
    if (entries != nullptr) {
        std::memcpy(entries, sortedList, static_cast<size_t>(n) * sizeof sortedList[0]);
    }
    return n;
}

// Gives the inputs of the present units consecutive channels, in sorted order, until either runs
// out. Units with masks 0x03 and 0x05 get channels 0 and 1 for inputs 0 and 1 of the first, 2 and
// 3 for inputs 0 and 2 of the second. It sleeps after each map, so it must not be called with the
// model lock held.
int32_t Glob_DefaultMap()
{
    int list[CLUSTER_ENTRIES];
    const int n = Glob_SortDevices(list);
    int channel = 0;
    for (int k = 0; k < n && channel < MODEL_CHANNELS; ++k) {
        std::string name;
        uint8_t mask = 0;
        {
            // Name and mask are copied out because the lock is released during the sends and
            // sleeps below, when the entry may change.
            ModelLockGuard lock;
            const ClusterDeviceEntry& entry = Model_Image().devices[static_cast<size_t>(list[k])];
            name.assign(entry.node.name.data(), strnlen(entry.node.name.data(), NODE_NAME_SIZE));
            mask = entry.inputMask;
        }
        for (int input = 0; input < CLUSTER_INPUTS && channel < MODEL_CHANNELS; ++input) {
            if ((mask & (1u << input)) == 0) {
                continue;
            }
            Glob_MapInput(name.c_str(), input, channel);
            ++channel;
            // channel has already moved on, so it prints counted from 1, like the input.
            if (TraceOn()) {
                Trace_Printf("Map Ch[%2i] %15s Input[%i]\n\r", channel, Text_Escaped(name).c_str(), input + 1);
            }
            // Each map goes out before the next one is made.
            Task_Sleep(Glob_UpdateInterval() + 100);
        }
    }
    return 0;
}

// The first match wins: the lowest entry, then its lowest input, if several inputs map to the
// channel. It goes through all entries, not just deviceCount, and relies on the present flag. On
// -1 the outputs are not written.
int32_t Glob_FindChannelSource(int32_t channel, int32_t* entry, int32_t* input)
{
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    for (int e = 0; e < CLUSTER_ENTRIES; ++e) {
        const ClusterDeviceEntry& device = image.devices[static_cast<size_t>(e)];
        if (device.present == 0) {
            continue;
        }
        for (int i = 0; i < CLUSTER_INPUTS; ++i) {
            if ((device.inputMask & (1u << i)) != 0 && device.inputMap[static_cast<size_t>(i)] == channel) {
                if (entry != nullptr) {
                    *entry = e;
                }
                if (input != nullptr) {
                    *input = i;
                }
                return 0;
            }
        }
    }
    return -1;
}

int32_t Glob_GetChannel(int32_t channel, int32_t n, uint32_t* ids, int32_t invalidate)
{
    return GetChannelImpl(channel, n, ids, invalidate, true);
}

int32_t Glob_GetChannelNoWait(int32_t channel, int32_t n, uint32_t* ids, int32_t invalidate)
{
    return GetChannelImpl(channel, n, ids, invalidate, false);
}

// The node argument is not used; the request goes out through Glob_Node().
int Glob_SendGetReq(GlobNode*, int32_t channel, int32_t n, uint32_t* ids)
{
    return GetChannelImpl(channel, n, ids, 0, false);
}

// Sends to every other present unit in turn and returns 0 whatever the single sends return.
int32_t Glob_SendToDevices(const Glob_CommandRecord* record)
{
    if (record == nullptr) {
        return -1;
    }
    for (int e : OtherPresentUnits()) {
        Glob_SendCommand(Glob_Node(), e, record);
    }
    return 0;
}

int32_t Glob_SendCommand(GlobNode* node, int entry, const Glob_CommandRecord* record)
{
    if (record == nullptr) {
        return -1;
    }
    uint8_t to[GLOB_TO_CAPACITY];
    const int toLength = Glob_AddressDevice(entry, to, sizeof to);
    if (toLength < 0) {
        return -1;
    }
    uint8_t payload[32];
    const int length = GlobMsg_EncodeCommand(payload, *record);
    if (length < 0) {
        return length;
    }
    return Glob_ClientRequest(node, std::span<const uint8_t>(to, static_cast<size_t>(toLength)), -1,
                              std::span<const uint8_t>(payload, static_cast<size_t>(length)), 0,
                              "Global::Wait for command timeout\n");
}

// Rebuilds the identity and service text from entry 0 and the cluster letter, so it has to run
// after a change to either. The product id holds the letter in its low byte and the input mask
// above it: letter A (0x41) with mask 0x0F gives 0x0F41 in the low 16 bits.
void Glob_BuildInfoString()
{
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    ClusterDeviceEntry& self = image.devices[0];
    uint32_t productId = static_cast<uint32_t>(image.c00[SYS_CLUSTER_ID] & 0xFF) |
                         (static_cast<uint32_t>(self.inputMask) << 8) | (STATION_PRODUCT_ID & 0xFFFF0000u);
    self.node.productId = productId;
    stationProductId.store(productId);
    if (VQM_SlotDevice* device = Slot_Device(Slot_Socket())) {
        SlotDevice_Operate(device, enVQM_oprDevSetParam, reinterpret_cast<uintptr_t>(&productId));
    }
    // The serial device refuses that operation, so its 's' answer gets the identity directly.
    SerlWin_SetProductId(productId);
    char text[CLUSTER_SERVICE_TEXT_SIZE];
    int used = std::snprintf(text, sizeof text, ">");
    auto add = [&](int value) {
        // snprintf returns the length it wanted, which can exceed the buffer. Without this test
        // the remaining size would wrap to a huge number.
        if (used >= 0 && used < static_cast<int>(sizeof text)) {
            used += std::snprintf(text + used, sizeof text - static_cast<size_t>(used), "%i_", value);
        }
    };
    for (int i = 0; i < CLUSTER_INPUTS; ++i) {
        // The masks keep each number short and not negative: a map of -1 goes out as 127.
        add(self.inputMap[static_cast<size_t>(i)] & 0x7F);
    }
    add(self.deviceNumber & 0x3F);
    for (int k = 0; k < 4; ++k) {
        add(self.adGain[static_cast<size_t>(k)] & 0x1F);
        add(self.daGain[static_cast<size_t>(k)] & 0x1F);
    }
    std::memcpy(serviceText, text, sizeof serviceText);
    serviceText[sizeof serviceText - 1] = '\0';
    Glob_AdvertiseServiceText(serviceText);
}

uint32_t Glob_StationProductId() { return stationProductId.load(); }

// Copies the whole buffer whatever the text's length, so out64 needs CLUSTER_SERVICE_TEXT_SIZE
// bytes.
void Glob_ServiceText(char* out64)
{
    ModelLockGuard lock;
    std::memcpy(out64, serviceText, sizeof serviceText);
}

// Sets two flags with separate lives: periodRestart is used up by the first
// Glob_TakeClusterRestart, clusterChanged stays until it is cleared.
void Glob_MarkClusterChanged()
{
    changedAtMs.store(Time_GetMs());
    clusterChanged.store(true);
    periodRestart.store(true);
}

// Several changes since the last call give one restart, with the latest time. changedAt must not
// be null and is written only when the result is true.
bool Glob_TakeClusterRestart(uint32_t* changedAt)
{
    if (!periodRestart.exchange(false)) {
        return false;
    }
    *changedAt = changedAtMs.load();
    return true;
}

bool Glob_ClusterChanged() { return clusterChanged.load(); }
void Glob_ClearClusterChanged() { clusterChanged.store(false); }

// Leaves the device table alone. The service text stays empty until Glob_BuildInfoString runs
// again.
void Glob_ClusterReset()
{
    clusterChanged.store(false);
    periodRestart.store(false);
    changedAtMs.store(0);
    stationProductId.store(STATION_PRODUCT_ID);
    ModelLockGuard lock;
    std::memset(serviceText, 0, sizeof serviceText);
}
