#include "device/bridge/ParamBridge.h"

#include "device/notify/ObserverQueue.h"
#include "device/notify/UiNotify.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t UI_CLUSTER_ID = 0x901B;
constexpr int32_t CLUSTER_LETTER_BASE = 65;

// One row per range of UiParamIds. A row of channel 64 (stride 0) maps count ids from first
// to count ModelIds from model. A per-channel row gives each of the 64 channels stride ids from
// first + channel * stride, and maps the count of them from offset from on to ModelIds from
// model. The pages add rows here, not code.
struct ParamRange {
    uint32_t first;
    uint32_t stride;
    uint32_t from;
    uint32_t count;
    uint32_t model;
};

constexpr ParamRange SystemIds(uint32_t first, uint32_t count, uint32_t model) { return {first, 0, 0, count, model}; }

constexpr ParamRange ChannelIds(uint32_t first, uint32_t stride, uint32_t model, uint32_t from = 0, uint32_t count = 0)
{
    return {first, stride, from, count != 0 ? count : stride - from, model};
}

constexpr ParamRange kRanges[] = {
    SystemIds(0x1000, 2, ModelId_Make(MODEL_CLASS_SYSTEM, SYS_ACTIVE_CHANNEL)),
    ChannelIds(0x1100, 1, MODEL_CLASS_ON),
    ChannelIds(0x1140, 1, MODEL_CLASS_INPUT),
    ChannelIds(0x1180, 1, MODEL_CLASS_LINK),
    ChannelIds(0x11C0, 1, MODEL_CLASS_PRESENT),
    ChannelIds(0x1200, 1, MODEL_CLASS_NAME),
    ChannelIds(0x1240, 1, MODEL_CLASS_PRESET_NAME),
    ChannelIds(0x1280, 1, MODEL_CLASS_LOOK),
    ChannelIds(0x12C0, 1, MODEL_CLASS_LOOK | 1),
    ChannelIds(0x2000, CHANNEL_SECTION_COUNT, MODEL_CLASS_CHANNEL),
    ChannelIds(0x3000, PEQ_COUNT, MODEL_CLASS_PEQ),
    // The page's own two values behind the 34 of the record map to nothing.
    ChannelIds(0x4000, 36, MODEL_CLASS_GEQ, 0, GEQ_COUNT),
    // Offsets 1..6 are the page's master column, which the page applies to the bands.
    ChannelIds(0x5000, 25, MODEL_CLASS_DYN3, 0, 1),
    ChannelIds(0x5000, 25, MODEL_CLASS_DYN3 + 1, 7),
    ChannelIds(0x6000, DYN2_COUNT, MODEL_CLASS_DYN2),
    SystemIds(0x9002, 1, ModelId_Make(MODEL_CLASS_SYSTEM, SYS_INPUT_MODE)),
    SystemIds(0x9011, 8, ModelId_Make(MODEL_CLASS_SYSTEM, SYS_DA_OUTPUT_FIRST)),
    SystemIds(0x9019, 1, ModelId_Make(MODEL_CLASS_DEVICE, DEVICE_WORD_NUMBER)),
    SystemIds(UI_CLUSTER_ID, 1, ModelId_Make(MODEL_CLASS_SYSTEM, SYS_CLUSTER_ID)),
    SystemIds(0xA002, 3, ModelId_Make(MODEL_CLASS_SYSTEM, SYS_INTENSE_LCD)),
    SystemIds(0xA005, 1, ModelId_Make(MODEL_CLASS_SYSTEM, SYS_SHOW_GRAPH)),
};

constexpr uint32_t RowEnd(const ParamRange& r)
{
    return r.stride == 0 ? r.first + r.count : r.first + MODEL_CHANNELS * r.stride;
}

// Every row stays within the 16-bit ids and within one class, maps only offsets its stride
// has, and no two rows map the same id.
constexpr bool RangesAreSound()
{
    for (const ParamRange& r : kRanges) {
        if (r.count == 0 || RowEnd(r) > 0x10000 || (RowEnd(r) - 1) >> 12 != r.first >> 12 ||
            (r.stride != 0 && r.from + r.count > r.stride)) {
            return false;
        }
    }
    for (const ParamRange& a : kRanges) {
        for (const ParamRange& b : kRanges) {
            if (&a == &b || a.first >= RowEnd(b) || b.first >= RowEnd(a)) {
                continue;
            }
            // Rows that share their ids must split one stride into separate offsets.
            const bool split = a.stride != 0 && a.stride == b.stride && a.first == b.first &&
                               (a.from + a.count <= b.from || b.from + b.count <= a.from);
            if (!split) {
                return false;
            }
        }
    }
    return true;
}
static_assert(RangesAreSound());

