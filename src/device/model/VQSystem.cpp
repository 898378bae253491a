/*
 * Holds the device model's state in memory, which is one SettingsImage, a separate set of preset
 * channel records and two hooks, and gives id-based access to it. Glob_SetValue and Glob_GetValue
 * decode an id and pass system, f00 and device words to the Sys_ functions; the other values are
 * channel fields, found by Model_ChannelField and bounded by Model_ChannelLimits. Writes run under
 * one recursive lock, widen to both channels of a linked pair, clamp what they store and mark the
 * settings dirty. Code that takes a reference from Model_Image or Model_PresetImage must hold that
 * lock itself.
 */
#include "device/model/VQSystem.h"

#include "VQKernel/VQDebug.h"
#include "device/model/Setting.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// The mutex is recursive because Sys_SetC00 calls the identity hook while holding it, and a hook
// that reads the model on the same thread would otherwise deadlock. As a function-local static it
// is constructed on first use, so it is ready even for callers that run during static
// initialisation.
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

// These records are not part of SettingsImage, so encoding the image does not include them. Ids
// whose target is MODEL_TARGET_PRESET or MODEL_TARGET_BOTH write here.
std::array<ChannelRecord, MODEL_CHANNELS>& PresetImage()
{
    static std::array<ChannelRecord, MODEL_CHANNELS> records;
    return records;
}

// The hooks are atomic so that they can be replaced or called without the model lock. Null means
// that none is installed.
std::atomic<void (*)(char*, uint32_t*)> localInfoHook{nullptr};
std::atomic<void (*)()> identityHook{nullptr};

constexpr char DEFAULT_LOCAL_NAME[] = "PC_Remote";
constexpr uint32_t DEFAULT_LOCAL_SERIAL = 1234567;

int32_t Clamp(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

// Returns -1 so that callers can return the result directly. Other bad arguments give the same
// code, but only a bad id is traced.
int32_t ModelIdError(uint32_t id)
{
    VQ_TRACE_LOCATION("nCC", -1);
    Trace_Printf("Error ModelId [0x%04x]\n", id);
    return -1;
}

// Relies on the numeric order of the class constants: a class placed between MODEL_CLASS_INPUT and
// MODEL_CLASS_DYN3 counts as a channel value, while MODEL_CLASS_LOOK is named separately.
bool IsChannelValueClass(uint32_t cls)
{
    return (cls >= MODEL_CLASS_INPUT && cls <= MODEL_CLASS_DYN3) || cls == MODEL_CLASS_LOOK;
}

// The addition is done on the unsigned value so that the counter wraps instead of overflowing:
// 32767 is followed by -32768, and -1 by 0. Readers can compare it for a difference but not for
// order.
void BumpImageCounter(SettingsImage& image)
{
    image.changeCounter = static_cast<int16_t>(static_cast<uint16_t>(image.changeCounter) + 1);
}

// The channels a write covers: all for 64, the linked pair (except for the link itself), or one.
void WriteRange(const SettingsImage& image, int32_t channel, uint32_t cls, int* first, int* last)
{
    // The caller has already rejected negative channels and holds the lock, since the link flag is
    // read here. Clearing the lowest bit gives the even half of a pair, so a write to linked
    // channel 5 covers 4 and 5. A link write covers one channel here because Glob_SetValue updates
    // the partner itself.
    if (channel >= MODEL_ALL_CHANNELS) {
        *first = 0;
        *last = MODEL_CHANNELS - 1;
    } else if (cls != MODEL_CLASS_LINK && image.channels[channel].link != 0) {
        *first = channel & ~1;
        *last = *first + 1;
    } else {
        *first = channel;
        *last = channel;
    }
}

// Copies up to the first NUL or capacity - 1 bytes, whichever comes first, and fills the rest with
// zeros. The fill terminates the text and removes the tail of a longer old one, which would
// otherwise still count when records are compared. The capacity must be at least 1, or the
// subtraction wraps.
void CopyText(char* dst, size_t capacity, std::string_view text)
{
    const size_t end = text.find('\0');
    const size_t length = std::min(end == std::string_view::npos ? text.size() : end, capacity - 1);
    std::memcpy(dst, text.data(), length);
    std::memset(dst + length, 0, capacity - length);
}

} // namespace

