#include "device/bridge/ParamBridge.h"

#include "device/bridge/ObserverQueue.h"
#include "device/bridge/UiNotify.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t UI_CLUSTER_ID = 0x901B;
constexpr int32_t CLUSTER_LETTER_BASE = 65;

struct ChannelBlock {
    uint32_t base;
    uint32_t stride;
};

// The per-channel parameter blocks: base plus stride times the channel.
constexpr ChannelBlock kBlocks[] = {
    {0x2000, CHANNEL_SECTION_COUNT},
    {0x3000, PEQ_COUNT},
    {0x4000, 36},
    {0x5000, 25},
    {0x6000, DYN2_COUNT},
};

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

} // namespace

int32_t ParamBridge_MapSystem(uint32_t id, uint32_t* modelId)
{
    uint32_t mapped = 0;
    switch (id) {
    case 0x1000: mapped = 0xC01; break;
    case 0x1001: mapped = 0xC02; break;
    case 0x9002: mapped = 0xC03; break;
    case 0x9019: mapped = 0xB09; break;
    case UI_CLUSTER_ID: mapped = 0xC00; break;
    case 0xA002: mapped = 0xC1A; break;
    case 0xA003: mapped = 0xC1B; break;
    case 0xA004: mapped = 0xC1C; break;
    case 0xA005: mapped = 0xC22; break;
    default:
        if (id >= 0x9011 && id <= 0x9018) {
            mapped = 0xC06 + (id - 0x9011);
            break;
        }
        return -1;
    }
    if (modelId != nullptr) {
        *modelId = mapped;
    }
    return 0;
}

int32_t ParamBridge_Map(uint32_t id, int32_t* channel, uint32_t* modelId)
{
    if (id > 0xFFFF) {
        return -1;
    }
    int32_t ch = MODEL_ALL_CHANNELS;
    uint32_t mapped = 0;
    const uint32_t cls = id & 0xF000;
    const uint32_t k = id & 0x0FFF;
    if (cls == 0x1000 && (id == 0x1000 || id == 0x1001)) {
        if (ParamBridge_MapSystem(id, &mapped) != 0) {
            return -1;
        }
    } else if (cls == 0x1000) {
        ch = static_cast<int32_t>(id & 0x3F);
        switch (id & 0xFFC0) {
        case 0x1100: mapped = MODEL_CLASS_ON; break;
        case 0x1140: mapped = MODEL_CLASS_INPUT; break;
        case 0x1180: mapped = MODEL_CLASS_LINK; break;
        case 0x11C0: mapped = MODEL_CLASS_PRESENT; break;
        case 0x1200: mapped = MODEL_CLASS_NAME; break;
        case 0x1240: mapped = MODEL_CLASS_PRESET_NAME; break;
        case 0x1280: mapped = MODEL_CLASS_LOOK; break;
        case 0x12C0: mapped = MODEL_CLASS_LOOK | 1; break;
        default: return -1;
        }
    } else if (cls == 0x9000 || cls == 0xA000) {
        if (ParamBridge_MapSystem(id, &mapped) != 0) {
            return -1;
        }
    } else {
        const ChannelBlock* block = nullptr;
        for (const ChannelBlock& b : kBlocks) {
            if (b.base == cls) {
                block = &b;
            }
        }
        if (block == nullptr || k >= MODEL_CHANNELS * block->stride) {
            return -1;
        }
        ch = static_cast<int32_t>(k / block->stride);
        const uint32_t offset = k % block->stride;
        switch (cls) {
        case 0x4000:
            // The page's own two values behind the 34 of the record.
            if (offset >= GEQ_COUNT) {
                return -1;
            }
            mapped = MODEL_CLASS_GEQ + offset;
            break;
        case 0x5000:
            // Offsets 1..6 are the page's master column, which the page applies to the bands.
            if (offset == 0) {
                mapped = MODEL_CLASS_DYN3;
            } else if (offset >= 7) {
                mapped = MODEL_CLASS_DYN3 + 1 + (offset - 7);
            } else {
                return -1;
            }
            break;
        default: mapped = ParamBridge_SectionOf(cls) + offset; break;
        }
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
            return 0; // this station's own device words are never sent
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
