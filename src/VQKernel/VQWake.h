// When the main task runs its next pass. The task does not tick while nothing is due: each
// periodic piece of a pass reports when its next work is due (Wake_DueAt, Wake_DueIn), and work
// handed to the task from another thread (a frame received, a node flag set, a value queued for
// the observers, a setting changed) wakes it at once (Wake_Signal). Between passes the task
// sleeps until the earliest time reported in the last pass, or until a signal.
//
// Polled work (the DSP host interface while frames are in its rings, a serial port that no thread
// watches) reports itself due a tick on, so it keeps the tick it always had.
#pragma once

#include <cstdint>

inline constexpr uint32_t WAKE_TICK_MS = 20;
inline constexpr uint32_t WAKE_NEVER = 0xFFFFFFFFu;

// The task that signals wake (a kernel task handle); 0 leaves signals unanswered. Once it returns
// with 0, no signal touches the old task any more, so the task may be stopped.
void Wake_SetTask(uint32_t handle);

// Any thread: the main task has work now. On the main task itself, during a pass, the next pass
// follows this one at once.
void Wake_Signal();

// Signals when the scope ends: declared before a lock, it signals after the lock is let go, so
// the woken task finds the work that the scope handed over.
class WakeAtScopeEnd {
public:
    WakeAtScopeEnd() = default;
    ~WakeAtScopeEnd() { Wake_Signal(); }
    WakeAtScopeEnd(const WakeAtScopeEnd&) = delete;
    WakeAtScopeEnd& operator=(const WakeAtScopeEnd&) = delete;
};

// Main task, during a pass: this piece's next work is due at atMs (the millisecond clock), or in
// ms from now. Only the earliest report of a pass counts.
void Wake_DueAt(uint32_t atMs);
void Wake_DueIn(uint32_t ms);

// Main task: a pass begins at nowMs. Nothing is due yet; a signal given from now on ends the sleep
// that follows the pass. The calling thread is the main task from then on.
void Wake_BeginPass(uint32_t nowMs);
// Main task, after the pass: how long it may sleep (0: pass again at once; WAKE_NEVER: until a
// signal). Work reported due at or before the pass's start was due in the pass and is still there
// (a save that failed): it comes again a tick after that start rather than in a loop.
uint32_t Wake_SleepAfterPass(uint32_t nowMs);

// Tests: the earliest report of the pass so far as a time (valid when Wake_AnyDue).
bool Wake_AnyDue();
uint32_t Wake_EarliestDue();
// Back to the start state (no task, no thread taken for the main task, nothing due, no signal
// pending).
void Wake_Reset();