void Model_Lock()
{
    ModelMutex().lock();
}

void Model_Unlock()
{
    ModelMutex().unlock();
}

// The reference is handed out without locking, so hold a ModelLockGuard for as long as it is used.
SettingsImage& Model_Image()
{
    return Image();
}

std::array<ChannelRecord, MODEL_CHANNELS>& Model_PresetImage()
{
    return PresetImage();
}

// Sets everything to zero, including version and magic, and empties the preset records too. It
// neither marks the settings dirty nor calls a hook.
void Model_Clear()
{
    ModelLockGuard lock;
    Image() = SettingsImage{};
    PresetImage().fill(ChannelRecord{});
}

// The two stores are independent, so a thread running at the same time may see one new hook beside
// one old one.
void Model_SetHooks(const ModelHooks& hooks)
{
    localInfoHook.store(hooks.localInfo);
    identityHook.store(hooks.identityChanged);
}

ModelHooks Model_Hooks() { return {localInfoHook.load(), identityHook.load()}; }

// A hook replaces the defaults entirely and receives both pointers as they are, so it must cope
// with null. A non-null name64 must have room for NODE_NAME_SIZE bytes, because the last of them
// is written even after the hook has filled the buffer.
void Model_GetLocalInfo(char* name64, uint32_t* serial)
{
    if (auto hook = localInfoHook.load()) {
        hook(name64, serial);
        if (name64 != nullptr) {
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

// Also serves as the check that a class and index exist. On false the outputs are left untouched.
// For the input, on, link and present classes the index is ignored, as each has a single value.
bool Model_ChannelLimits(uint32_t cls, uint32_t index, int32_t* low, int32_t* high)
{
    int32_t lo = -1000;
    int32_t hi = 1000;
    switch (cls) {
    case MODEL_CLASS_INPUT:
    case MODEL_CLASS_ON:
    case MODEL_CLASS_PRESENT:
        break;
    case MODEL_CLASS_LINK:
        // The link is a switch; a larger value would pair channels in one place and not another.
        lo = 0;
        hi = 1;
        break;
    case MODEL_CLASS_CHANNEL:
        if (index >= CHANNEL_SECTION_COUNT) {
            return false;
        }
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
        // Indexes 0 to 4 keep the general range of -1000 to 1000; the 29 values from 5 to 33 are
        // held to -48 to 48.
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
    default:
        return false;
    }
    *low = lo;
    *high = hi;
    return true;
}

int16_t* Model_ChannelField(ChannelRecord& r, uint32_t cls, uint32_t index)
{
    int32_t low = 0;
    int32_t high = 0;
    // This check keeps the array accesses below within bounds, so a new class needs a case in both
    // switches.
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

// Brings a whole record into the ranges that single writes keep, for records that were filled in
// some other way. The counter is left alone, and the name is only given a terminator. It takes no
// lock, so the caller must hold it if the record belongs to the shared image.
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
    for (uint32_t i = 0; i < CHANNEL_SECTION_COUNT; ++i) clampField(MODEL_CLASS_CHANNEL, i);
    for (uint32_t i = 0; i < PEQ_COUNT; ++i) clampField(MODEL_CLASS_PEQ, i);
    for (uint32_t i = 0; i < GEQ_COUNT; ++i) clampField(MODEL_CLASS_GEQ, i);
    for (uint32_t i = 0; i < DYN2_COUNT; ++i) clampField(MODEL_CLASS_DYN2, i);
    for (uint32_t i = 0; i < DYN3_COUNT; ++i) clampField(MODEL_CLASS_DYN3, i);
    r.name[CHANNEL_NAME_SIZE - 1] = '\0';
}

// Channel 64 writes every channel, and system, f00 and device ids ignore the channel altogether.
// The id and channel are checked before anything changes, so a rejected call leaves the model as
// it was. The lock is held over the whole loop, so other threads that take it cannot see a pair
// half linked.
int32_t Glob_SetValue(int32_t channel, uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    switch (f.cls) {
    case MODEL_CLASS_SYSTEM: return Sys_SetC00(id, value);
    case MODEL_CLASS_F00: return Sys_SetF00(id, value);
    case MODEL_CLASS_DEVICE: return Sys_SetB00(id, value);
    default: break;
    }
    int32_t low = 0;
    int32_t high = 0;
    if (!IsChannelValueClass(f.cls) || !Model_ChannelLimits(f.cls, f.index, &low, &high)) {
        return ModelIdError(id);
    }
    if (channel < 0 || channel > MODEL_ALL_CHANNELS) {
        return -1;
    }
    {
        ModelLockGuard lock;
        SettingsImage& image = Image();
        auto& preset = PresetImage();
        int first = 0;
        int last = 0;
        WriteRange(image, channel, f.cls, &first, &last);
        for (int ch = first; ch <= last; ++ch) {
            ChannelRecord& live = image.channels[ch];
            int32_t v = value;
            if (f.cls == MODEL_CLASS_LINK) {
                v = Clamp(value, 0, 1);
                const int even = ch & ~1;
                const int odd = even + 1;
                if (v == 1) {
                    // Linking makes the pair one channel: the odd one takes the even one's state.
                    image.channels[odd] = image.channels[even];
                    image.presetNames[odd] = image.presetNames[even];
                }
                ChannelRecord& partner = image.channels[ch ^ 1];
                // Tested before both flags are set below, so the partner's counter moves only when
                // its flag changes. Linking channel 5 to an unlinked 4 whose counter is 10 first
                // copies record 4 over 5, counter included; then 4 goes to 11 here and 5 goes to
                // 11 at the end of the pass.
                if (partner.link != v) {
                    ++partner.counter;
                }
                image.channels[even].link = static_cast<int16_t>(v);
                image.channels[odd].link = static_cast<int16_t>(v);
            }
            auto write = [&](ChannelRecord& record) {
                int16_t* field = Model_ChannelField(record, f.cls, f.index);
                // In add mode each channel adds to its own stored value, so 900 plus 200 in a
                // field limited to 1000 ends at 1000. For a live link the flag already holds v by
                // now, and 1 + 1 clamps back to 1, so adding and setting give the same result.
                const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{*field} + v : v;
                *field = static_cast<int16_t>(Clamp(next, low, high));
            };
            if (f.target == MODEL_TARGET_LIVE || f.target == MODEL_TARGET_BOTH) {
                write(live);
            }
            if (f.target == MODEL_TARGET_PRESET || f.target == MODEL_TARGET_BOTH) {
                write(preset[ch]);
            }
            // Counted once per channel, so a write to all channels advances the image counter by
            // 64. Both counters move for preset-only writes as well.
            BumpImageCounter(image);
            ++live.counter;
        }
        Setting_MarkDirty();
    }
    return 0;
}

int32_t Glob_GetValue(int32_t channel, uint32_t id, int32_t* value)
{
    const ModelIdFields f = ModelId_Decode(id);
    switch (f.cls) {
    case MODEL_CLASS_SYSTEM: return Sys_GetC00(id, value);
    case MODEL_CLASS_F00: return Sys_GetF00(id, value);
    case MODEL_CLASS_DEVICE: return Sys_GetB00(id, value);
    default: break;
    }
    // Must come before the limits check, which would reject these indexes as a bad id. Since the
    // call succeeds without storing anything, callers should give their variable a value first.
    if (f.cls == MODEL_CLASS_LOOK && f.index > 1) {
        return 0; // no such look value: answered as success, value untouched
    }
    int32_t low = 0;
    int32_t high = 0;
    if (!IsChannelValueClass(f.cls) || !Model_ChannelLimits(f.cls, f.index, &low, &high)) {
        return ModelIdError(id);
    }
    // Unlike a write, a read needs one definite channel, so 64 is refused here.
    if (channel < 0 || channel >= MODEL_CHANNELS || value == nullptr) {
        return -1;
    }
    ModelLockGuard lock;
    // Any target other than MODEL_TARGET_PRESET, including MODEL_TARGET_BOTH, reads the live
    // record.
    ChannelRecord& record = f.target == MODEL_TARGET_PRESET ? PresetImage()[channel] : Image().channels[channel];
    *value = *Model_ChannelField(record, f.cls, f.index);
    return 0;
}

int32_t Glob_SetString(int32_t channel, uint32_t id, std::string_view text)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.cls != MODEL_CLASS_NAME && f.cls != MODEL_CLASS_PRESET_NAME) {
        return ModelIdError(id);
    }
    if (channel < 0 || channel > MODEL_ALL_CHANNELS) {
        return -1;
    }
    ModelLockGuard lock;
    SettingsImage& image = Image();
    int first = 0;
    int last = 0;
    // Names follow the link as values do, so naming one half of a linked pair names both.
    WriteRange(image, channel, f.cls, &first, &last);
    for (int ch = first; ch <= last; ++ch) {
        if (f.cls == MODEL_CLASS_NAME) {
            ChannelRecord& record = image.channels[ch];
            CopyText(record.name.data(), record.name.size(), text);
            ++record.counter;
        } else {
            PresetNameRecord& name = image.presetNames[ch];
            CopyText(name.text.data(), name.text.size(), text);
            // The kind is judged from the stored text, not the argument, so an extension cut off
            // by the 255-character limit does not count. The match is case-sensitive and may fall
            // anywhere in the text.
            const std::string_view stored(name.text.data());
            // Tested in this order, so a text holding both is a scene.
            name.kind = PRESET_KIND_NONE;
            if (stored.find(".pch") != std::string_view::npos) {
                name.kind = PRESET_KIND_CHANNEL;
            }
            if (stored.find(".psc") != std::string_view::npos) {
                name.kind = PRESET_KIND_SCENE;
            }
        }
    }
    // Advances once per call however many channels were written, unlike in Glob_SetValue.
    BumpImageCounter(image);
    Setting_MarkDirty();
    return 0;
}

int32_t Glob_GetString(int32_t channel, uint32_t id, char* out, size_t outSize)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.cls != MODEL_CLASS_NAME && f.cls != MODEL_CLASS_PRESET_NAME) {
        return ModelIdError(id);
    }
    if (channel < 0 || channel >= MODEL_CHANNELS || out == nullptr || outSize == 0) {
        return -1;
    }
    ModelLockGuard lock;
    const SettingsImage& image = Image();
    const char* text = f.cls == MODEL_CLASS_NAME ? image.channels[channel].name.data()
                                                  : image.presetNames[channel].text.data();
    const size_t capacity = f.cls == MODEL_CLASS_NAME ? CHANNEL_NAME_SIZE : PRESET_NAME_TEXT_SIZE;
    // Bounded by both the stored field and the caller's buffer, with one byte kept for the
    // terminator. A name of "PC_Remote" read into 8 bytes gives "PC_Remo", and the call still
    // returns 0.
    const size_t length = std::min(strnlen(text, capacity - 1), outSize - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
    return 0;
}

