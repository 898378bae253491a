// Whether a thread of this process is asleep, for tests that must act only once another thread
// blocks in a call (a wait, a receive) rather than while it is still on its way there.
#pragma once

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

// The calling thread's id, as /proc names it.
inline pid_t ThisThreadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The scheduler state of a thread of this process ('R' running, 'S' asleep, ...; '?' unknown).
inline char ThreadState(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? '?' : text[close + 2];
}

// True once the thread has named itself (a non-zero id) and sleeps.
inline bool ThreadAsleep(const std::atomic<pid_t>& tid) { return tid.load() != 0 && ThreadState(tid.load()) == 'S'; }

// The threads of this process that carry this name (as pthread_setname_np gave it). A joined
// thread may still be listed for a moment after the join returns (the kernel lets the joiner go
// before it has removed the thread), so a test waits for the count it means.
inline std::vector<pid_t> ThreadsNamed(const std::string& name)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(entry.path() / "comm");
        std::string text;
        std::getline(comm, text);
        if (text == name) {
            found.push_back(static_cast<pid_t>(std::stol(entry.path().filename().string())));
        }
    }
    return found;
}

// The context switches a thread of this process has made (voluntary and not); 0 once it is gone.
inline long ThreadSwitches(pid_t tid)
{
    std::ifstream status("/proc/self/task/" + std::to_string(tid) + "/status");
    long total = 0;
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
            total += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return total;
}
