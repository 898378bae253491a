/*
 * Holds the settings image and the preset channel records, together with the limits their values
 * must keep. The accessors hand out references without locking, so callers hold the model lock
 * while they use them. A class and index lead first to limits and then to a field pointer, and the
 * pointer lookup repeats the limits check, so a field without limits cannot be reached through it.
 * Two hooks, kept as atomics outside the lock, supply the local name and serial and pass on
 * changes of identity.
 */
#include "device/model/Model.h"

#include "VQKernel/VQDebug.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Recursive, so that code already holding the lock can call functions that take it themselves,
// such as Model_Clear. Being a local static, it is built on first use, whatever the order in which
// other files' statics start.
std::recursive_mutex& ModelMutex()
{
    static std::recursive_mutex m;
    return m;
}

// Static for the whole run, as the station has exactly one of each.
SettingsImage& Image()
{
    static SettingsImage image;
    return image;
}

std::array<ChannelRecord, MODEL_CHANNELS>& PresetImage()
{
    static std::array<ChannelRecord, MODEL_CHANNELS> records;
    return records;
}

std::atomic<void (*)(char*, uint32_t*)> localInfoHook{nullptr};
std::atomic<void (*)()> identityHook{nullptr};

constexpr char DEFAULT_LOCAL_NAME[] = "PC_Remote";
constexpr uint32_t DEFAULT_LOCAL_SERIAL = 1234567;

int32_t Clamp(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

void CopyText(char* dst, size_t capacity, std::string_view text)
{
    const size_t end = text.find('\0');
    const size_t length = std::min(end == std::string_view::npos ? text.size() : end, capacity - 1);
    std::memcpy(dst, text.data(), length);
    std::memset(dst + length, 0, capacity - length);
}

}  // namespace

// Calls must be paired on the same thread; one that has locked twice must unlock twice before
// another thread gets in.
void Model_Lock() { ModelMutex().lock(); }

void Model_Unlock() { ModelMutex().unlock(); }

SettingsImage& Model_Image() { return Image(); }

std::array<ChannelRecord, MODEL_CHANNELS>& Model_PresetImage() { return PresetImage(); }

void Model_Clear()
{
    ModelLockGuard lock;
    // Assigned in place, so references handed out earlier stay valid and see the cleared values.
    Image() = SettingsImage{};
    PresetImage().fill(ChannelRecord{});
}

void Model_SetHooks(const ModelHooks& hooks)
{
    localInfoHook.store(hooks.localInfo);
    identityHook.store(hooks.identityChanged);
}

ModelHooks Model_Hooks() { return {localInfoHook.load(), identityHook.load()}; }

void Model_GetLocalInfo(char* name64, uint32_t* serial)
{
    // Loaded once into a local, so a hook taken away between the test and the call cannot turn the
    // call into one through null.
    if (auto hook = localInfoHook.load()) {
        // The hook gets the pointers as they came, so it must cope with a null for either one.
        hook(name64, serial);
        if (name64 != nullptr) {
            // Ends the text even when the hook filled the whole buffer.
            name64[NODE_NAME_SIZE - 1] = '\0';
        }
        return;
    }
    if (name64 != nullptr) {
        CopyText(name64, NODE_NAME_SIZE, DEFAULT_LOCAL_NAME);
    }
    if (serial != nullptr) {
        *serial = DEFAULT_LOCAL_SERIAL;
    }
}

void Model_IdentityChanged()
{
    if (auto hook = identityHook.load()) {
        hook();
    }
}

// Writes *low and *high on success alone, and neither may be null. The index is not looked at for
// the classes with a single field: input, on, link and present.
bool Model_ChannelLimits(uint32_t cls, uint32_t index, int32_t* low, int32_t* high)
{
    int32_t lo = -1000;
    int32_t hi = 1000;
    switch (cls) {
    case MODEL_CLASS_INPUT:
    case MODEL_CLASS_ON:
    case MODEL_CLASS_PRESENT: break;
    case MODEL_CLASS_LINK:
        // The link is a switch; a larger value would pair channels in one place and not another.
        lo = 0;
        hi = 1;
        break;
    case MODEL_CLASS_CHANNEL:
        if (index >= CHANNEL_SECTION_COUNT) {
            return false;
        }
        // The first entry takes nearly the full 16-bit range, leaving out -32768; the others keep
        // -1000 to 1000.
        if (index == 0) {
            lo = -32767;
            hi = 32767;
        }
        break;
    case MODEL_CLASS_PEQ:
        if (index >= PEQ_COUNT) {
            return false;
        }
        break;
    case MODEL_CLASS_GEQ:
        if (index >= GEQ_COUNT) {
            return false;
        }
        // Entries 0 to 4 keep -1000 to 1000. From 5 on the range is -48 to 48, so 60 written to
        // entry 5 is stored as 48.
        if (index > 4) {
            lo = -48;
            hi = 48;
        }
        break;
    case MODEL_CLASS_DYN2:
        if (index >= DYN2_COUNT) {
            return false;
        }
        break;
    case MODEL_CLASS_DYN3:
        if (index >= DYN3_COUNT) {
            return false;
        }
        break;
    case MODEL_CLASS_LOOK:
        if (index > 1) {
            return false;
        }
        if (index == 1) {
            lo = -32767;
            hi = 32767;
        }
        break;
    default: return false;
    }
    *low = lo;
    *high = hi;
    return true;
}

