/*
 * Breaks channel-wide operations (applying a whole record, flattening an equaliser, restoring a
 * section's defaults) into single-value writes. Each value is stored first and queued to the
 * observers only if the store succeeded. After a channel's values the next send pass is brought
 * forward and the caller is held back so that pass can run: a whole-record apply waits for the
 * queues to empty, the smaller resets sleep one interval. Both pauses are skipped on a thread
 * whose t_mainTaskScope is set. The front panel is told last; Chan_ApplyAndSend leaves that to its
 * caller.
 */
#include "device/services/ChanApply.h"

#include "VQKernel/VQTasking.h"
#include "device/notify/ObserverQueue.h"
#include "device/model/Setting.h"
#include "device/notify/UiNotify.h"
#include "device/services/VQMGlobCluster.h"
#include "device/services/VQMGlob.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"

#include <atomic>
#include <cstring>

namespace {

thread_local bool t_mainTaskScope = false;

// Works for one pass only: Glob_Retransmit runs once more than this many milliseconds have passed
// since the last pass, then stores the normal interval again.
void SendSoon() { Glob_Node()->updateInterval.store(1); }

// One update interval, so the values just queued go out before the next channel's. With no
// observer to send them to there is nothing to pace: the panel does not wait for nobody (an
// all-channel reset would otherwise hold the window for 64 intervals).
void SleepOneInterval()
{
    // The length is computed from the observer count, not read from updateInterval, which SendSoon
    // has just set to 1.
    if (!t_mainTaskScope && Glob_AcceptedObservers() > 0) {
        Task_Sleep(Glob_UpdateInterval());
    }
}

// Both ends are inclusive, so loops over it use <=.
struct Range {
    int32_t first;
    int32_t last;
};

bool ChannelRange(int32_t channel, Range* range)
{
    // Must come before the range check, which would reject this value: 64 gives {0, 63}, while 5
    // gives {5, 5}.
    if (channel == MODEL_ALL_CHANNELS) {
        *range = {0, MODEL_CHANNELS - 1};
        return true;
    }
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return false;
    }
    *range = {channel, channel};
    return true;
}

ChannelRecord DefaultRecord(int32_t channel)
{
    ChannelRecord record{};
    Setting_ChannelDefaults(&record, static_cast<uint16_t>(channel));
    return record;
}

// The low bits of cls are free for the index, so class 0x500 with index 3 makes id 0x503.
struct Section {
    uint32_t cls;
    int count;
};
// The order in which a whole record is applied.
constexpr Section kApplyOrder[] = {
    {MODEL_CLASS_CHANNEL, CHANNEL_SECTION_COUNT},
    {MODEL_CLASS_PEQ, PEQ_COUNT},
    {MODEL_CLASS_DYN3, DYN3_COUNT},
    {MODEL_CLASS_GEQ, GEQ_COUNT},
    {MODEL_CLASS_DYN2, DYN2_COUNT},
};

// The on switches a recall without full leaves as the channel has them.
constexpr bool KeptWithoutFull(uint32_t id)
{
    return id == MODEL_ID_PEQ_ON || id == MODEL_ID_GEQ_ON || id == MODEL_ID_DYN2_ON;
}

constexpr uint32_t kBoth = MODEL_TARGET_BOTH << 14;

}  // namespace

// The old flag is kept so that scopes can nest: when an inner one ends, the outer one still
// suppresses the waits.
Chan_MainTaskScope::Chan_MainTaskScope() : previous_(t_mainTaskScope) { t_mainTaskScope = true; }
Chan_MainTaskScope::~Chan_MainTaskScope() { t_mainTaskScope = previous_; }
bool Chan_InMainTaskScope() { return t_mainTaskScope; }

int32_t Chan_SetValue(int32_t channel, uint32_t modelId, int32_t value)
{
    // Bits 14 and 15 hold the target. Whatever the caller put there is cleared and replaced, so
    // the write and the queued address agree.
    const uint32_t id = (modelId & ~(3u << 14)) | kBoth;
    const int32_t result = Glob_SetValue(channel, id, value);
    if (result == 0) {
        ObserverQueue_Value(channel, id, value);
    }
    return result;
}

int32_t Chan_SetString(int32_t channel, uint32_t modelId, std::string_view text)
{
    const int32_t result = Glob_SetString(channel, modelId, text);
    if (result == 0) {
        ObserverQueue_String(channel, modelId, text);
    }
    return result;
}

// Results of the single writes and of the final wait are not passed on: 0 means only that the
// arguments were accepted.
int32_t Chan_ApplyAndSend(const ChannelRecord* source, int32_t channel, int32_t full)
{
    if (source == nullptr || channel < 0 || channel >= MODEL_CHANNELS) {
        return -1;
    }
    // The record may be one the writes below change (a PresetImage record): work on a copy.
    ChannelRecord record = *source;
    // A full apply of a linked record to channel 5 stops here, and the one to channel 4 goes on.
    // Without full, channel 5 is written too.
    if (full != 0 && (channel & 1) != 0 && record.link != 0) {
        return 0;  // the even channel of the pair carries the pair
    }
    for (const Section& s : kApplyOrder) {
        for (int i = 0; i < s.count; ++i) {
            const uint32_t id = s.cls | static_cast<uint32_t>(i);
            if (full == 0 && KeptWithoutFull(id)) {
                continue;
            }
            Chan_SetValue(channel, id, *Model_ChannelField(record, s.cls, static_cast<uint32_t>(i)));
        }
    }
    if (full != 0) {
        Chan_SetValue(channel, MODEL_CLASS_LINK, record.link);
    }
    Chan_SetValue(channel, MODEL_CLASS_ON, record.on);
    Chan_SetValue(channel, MODEL_CLASS_LOOK | 0, record.icon);
    Chan_SetValue(channel, MODEL_CLASS_LOOK | 1, record.colour);
    // Forces a terminator in the copy, so the name sent has at most CHANNEL_NAME_SIZE - 1
    // characters.
    record.name[CHANNEL_NAME_SIZE - 1] = 0;
    Chan_SetString(channel, MODEL_CLASS_NAME,
                   std::string_view(record.name.data(), strnlen(record.name.data(), CHANNEL_NAME_SIZE)));
    // Has to precede the wait, or the first rounds could pass before a send pass is due.
    SendSoon();
    Chan_WaitQueuesEmpty();
    return 0;
}

