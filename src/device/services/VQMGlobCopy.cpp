/*
 * Copies sections of one channel to another, value by value. Glob_CopyChannel checks both
 * channels, has the source fetched first so the local model holds its values, then runs
 * Glob_CopyParam for each index of the chosen classes and notifies the front panel once at the
 * end. Because Glob_GetChannel blocks, the caller must not hold the model lock.
 */
#include "device/services/VQMGlobCopy.h"

#include "device/notify/ObserverQueue.h"
#include "device/notify/UiNotify.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/services/ChanApply.h"
#include "device/services/VQMGlobCluster.h"

int32_t Glob_CopyParam(int32_t destination, int32_t source, uint32_t modelId)
{
    int32_t value = 0;
    int32_t result = Glob_GetValue(source, modelId, &value);
    if (result != 0) {
        return result;
    }
    // Only the write drops bits 14 and 15. The read above keeps them, so 0xC605 is read as given
    // and written to 0x605.
    const uint32_t id = modelId & ~(3u << 14);  // the live record
    result = Glob_SetValue(destination, id, value);
    if (result != 0) {
        return result;
    }
    return ObserverQueue_Value(destination, id, value);
}

int32_t Glob_CopyChannel(int32_t destination, int32_t source, uint32_t section)
{
    // Destination 64 is every channel: the model writes them all and the units take one update.
    if (destination < 0 || destination > MODEL_ALL_CHANNELS || source < 0 || source >= MODEL_CHANNELS) {
        return -1;
    }
    uint32_t ids[1] = {section};
    const bool one = section == MODEL_CLASS_PEQ || section == MODEL_CLASS_GEQ || section == MODEL_CLASS_DYN2 ||
                     section == MODEL_CLASS_DYN3;
    Glob_GetChannel(source, section != 0 ? 1 : 0, ids, 1);
    auto copy = [&](uint32_t cls) {
        for (int i = 0; i < Chan_SectionCount(cls); ++i) {
            Glob_CopyParam(destination, source, cls | static_cast<uint32_t>(i));
        }
    };
    if (one) {
        copy(section);
    } else {
        for (uint32_t cls :
             {MODEL_CLASS_PEQ, MODEL_CLASS_GEQ, MODEL_CLASS_DYN2, MODEL_CLASS_DYN3, MODEL_CLASS_CHANNEL}) {
            copy(cls);
        }
    }
    UiNotify(destination);
    return 0;
}
