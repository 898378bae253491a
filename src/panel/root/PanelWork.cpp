/*
 * Runs panel jobs on one task and short calls on another, so neither line holds up the other. A
 * job moves from waiting to running to finished under one lock; its callbacks run later, when the
 * window thread's drain calls PanelWork_Deliver. Each line makes its task on first use and again
 * when the kernel's task generation has changed. With no kernel running, jobs and calls are run
 * directly on the caller's thread.
 */
#include "panel/root/PanelWork.h"

#include "VQKernel/VQTasking.h"
#include "panel/root/PanelQueue.h"

#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

using JobPtr = std::shared_ptr<PanelJob>;

// Holds its own reference to the job, so the done callback survives until delivery although the
// work task has moved on.
struct Finished {
    JobPtr job;
    int32_t result;
};

struct WorkState {
    std::mutex lock;  // never held across a job's work or a call into the panel
    std::deque<JobPtr> waiting;
    JobPtr running;
    JobPtr reporting;  // the job whose progress waits to be handed on
    int32_t progress = 0;
    bool progressPending = false;
    std::deque<Finished> finished;
    // With one job running and two waiting this is 3; it drops to 2 only when the first result is
    // about to be handed on, not when its work ends.
    int unfinished = 0;  // started or queued, result not yet handed on
    uint32_t task = 0;
    uint32_t generation = 0;
};

WorkState& State()
{
    static auto* state = new WorkState;  // outlives a work task that ends after exit
    return *state;
}

// The short calls: their own line and task.
struct SoonState {
    std::mutex lock;
    std::deque<std::function<void()>> waiting;
    uint32_t task = 0;
    uint32_t generation = 0;
};

SoonState& Soon()
{
    static auto* state = new SoonState;
    return *state;
}

// Each call is moved out under the lock and run without it, so a call may itself use
// PanelWork_Soon.
void SoonTask()
{
    SoonState& s = Soon();
    while (!Task_StopRequested()) {
        std::function<void()> call;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.waiting.empty()) {
                call = std::move(s.waiting.front());
                s.waiting.pop_front();
            }
        }
        if (!call) {
            Task_SleepUntilWoken(TASK_WAIT_FOREVER);
            continue;
        }
        call();
    }
}

// The job that runs on this thread without a kernel (its progress goes straight to it).
thread_local PanelJob* t_inline = nullptr;

void WorkTask()
{
    WorkState& s = State();
    while (!Task_StopRequested()) {
        JobPtr job;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            if (!s.waiting.empty()) {
                job = s.waiting.front();
                s.waiting.pop_front();
                // Popped and marked as running in one locked step, so PanelWork_Name does not find
                // the job missing from both places.
                s.running = job;
            }
        }
        if (job == nullptr) {
            Task_SleepUntilWoken(TASK_WAIT_FOREVER);
            continue;
        }
        const int32_t result = job->work ? job->work() : 0;
        {
            // Clearing running and storing the result belong together: the job stays visible to
            // PanelWork_Name, and the result is in place before the window is woken.
            std::lock_guard<std::mutex> guard(s.lock);
            s.running.reset();
            s.finished.push_back({job, result});
        }
        UiPanel_WakeForWork();
    }
}

// Caller holds the line's lock. The task of this kernel run, made on first use: a handle from
// before a stop of the kernel names nothing.
bool EnsureTask(uint32_t* task, uint32_t* generation, TaskEntry entry)
{
    // A handle made in generation 1 is not reused in generation 2. When creation fails the handle
    // stays 0, so the next call tries again.
    if (*task != 0 && *generation == Task_TableGeneration()) {
        return true;
    }
    *task = 0;
    uint32_t handle = 0;
    if (Task_Create(&handle, entry, 0, 0) != 0) {
        return false;
    }
    *generation = Task_TableGeneration();
    *task = handle;
    Task_Resume(handle);
    return true;
}

// Jobs can nest here, since a job's work may queue another. The outer job is put back afterwards
// so that its later reports reach its own progress callback. This happens before done is called,
// so the done of an outermost job may start a new one without finding itself busy.
void RunInline(const JobPtr& job)
{
    PanelJob* outer = t_inline;
    t_inline = job.get();
    const int32_t result = job->work ? job->work() : 0;
    t_inline = outer;
    if (job->done) {
        job->done(result);
    }
}