int32_t Chan_WaitQueuesEmpty()
{
    if (t_mainTaskScope) {
        return 0;  // only this task could send them
    }
    for (int round = 0; round < CHAN_WAIT_ROUNDS; ++round) {
        // Sleeping comes before looking, so a call that waits takes at least 50 ms, and its sleeps
        // add up to at most 62 * 50 = 3100 ms.
        Task_Sleep(CHAN_WAIT_STEP_MS);
        bool busy = false;
        {
            // Held only for the scan: the send pass and the acknowledgements need this lock to
            // free the buffers.
            ModelLockGuard lock;
            for (int o = 0; o < GLOB_OBSERVERS && !busy; ++o) {
                const ObserverRecord* r = Glob_Observer(o);
                // The send pass skips these observers as well, so waiting for their buffers would
                // only use up the time.
                if (r == nullptr || r->state == OBSERVER_FREE || r->updatesEnabled == 0) {
                    continue;
                }
                // A sent buffer still counts as busy until it is acknowledged or dropped after its
                // last send.
                busy = r->buffers[0].state != UpdateState::Free || r->buffers[1].state != UpdateState::Free;
            }
        }
        if (!busy) {
            return 0;
        }
    }
    return -8;
}

int32_t Chan_ResetToDefault(int32_t channel)
{
    if (channel == MODEL_ALL_CHANNELS) {
        // Metering stays off for the whole loop; nothing returns between here and the call that
        // turns it on again.
        Glob_MeterEnable(0);
        for (int32_t ch = 0; ch < MODEL_CHANNELS; ++ch) {
            const ChannelRecord record = DefaultRecord(ch);
            Chan_ApplyAndSend(&record, ch, 1);
            UiNotify(ch);
        }
        UiNotify(UI_NOTIFY_ALL_CHANNELS);
        Glob_MeterEnable(1);
        return 0;
    }
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return -1;
    }
    const ChannelRecord record = DefaultRecord(channel);
    Chan_ApplyAndSend(&record, channel, 1);
    UiNotify(channel);
    return 0;
}

int32_t Chan_FlatGraph(int32_t channel)
{
    Range range{};
    if (!ChannelRange(channel, &range)) {
        return -1;
    }
    for (int32_t ch = range.first; ch <= range.last; ++ch) {
        for (int band = 0; band < MODEL_GEQ_BANDS; ++band) {
            Chan_SetValue(ch, ModelId_GeqGain(band), 0);
        }
        Chan_SetValue(ch, MODEL_ID_GEQ_LOW_CUT, -1);
        SendSoon();
        SleepOneInterval();
        UiNotify(ch);
    }
    return 0;
}

// Writes only gains and the middle bands' types; the other band values are not touched.
int32_t Chan_FlatParam(int32_t channel)
{
    Range range{};
    if (!ChannelRange(channel, &range)) {
        return -1;
    }
    for (int32_t ch = range.first; ch <= range.last; ++ch) {
        for (int band = 0; band < MODEL_PEQ_BANDS; ++band) {
            Chan_SetValue(ch, ModelId_PeqGain(band), 0);
        }
        // The four middle bands back to their default type; the outer two keep theirs.
        for (int band = 1; band <= 4; ++band) {
            Chan_SetValue(ch, ModelId_PeqType(band), 2);
        }
        SendSoon();
        SleepOneInterval();
        UiNotify(ch);
    }
    return 0;
}

namespace {
// The count is the end index, not the number of values written: first 1 and count 4 write indexes
// 1, 2 and 3. A channel out of range gives 0, not -1.
int32_t ResetSection(int32_t channel, uint32_t cls, int first, int count)
{
    if (channel < 0 || channel >= MODEL_CHANNELS) {
        return 0;
    }
    ChannelRecord record = DefaultRecord(channel);
    for (int i = first; i < count; ++i) {
        Chan_SetValue(channel, cls | static_cast<uint32_t>(i),
                      *Model_ChannelField(record, cls, static_cast<uint32_t>(i)));
    }
    SendSoon();
    SleepOneInterval();
    UiNotify(channel);
    return 0;
}
}  // namespace

// Starts at index 1, so value 0 of the section stays as the channel has it.
int32_t Chan_ResetDyn(int32_t channel) { return ResetSection(channel, MODEL_CLASS_DYN2, 1, DYN2_COUNT); }
int32_t Chan_ResetFullEq(int32_t channel) { return ResetSection(channel, MODEL_CLASS_DYN3, 0, DYN3_COUNT); }

// Repeats the counts in kApplyOrder, so a section added to one belongs in the other. The 0 for an
// unknown section makes a loop over its values do nothing.
int Chan_SectionCount(uint32_t section)
{
    switch (section) {
    case MODEL_CLASS_CHANNEL: return CHANNEL_SECTION_COUNT;
    case MODEL_CLASS_PEQ: return PEQ_COUNT;
    case MODEL_CLASS_GEQ: return GEQ_COUNT;
    case MODEL_CLASS_DYN2: return DYN2_COUNT;
    case MODEL_CLASS_DYN3: return DYN3_COUNT;
    default: return 0;
    }
}