// Starts from the full 16-bit range, so an index without a case is still limited and the cast in
// Sys_SetC00 loses nothing. For the cluster letter, 'A' to 'F' is 65 to 70, so a value of 90 is
// stored as 70.
int32_t Sys_ClampC00(int index, int32_t value)
{
    int32_t low = std::numeric_limits<int16_t>::min();
    int32_t high = std::numeric_limits<int16_t>::max();
    switch (index) {
    case SYS_CLUSTER_ID: low = 'A'; high = 'F'; break;
    case SYS_ACTIVE_CHANNEL: low = 0; high = MODEL_CHANNELS - 1; break;
    case SYS_SYNC_CHANNEL:
    case SYS_INPUT_MODE:
    case SYS_SHOW_PRESET_NAME: low = 0; high = 1; break;
    case SYS_INTENSE_LCD: low = 2; high = 7; break;
    case SYS_INTENSE_LED: low = 0; high = 7; break;
    case SYS_SHOW_GRAPH: low = 0; high = 2; break;
    case SYS_FRAMERATE:
    case SYS_GRAPH_WIDTH_MODE:
    case SYS_LOCK_LEVEL: low = 0; high = 4; break;
    case SYS_LOCK_KEY: low = 0; high = 9999; break;
    default:
        if (index >= SYS_DA_OUTPUT_FIRST && index <= SYS_DA_OUTPUT_LAST) {
            low = 0;
            high = 2;
        }
        break;
    }
    return Clamp(value, low, high);
}