int16_t* Model_ChannelField(ChannelRecord& r, uint32_t cls, uint32_t index)
{
    int32_t low = 0;
    int32_t high = 0;
    // This check is what keeps index inside the arrays below. The pointer returned points into r
    // and lasts no longer than the record.
    if (!Model_ChannelLimits(cls, index, &low, &high)) {
        return nullptr;
    }
    switch (cls) {
    case MODEL_CLASS_INPUT: return &r.inputIndex;
    case MODEL_CLASS_ON: return &r.on;
    case MODEL_CLASS_LINK: return &r.link;
    case MODEL_CLASS_PRESENT: return &r.present;
    case MODEL_CLASS_CHANNEL: return &r.chan[index];
    case MODEL_CLASS_PEQ: return &r.peq[index];
    case MODEL_CLASS_GEQ: return &r.geq[index];
    case MODEL_CLASS_DYN2: return &r.dyn2[index];
    case MODEL_CLASS_DYN3: return &r.dyn3[index];
    case MODEL_CLASS_LOOK: return index == 0 ? &r.icon : &r.colour;
    default: return nullptr;
    }
}

// Brings a whole record within the limits that Glob_SetValue applies to single values, for records
// filled in some other way. A link of 5 becomes 1, and a value already in range stays as it is.
void Model_ClampChannelRecord(ChannelRecord& r)
{
    auto clampField = [&](uint32_t cls, uint32_t index) {
        int32_t low = 0;
        int32_t high = 0;
        if (int16_t* field = Model_ChannelField(r, cls, index);
            field != nullptr && Model_ChannelLimits(cls, index, &low, &high)) {
            *field = static_cast<int16_t>(Clamp(*field, low, high));
        }
    };
    for (uint32_t cls : {MODEL_CLASS_INPUT, MODEL_CLASS_ON, MODEL_CLASS_LINK, MODEL_CLASS_PRESENT}) {
        clampField(cls, 0);
    }
    clampField(MODEL_CLASS_LOOK, 0);
    clampField(MODEL_CLASS_LOOK, 1);
    for (uint32_t i = 0; i < CHANNEL_SECTION_COUNT; ++i)
        clampField(MODEL_CLASS_CHANNEL, i);
    for (uint32_t i = 0; i < PEQ_COUNT; ++i)
        clampField(MODEL_CLASS_PEQ, i);
    for (uint32_t i = 0; i < GEQ_COUNT; ++i)
        clampField(MODEL_CLASS_GEQ, i);
    for (uint32_t i = 0; i < DYN2_COUNT; ++i)
        clampField(MODEL_CLASS_DYN2, i);
    for (uint32_t i = 0; i < DYN3_COUNT; ++i)
        clampField(MODEL_CLASS_DYN3, i);
    // Needed because readers take the name as a C string; a name that filled the field loses its
    // last byte.
    r.name[CHANNEL_NAME_SIZE - 1] = '\0';
}

int32_t Model_ClampC00(int index, int32_t value)
{
    // An index without limits of its own keeps the full 16-bit range. No index is refused, so a
    // caller that must reject unknown ones has to do so itself.
    int32_t low = std::numeric_limits<int16_t>::min();
    int32_t high = std::numeric_limits<int16_t>::max();
    switch (index) {
    case SYS_CLUSTER_ID:
        // The value is a character code, 65 to 70: a 1 becomes 'A', and a lower-case 'a' (97)
        // becomes 'F'.
        low = 'A';
        high = 'F';
        break;
    case SYS_ACTIVE_CHANNEL:
        low = 0;
        high = MODEL_CHANNELS - 1;
        break;
    case SYS_SYNC_CHANNEL:
    case SYS_INPUT_MODE:
    case SYS_SHOW_PRESET_NAME:
        low = 0;
        high = 1;
        break;
    case SYS_INTENSE_LCD:
        low = 2;
        high = 7;
        break;
    case SYS_INTENSE_LED:
        low = 0;
        high = 7;
        break;
    case SYS_SHOW_GRAPH:
        low = 0;
        high = 2;
        break;
    case SYS_FRAMERATE:
    case SYS_GRAPH_WIDTH_MODE:
    case SYS_LOCK_LEVEL:
        low = 0;
        high = 4;
        break;
    case SYS_LOCK_KEY:
        low = 0;
        high = 9999;
        break;
    default:
        // The outputs are a run of indexes, tested here as a range; a 3 for one of them becomes 2.
        if (index >= SYS_DA_OUTPUT_FIRST && index <= SYS_DA_OUTPUT_LAST) {
            low = 0;
            high = 2;
        }
        break;
    }
    return Clamp(value, low, high);
}

// Answers -1 after tracing the id, so a caller can report and fail in one return statement.
int32_t Model_IdError(uint32_t id)
{
    VQ_TRACE_LOCATION("nCC", -1);
    Trace_Printf("Error ModelId [0x%04x]\n", id);
    return -1;
}

void Model_BumpCounter(SettingsImage& image)
{
    // Counts in unsigned arithmetic and wraps: 32767 is followed by -32768, and -1 by 0. A later
    // count can therefore be the smaller number, so test for a change with "not equal". The caller
    // holds the model lock.
    image.changeCounter = static_cast<int16_t>(static_cast<uint16_t>(image.changeCounter) + 1);
}
