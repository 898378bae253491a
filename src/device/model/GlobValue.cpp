/*
 * Reads and writes single values and texts of the model, addressed by a channel and an id. The id
 * is decoded into fields such as class and index; three classes are passed on to the Sys
 * functions, and the others are checked and handled here under the model lock. A write works out
 * which channels it covers, changes each of them, raises the change counters and marks the
 * settings dirty before it lets go of the lock. A read takes one channel and changes nothing.
 */
#include "device/model/GlobValue.h"

#include "device/model/Model.h"
#include "device/model/Setting.h"
#include "device/model/Sys.h"

#include <algorithm>
#include <cstring>

namespace {

// Takes 64 bits so that the sum of a field and any 32-bit step reaches the limits without
// overflowing.
int32_t Clamp(int64_t value, int32_t low, int32_t high)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, low, high));
}

// Relies on the numbering of the classes from MODEL_CLASS_INPUT to MODEL_CLASS_DYN3. A number in
// between that is no class gets past here and is refused by Model_ChannelLimits.
bool IsChannelValueClass(uint32_t cls)
{
    return (cls >= MODEL_CLASS_INPUT && cls <= MODEL_CLASS_DYN3) || cls == MODEL_CLASS_LOOK;
}

// The channels a write covers: all for 64, the linked pair (except for the link itself), or one.
void WriteRange(const SettingsImage& image, int32_t channel, uint32_t cls, int* first, int* last)
{
    // Tested first, because 64 is no index into channels. For a linked channel 7, 7 & ~1 is 6, so
    // the write covers 6 and 7.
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

// Cuts the text at its first NUL or at capacity - 1 bytes. The rest of the field is zeroed, which
// ends the text and leaves nothing of a longer former one. The capacity must be at least 1.
void CopyText(char* dst, size_t capacity, std::string_view text)
{
    const size_t end = text.find('\0');
    const size_t length = std::min(end == std::string_view::npos ? text.size() : end, capacity - 1);
    std::memcpy(dst, text.data(), length);
    std::memset(dst + length, 0, capacity - length);
}

}  // namespace