int32_t Sys_GetC00(uint32_t id, int32_t* value)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.index >= SYSTEM_VALUES) {
        return ModelIdError(id);
    }
    if (value == nullptr) {
        return -1;
    }
    ModelLockGuard lock;
    *value = Image().c00[f.index];
    return 0;
}

int32_t Sys_SetC00(uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.index >= SYSTEM_VALUES) {
        return ModelIdError(id);
    }
    ModelLockGuard lock;
    SettingsImage& image = Image();
    const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{image.c00[f.index]} + value : value;
    const int16_t before = image.c00[f.index];
    // Two clamps are needed: the inner one fits the 64-bit sum into the argument of Sys_ClampC00,
    // and the outer one applies the range for this index.
    image.c00[f.index] = static_cast<int16_t>(Sys_ClampC00(static_cast<int>(f.index), Clamp(next, INT32_MIN, INT32_MAX)));
    BumpImageCounter(image);
    Setting_MarkDirty();
    // The cluster letter is part of the advertised identity, whichever path changed it.
    if (f.index == SYS_CLUSTER_ID && image.c00[f.index] != before) {
        // Called with the model lock still held, so a hook must not wait for another thread that
        // needs the model.
        Model_IdentityChanged();
    }
    return 0;
}

int32_t Sys_GetF00(uint32_t id, int32_t* value)
{
    if (value == nullptr) {
        return -1;
    }
    ModelLockGuard lock;
    *value = Image().f00[ModelId_Decode(id).index];
    return 0;
}

