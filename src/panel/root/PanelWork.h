// The panel's long work. A scene recall waits for every observer to take each channel's values
// (seconds per channel when a unit does not answer), a store waits for each channel's refresh,
// a copy for its source's answer, a backup for its pauses: none of that may hold the window. A
// job's work runs on the panel's own kernel task; what it reports and how it ended come back
// through the panel queue and are handed to the job on the window thread, where the panel tree
// may be touched. One job runs at a time, the rest wait in line in the order they came.
//
// Without a running kernel (tests of single pages) a job runs at once on the calling thread,
// its progress and result handed on before the call returns.
#pragma once

#include <cstdint>
#include <functional>

struct PanelJob {
    // What the job is, for the user: a refusal while it runs names it ("Scene recall").
    const char* name = "";
    // On the work task. Touches nothing of the panel.
    std::function<int32_t()> work;
    // Window thread: the latest value the work reported (values in between may be skipped).
    std::function<void(int32_t value)> progress;
    // Window thread: the work's result, after its last progress.
    std::function<void(int32_t result)> done;
};

inline constexpr int kPanelWorkLine = 16;
inline constexpr int kPanelSoonLine = 64;

// Window thread. Starts the job unless one is running or waiting: false then, and nothing
// starts (the caller tells the user).
bool PanelWork_Start(PanelJob job);
// Window thread. Runs the job after those before it; false when the line is full.
bool PanelWork_Queue(PanelJob job);
// True from a start until the last job's result has been handed on.
bool PanelWork_Busy();
// The name of the job running, or of the oldest one not yet handed on; "" when idle.
const char* PanelWork_Name();

// Window thread. A short client call that waits only for the main task and for the device's
// client line (a refresh request, which waits while a long job's own request holds that line):
// it runs on a task of its own in the order such calls came, never behind long work, and
// nothing comes back. False when the line is full (the call is dropped).
bool PanelWork_Soon(std::function<void()> call);

// Work task: the running job's progress.
void PanelWork_Report(int32_t value);

// Window thread (the panel queue's drain): hands on what the work task reported; answers how
// many progress values and results were handed on.
int PanelWork_Deliver();
bool PanelWork_Pending();

// Tests: forgets every job (a task still running its work finishes it unheard).
void PanelWork_ResetForTest();