int32_t Glob_SetValue(int32_t channel, uint32_t id, int32_t value)
{
    const ModelIdFields f = ModelId_Decode(id);
    // These three classes return before the channel is looked at, so a channel out of range does
    // not make them fail here.
    switch (f.cls) {
    case MODEL_CLASS_SYSTEM: return Sys_SetC00(id, value);
    case MODEL_CLASS_F00: return Sys_SetF00(id, value);
    case MODEL_CLASS_DEVICE: return Sys_SetB00(id, value);
    default: break;
    }
    int32_t low = 0;
    int32_t high = 0;
    if (!IsChannelValueClass(f.cls) || !Model_ChannelLimits(f.cls, f.index, &low, &high)) {
        return Model_IdError(id);
    }
    if (channel < 0 || channel > MODEL_ALL_CHANNELS) {
        return -1;
    }
    {
        // Held over the whole loop, so other holders of the lock see a linked pair or all channels
        // either before the write or after it.
        ModelLockGuard lock;
        SettingsImage& image = Model_Image();
        auto& preset = Model_PresetImage();
        int first = 0;
        int last = 0;
        WriteRange(image, channel, f.cls, &first, &last);
        for (int ch = first; ch <= last; ++ch) {
            ChannelRecord& live = image.channels[ch];
            int32_t v = value;
            if (f.cls == MODEL_CLASS_LINK) {
                v = Clamp(value, 0, 1);
                // Channels 6 and 7 both give even 6 and odd 7, so the pair links the same way
                // whichever of them is addressed.
                const int even = ch & ~1;
                const int odd = even + 1;
                if (v == 1) {
                    // Linking makes the pair one channel: the odd one takes the even one's state.
                    image.channels[odd] = image.channels[even];
                    image.presetNames[odd] = image.presetNames[even];
                }
                ChannelRecord& partner = image.channels[ch ^ 1];
                // The partner is counted when its link changes; the addressed channel is counted
                // at the end of the pass in any case. A write to all channels meets each pair
                // twice, and on the second visit the links already agree.
                if (partner.link != v) {
                    ++partner.counter;
                }
                image.channels[even].link = static_cast<int16_t>(v);
                image.channels[odd].link = static_cast<int16_t>(v);
            }
            auto write = [&](ChannelRecord& record) {
                // Not null here, since Model_ChannelLimits has accepted the same class and index.
                // Adding 20 to a field at 990 with limits -1000 to 1000 stores 1000.
                int16_t* field = Model_ChannelField(record, f.cls, f.index);
                const int64_t next = f.mode == MODEL_MODE_ADD ? int64_t{*field} + v : v;
                *field = static_cast<int16_t>(Clamp(next, low, high));
            };
            // With both targets in add mode, each record adds to its own value, so the two may
            // still differ afterwards.
            if (f.target == MODEL_TARGET_LIVE || f.target == MODEL_TARGET_BOTH) {
                write(live);
            }
            if (f.target == MODEL_TARGET_PRESET || f.target == MODEL_TARGET_BOTH) {
                write(preset[ch]);
            }
            Model_BumpCounter(image);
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
    // Has to come before the limits test, which refuses these indexes and would turn the answer
    // into -1.
    if (f.cls == MODEL_CLASS_LOOK && f.index > 1) {
        return 0;  // no such look value: answered as success, value untouched
    }
    int32_t low = 0;
    int32_t high = 0;
    if (!IsChannelValueClass(f.cls) || !Model_ChannelLimits(f.cls, f.index, &low, &high)) {
        return Model_IdError(id);
    }
    if (channel < 0 || channel >= MODEL_CHANNELS || value == nullptr) {
        return -1;
    }
    ModelLockGuard lock;
    // Any target other than the preset one reads the live record, MODEL_TARGET_BOTH included.
    ChannelRecord& record =
        f.target == MODEL_TARGET_PRESET ? Model_PresetImage()[channel] : Model_Image().channels[channel];
    *value = *Model_ChannelField(record, f.cls, f.index);
    return 0;
}

int32_t Glob_SetString(int32_t channel, uint32_t id, std::string_view text)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.cls != MODEL_CLASS_NAME && f.cls != MODEL_CLASS_PRESET_NAME) {
        return Model_IdError(id);
    }
    if (channel < 0 || channel > MODEL_ALL_CHANNELS) {
        return -1;
    }
    ModelLockGuard lock;
    SettingsImage& image = Model_Image();
    int first = 0;
    int last = 0;
    // Names follow the link as values do: naming one channel of a linked pair names both.
    WriteRange(image, channel, f.cls, &first, &last);
    for (int ch = first; ch <= last; ++ch) {
        if (f.cls == MODEL_CLASS_NAME) {
            ChannelRecord& record = image.channels[ch];
            CopyText(record.name.data(), record.name.size(), text);
            ++record.counter;
        } else {
            PresetNameRecord& name = image.presetNames[ch];
            CopyText(name.text.data(), name.text.size(), text);
            // The kind is judged by the stored text, so an extension lost to the cut does not
            // count. It may stand anywhere in the text: "a.pch.bak" is still a channel preset.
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
    Model_BumpCounter(image);
    Setting_MarkDirty();
    return 0;
}

int32_t Glob_GetString(int32_t channel, uint32_t id, char* out, size_t outSize)
{
    const ModelIdFields f = ModelId_Decode(id);
    if (f.cls != MODEL_CLASS_NAME && f.cls != MODEL_CLASS_PRESET_NAME) {
        return Model_IdError(id);
    }
    if (channel < 0 || channel >= MODEL_CHANNELS || out == nullptr || outSize == 0) {
        return -1;
    }
    ModelLockGuard lock;
    const SettingsImage& image = Model_Image();
    const char* text =
        f.cls == MODEL_CLASS_NAME ? image.channels[channel].name.data() : image.presetNames[channel].text.data();
    const size_t capacity = f.cls == MODEL_CLASS_NAME ? CHANNEL_NAME_SIZE : PRESET_NAME_TEXT_SIZE;
    // The first bound keeps the search inside the field, the second leaves room for the
    // terminator: "Channel 12" into 8 bytes gives "Channel".
    const size_t length = std::min(strnlen(text, capacity - 1), outSize - 1);
    std::memcpy(out, text, length);
    out[length] = '\0';
    return 0;
}