bool Add(PanelJob&& job, bool onlyWhenIdle)
{
    auto shared = std::make_shared<PanelJob>(std::move(job));
    if (!Task_IsKernelRunning()) {
        if (onlyWhenIdle && PanelWork_Busy()) {
            return false;
        }
        RunInline(shared);
        return true;
    }
    WorkState& s = State();
    // Installed before the job is queued, so the drain that follows its result already finds the
    // deliver hook.
    UiPanel_SetWorkHooks({&PanelWork_Pending, &PanelWork_Deliver});
    uint32_t task = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The two limits differ: a start needs every earlier result to have been handed on, while
        // a queued job is measured against the waiting ones alone. With one job running, 16 more
        // can still wait.
        if (onlyWhenIdle ? s.unfinished > 0 : s.waiting.size() >= kPanelWorkLine) {
            return false;
        }
        if (!EnsureTask(&s.task, &s.generation, &WorkTask)) {
            return false;
        }
        s.waiting.push_back(std::move(shared));
        ++s.unfinished;
        task = s.task;
    }
    // Woken after the lock is released, so the task does not wake only to block on it.
    Task_Wake(task);
    return true;
}

}  // namespace

bool PanelWork_Start(PanelJob job) { return Add(std::move(job), true); }

bool PanelWork_Queue(PanelJob job) { return Add(std::move(job), false); }

bool PanelWork_Soon(std::function<void()> call)
{
    if (!Task_IsKernelRunning()) {
        call();
        return true;
    }
    SoonState& s = Soon();
    uint32_t task = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.waiting.size() >= kPanelSoonLine || !EnsureTask(&s.task, &s.generation, &SoonTask)) {
            return false;
        }
        s.waiting.push_back(std::move(call));
        task = s.task;
    }
    Task_Wake(task);
    return true;
}

bool PanelWork_Busy()
{
    WorkState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.unfinished > 0 || t_inline != nullptr;
}

// Prefers the running job, then the oldest undelivered result, then the oldest waiting job. Only
// the pointer is returned and the job may be freed soon after, so a name must outlive its job, as
// a string literal does.
const char* PanelWork_Name()
{
    if (t_inline != nullptr) {
        return t_inline->name;
    }
    WorkState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    if (s.running != nullptr) {
        return s.running->name;
    }
    if (!s.finished.empty()) {
        return s.finished.front().job->name;
    }
    return s.waiting.empty() ? "" : s.waiting.front()->name;
}

void PanelWork_Report(int32_t value)
{
    if (t_inline != nullptr) {
        if (t_inline->progress) {
            t_inline->progress(value);
        }
        return;
    }
    WorkState& s = State();
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.running == nullptr) {
            return;
        }
        // One slot holds the latest report: 10, 20 and 30 before a drain give a single progress
        // call with 30. The slot keeps its own reference because running may be cleared before the
        // drain.
        s.reporting = s.running;
        s.progress = value;
        s.progressPending = true;
    }
    UiPanel_WakeForWork();
}

bool PanelWork_Pending()
{
    WorkState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.progressPending || !s.finished.empty();
}

// Takes everything under the lock and calls back without it, so callbacks may queue jobs. Work
// that finishes meanwhile waits for the next drain.
int PanelWork_Deliver()
{
    WorkState& s = State();
    JobPtr reporting;
    int32_t progress = 0;
    std::deque<Finished> finished;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.progressPending) {
            reporting = std::move(s.reporting);
            progress = s.progress;
            s.progressPending = false;
        }
        finished.swap(s.finished);
    }
    int handed = 0;
    // A progress that came before its job ended is handed on before the result, never after.
    if (reporting != nullptr && reporting->progress) {
        reporting->progress(progress);
        ++handed;
    }
    for (Finished& f : finished) {
        // No longer busy once its result is being handed on: a job that the result starts is
        // not refused.
        {
            std::lock_guard<std::mutex> guard(s.lock);
            // Lowered per result, not all at once: with two results in hand, the first done still
            // sees one job unfinished, so PanelWork_Start is refused there while PanelWork_Queue
            // can be accepted.
            --s.unfinished;
        }
        if (f.job->done) {
            f.job->done(f.result);
        }
        ++handed;
    }
    return handed;
}

void PanelWork_ResetForTest()
{
    WorkState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    s.waiting.clear();
    s.running.reset();
    s.reporting.reset();
    s.progressPending = false;
    s.finished.clear();
    s.unfinished = 0;
    s.task = 0;
    s.generation = 0;
    t_inline = nullptr;
    SoonState& soon = Soon();
    // Both locks are held together only here; code that needs both must take them in this order.
    std::lock_guard<std::mutex> soonGuard(soon.lock);
    soon.waiting.clear();
    soon.task = 0;
    soon.generation = 0;
}