// The rows of each id class (the id's top four bits), as [begin, end) in kRanges: a page reads
// its values on every paint, and only the rows of one class can hold an id.
struct ClassRows {
    uint8_t begin[16];
    uint8_t end[16];
};
constexpr ClassRows MakeClassRows()
{
    ClassRows c{};
    for (uint32_t k = 0; k < 16; ++k) {
        c.begin[k] = 0;
        c.end[k] = 0;
        bool seen = false;
        for (uint32_t i = 0; i < std::size(kRanges); ++i) {
            if (kRanges[i].first >> 12 == k) {
                if (!seen) {
                    c.begin[k] = static_cast<uint8_t>(i);
                    seen = true;
                }
                c.end[k] = static_cast<uint8_t>(i + 1);
            }
        }
    }
    return c;
}
constexpr ClassRows kClassRows = MakeClassRows();

// The rows of one class lie together, so the class's span holds every row that can map an id.
constexpr bool ClassRowsAreWhole()
{
    for (uint32_t i = 0; i < std::size(kRanges); ++i) {
        const uint32_t k = kRanges[i].first >> 12;
        if (i < kClassRows.begin[k] || i >= kClassRows.end[k]) {
            return false;
        }
        for (uint32_t j = kClassRows.begin[k]; j < kClassRows.end[k]; ++j) {
            if (kRanges[j].first >> 12 != k) {
                return false;
            }
        }
    }
    return true;
}
static_assert(ClassRowsAreWhole());

const ParamRange* FindRange(uint32_t id, int32_t* channel, uint32_t* modelId)
{
    if (id > 0xFFFF) {
        return nullptr;
    }
    const uint32_t cls = id >> 12;
    for (uint32_t i = kClassRows.begin[cls]; i < kClassRows.end[cls]; ++i) {
        const ParamRange& r = kRanges[i];
        if (id < r.first || id >= RowEnd(r)) {
            continue;
        }
        const uint32_t k = id - r.first;
        if (r.stride == 0) {
            *channel = MODEL_ALL_CHANNELS;
            *modelId = r.model + k;
            return &r;
        }
        const uint32_t ch = k / r.stride;
        const uint32_t offset = k - ch * r.stride;
        if (offset < r.from || offset >= r.from + r.count) {
            continue;
        }
        *channel = static_cast<int32_t>(ch);
        *modelId = r.model + (offset - r.from);
        return &r;
    }
    return nullptr;
}

// The partner of a linked channel whose change the panel must also see, or -1.
int32_t LinkedPartner(int32_t channel, uint32_t modelId)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return -1;
    }
    bool linked = modelId == MODEL_CLASS_LINK;
    if (!linked) {
        ModelLockGuard lock;
        linked = Model_Image().channels[channel].link != 0;
    }
    return linked ? (channel ^ 1) : -1;
}

}  // namespace

int32_t ParamBridge_MapSystem(uint32_t id, uint32_t* modelId)
{
    int32_t channel = 0;
    uint32_t mapped = 0;
    const ParamRange* row = FindRange(id, &channel, &mapped);
    if (row == nullptr || row->stride != 0) {
        return -1;
    }
    if (modelId != nullptr) {
        *modelId = mapped;
    }
    return 0;
}

int32_t ParamBridge_Map(uint32_t id, int32_t* channel, uint32_t* modelId)
{
    int32_t ch = 0;
    uint32_t mapped = 0;
    if (FindRange(id, &ch, &mapped) == nullptr) {
        return -1;
    }
    if (channel != nullptr) {
        *channel = ch;
    }
    if (modelId != nullptr) {
        *modelId = mapped;
    }
    return 0;
}