int32_t Sys_SetF00(uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    ModelLockGuard lock;
    SettingsImage& image = Image();
    const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{image.f00[f.index]} + value : value;
    image.f00[f.index] = static_cast<int16_t>(Clamp(next, INT16_MIN, INT16_MAX));
    BumpImageCounter(image);
    Setting_MarkDirty();
    return 0;
}

namespace {

// The word of entry 0 behind a device-word index, with its range, or null.
int16_t* DeviceWord(SettingsImage& image, uint32_t index, int32_t* high)
{
    // Entry 0 stands for this station itself. The returned pointer leads into the shared image, so
    // it may be used only while the lock is held.
    ClusterDeviceEntry& self = image.devices[0];
    switch (index) {
    case DEVICE_WORD_NUMBER: *high = INT16_MAX; return &self.deviceNumber;
    case DEVICE_WORD_AD_GAIN: *high = 9; return &self.adGain[0]; // indexes the AD level texts
    case DEVICE_WORD_DA_GAIN: *high = 7; return &self.daGain[0]; // indexes the DA level texts
    default: return nullptr;
    }
}

} // namespace

int32_t Sys_GetB00(uint32_t id, int32_t* value)
{
    ModelLockGuard lock;
    int32_t high = 0;
    int16_t* word = DeviceWord(Image(), ModelId_Decode(id).index, &high);
    if (word == nullptr || value == nullptr) {
        return -1;
    }
    *value = *word;
    return 0;
}

int32_t Sys_SetB00(uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    {
        ModelLockGuard lock;
        int32_t high = 0;
        int16_t* word = DeviceWord(Image(), f.index, &high);
        if (word == nullptr) {
            return -1;
        }
        // The lower bound is 0 for all three words, so adding -5 to a gain of 3 stores 0, and
        // adding 20 to an AD gain stores 9.
        const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{*word} + value : value;
        *word = static_cast<int16_t>(Clamp(next, 0, high));
    }
    // Reported after every accepted write, even one that leaves the word as it was, and after this
    // function's own lock is released.
    Model_IdentityChanged();
    Setting_MarkDirty();
    return 0;
}
