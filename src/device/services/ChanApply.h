// Writing many values of a channel at once so that every other node learns each change: the
// live record and its PresetImage record are written together, each value is queued to the
// observers, the next send pass is brought forward and the front panel is told. Used by the
// channel resets, section copy and paste, and preset recall.
//
// Threads: the window thread or the console task, which these calls block while the main task
// sends what they queued. A recall on the main task itself (a remote preset operation) runs
// inside Chan_MainTaskScope: nobody could empty the queues while it waits, so it does not.
#pragma once

#include "device/model/SettingsImage.h"

#include <cstdint>
#include <string_view>

inline constexpr int CHAN_WAIT_ROUNDS = 62;
inline constexpr uint32_t CHAN_WAIT_STEP_MS = 50;

// The values go to the observers through the ObserverQueue record, as the bridge's do.

// While one lives on a thread, the waits for the observers' queues are skipped on that thread.
class Chan_MainTaskScope {
public:
    Chan_MainTaskScope();
    ~Chan_MainTaskScope();
    Chan_MainTaskScope(const Chan_MainTaskScope&) = delete;
    Chan_MainTaskScope& operator=(const Chan_MainTaskScope&) = delete;

private:
    bool previous_;
};
bool Chan_InMainTaskScope();

// Target 2 (live and PresetImage), then queued with the same address when the write succeeded.
int32_t Chan_SetValue(int32_t channel, uint32_t modelId, int32_t value);
int32_t Chan_SetString(int32_t channel, uint32_t modelId, std::string_view text);
// Writes a record into a channel 0..63 (-1 outside). Without full the channel keeps its
// parametric, graphic and dynamic EQ on switches; the input index, the present flag and the
// counter are never applied. A full apply of a linked record to an odd channel does nothing.
int32_t Chan_ApplyAndSend(const ChannelRecord* record, int32_t channel, int32_t full);
// Up to 62 rounds of 50 ms until no enabled observer has its first or second buffer in use.
// 0 when they emptied (or the wait was skipped), -8 when the time ran out.
int32_t Chan_WaitQueuesEmpty();
// Channel 0..63, or 64 for every channel.
int32_t Chan_ResetToDefault(int32_t channel);
int32_t Chan_FlatGraph(int32_t channel);
int32_t Chan_FlatParam(int32_t channel);
// 0..63 only; 64 or more does nothing.
int32_t Chan_ResetDyn(int32_t channel);
int32_t Chan_ResetFullEq(int32_t channel);
// The values of a section: 0x500..0x900; 0 for any other.
int Chan_SectionCount(uint32_t section);