uint32_t ParamBridge_SectionOf(uint32_t uiClass)
{
    switch (uiClass) {
    case 0x2000: return MODEL_CLASS_CHANNEL;
    case 0x3000: return MODEL_CLASS_PEQ;
    case 0x4000: return MODEL_CLASS_GEQ;
    case 0x5000: return MODEL_CLASS_DYN3;
    case 0x6000: return MODEL_CLASS_DYN2;
    default: return 0;
    }
}

int32_t ParamBridge_Set(uint32_t id, int32_t value)
{
    if (id == UI_CLUSTER_ID) {
        value += CLUSTER_LETTER_BASE;
    }
    int32_t channel = 0;
    uint32_t modelId = 0;
    if (int32_t r = ParamBridge_Map(id, &channel, &modelId); r != 0) {
        return r;
    }
    {
        // Compare, write and queue as one step, so no other thread's change slips between.
        ModelLockGuard lock;
        int32_t current = 0;
        if (int32_t r = Glob_GetValue(channel, modelId, &current); r != 0) {
            return r;
        }
        if (current == value) {
            return 0;
        }
        if (int32_t r = Glob_SetValue(channel, modelId, value); r != 0) {
            return r;
        }
        const ModelIdFields f = ModelId_Decode(modelId);
        if (f.cls == MODEL_CLASS_DEVICE) {
            return 0;  // this station's own device words are never sent
        }
        if (f.cls == MODEL_CLASS_SYSTEM) {
            const bool syncOn = Model_Image().c00[SYS_SYNC_CHANNEL] != 0;
            if (f.index != SYS_ACTIVE_CHANNEL || !syncOn) {
                return 0;
            }
        }
        ObserverQueue_Value(channel, modelId, value);
    }
    ParamBridge_NotifyLinked(channel, modelId);
    return 0;
}

int32_t ParamBridge_AddDelta(uint32_t id, int32_t delta)
{
    int32_t channel = 0;
    uint32_t modelId = 0;
    if (int32_t r = ParamBridge_Map(id, &channel, &modelId); r != 0) {
        return r;
    }
    modelId |= MODEL_MODE_ADD << 12;
    {
        ModelLockGuard lock;
        if (int32_t r = Glob_SetValue(channel, modelId, delta); r != 0) {
            return r;
        }
        ObserverQueue_Value(channel, modelId, delta);
    }
    ParamBridge_NotifyLinked(channel, modelId);
    return 0;
}

int32_t ParamBridge_Get(uint32_t id, int32_t* value)
{
    int32_t channel = 0;
    uint32_t modelId = 0;
    if (int32_t r = ParamBridge_Map(id, &channel, &modelId); r != 0) {
        return r;
    }
    int32_t v = 0;
    if (int32_t r = Glob_GetValue(channel, modelId, &v); r != 0) {
        return r;
    }
    if (value != nullptr) {
        *value = id == UI_CLUSTER_ID ? v - CLUSTER_LETTER_BASE : v;
    }
    return 0;
}

int32_t ParamBridge_GetString(uint32_t id, char* out, size_t outSize)
{
    int32_t channel = 0;
    uint32_t modelId = 0;
    if (int32_t r = ParamBridge_Map(id, &channel, &modelId); r != 0) {
        return r;
    }
    return Glob_GetString(channel, modelId, out, outSize);
}

int32_t ParamBridge_SetString(uint32_t id, std::string_view text)
{
    int32_t channel = 0;
    uint32_t modelId = 0;
    if (int32_t r = ParamBridge_Map(id, &channel, &modelId); r != 0) {
        return r;
    }
    ModelLockGuard lock;
    char current[PRESET_NAME_TEXT_SIZE] = {};
    if (int32_t r = Glob_GetString(channel, modelId, current, sizeof current); r != 0) {
        return r;
    }
    const std::string_view given = text.substr(0, text.find('\0'));
    if (given == std::string_view(current)) {
        return 0;
    }
    if (int32_t r = Glob_SetString(channel, modelId, given); r != 0) {
        return r;
    }
    ObserverQueue_String(channel, modelId, given);
    return 0;
}

void ParamBridge_NotifyLinked(int32_t channel, uint32_t modelId)
{
    const int32_t partner = LinkedPartner(channel, modelId);
    if (partner >= 0) {
        UiNotify(partner);
    }
}
