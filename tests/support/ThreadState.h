// Whether a thread of this process is asleep, for tests that must act only once another thread
// blocks in a call (a wait, a receive) rather than while it is still on its way there.
#pragma once

#include <atomic>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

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
