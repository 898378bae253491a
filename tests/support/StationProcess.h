// Station programs run by end-to-end tests: one station process driven over its standard input
// and output, and a second network namespace joined to the test's own by a veth pair, in which a
// second station is started.
#pragma once

#include <csignal>

#include "support/ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// One station process, driven over its standard input and output.
class Station {
public:
    Station() = default;
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;
    ~Station() { Kill(); }

    bool Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
    {
        if (!child_.Spawn(args, true, env)) {
            return false;
        }
        buffer_.clear();
        return true;
    }

    // Reads until the text has appeared after the read position; consumes through it.
    bool WaitFor(const std::string& text, int ms = 30000)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const size_t at = buffer_.find(text);
            if (at != std::string::npos) {
                all_ += buffer_.substr(0, at + text.size());
                buffer_.erase(0, at + text.size());
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return false;
            }
            if (child_.ReadSome(&buffer_, static_cast<int>(left.count())) < 0) {
                return false;
            }
        }
    }

    // The output of one console command, up to the answer of a marker command after it. Each
    // call asks about a mask of its own, so a marker answered after its call gave up is never
    // taken for a later call's.
    std::string Run(const std::string& command, int ms = 20000)
    {
        char mask[16];
        std::snprintf(mask, sizeof mask, "0x%08x", ++marks_);
        const std::string text = command + "\nsys:ismask " + mask + "\n";
        if (!child_.Write(text)) {
            return "(write failed)";
        }
        const size_t before = all_.size();
        if (!WaitFor(std::string("mask: ") + mask + " enabled:", ms)) {
            return "(timeout) " + buffer_;
        }
        return all_.substr(before);
    }

    void Send(const std::string& line) { child_.Write(line + "\n"); }

    void Signal(int signal)
    {
        if (child_.Pid() > 0) {
            ::kill(child_.Pid(), signal);
        }
    }

    // Everything the station has printed so far.
    std::string Output() const { return all_ + buffer_; }

    // The exit code, 1000 + the signal that ended it, or -1 when it had to be killed.
    int WaitExit(int ms = 20000)
    {
        const std::optional<int> status = child_.WaitExit(ms);
        if (!status) {
            Kill();
            return -1;
        }
        child_.Close();
        return WIFEXITED(*status) ? WEXITSTATUS(*status) : 1000 + WTERMSIG(*status);
    }

    void Kill() { child_.Kill(); }

private:
    ChildProcess child_;
    std::string buffer_;
    std::string all_;
    uint32_t marks_ = 0x4000;
};

// B's side of the link lives in a namespace held by a sleeping process; B is started in it.
class Link {
public:
    // The test's side is sA 10.98.0.1, the second namespace's sB 10.98.0.2.
    bool Up()
    {
        if (!holder_.Spawn({"unshare", "-n", "sleep", "600"})) {
            return false;
        }
        // unshare runs sleep in place: the process is the namespace's holder once it has
        // become sleep.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((pid_ = HolderPid()) <= 0 && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ <= 0 || !Shell("ip link add sA type veth peer name sB")) {
            return false;
        }
        const std::string in = "nsenter -t " + std::to_string(pid_) + " -n ";
        return Shell("ip link set sB netns " + std::to_string(pid_)) &&
               Shell("ip addr add 10.98.0.1/24 brd + dev sA") && Shell("ip link set sA up") &&
               Shell(in + "ip link set lo up") && Shell(in + "ip addr add 10.98.0.2/24 brd + dev sB") &&
               Shell(in + "ip link set sB up");
    }
    std::vector<std::string> Enter() const { return {"nsenter", "-t", std::to_string(pid_), "-n", "--"}; }

private:
    pid_t HolderPid()
    {
        // The holder is our only child named sleep.
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;
            }
            // Any process on the machine may end while its file is read (the read then throws);
            // such a one is not the holder, which lives as long as we do.
            std::string text;
            try {
                std::ifstream stat(entry.path() / "stat");
                text.assign(std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>());
            } catch (const std::exception&) {
                continue;
            }
            const size_t close = text.rfind(')');
            if (close == std::string::npos || text.find("(sleep)") == std::string::npos) {
                continue;
            }
            if (std::stol(text.substr(close + 4, text.find(' ', close + 4) - close - 4)) == ::getpid()) {
                return static_cast<pid_t>(std::stol(name));
            }
        }
        return -1;
    }
    Station holder_;
    pid_t pid_ = -1;
};

// Moves the calling test into a network namespace of its own (loopback up) and joins it to a
// second one by the link; empty when done, else why it could not be, for the test to skip with.
inline std::string EnterOwnNamespaceJoinedBy(Link& link)
{
    if (::unshare(CLONE_NEWNET) != 0 || !Shell("ip link set lo up")) {
        return std::string("cannot create a network namespace: ") + std::strerror(errno);
    }
    if (!link.Up()) {
        return "cannot join two namespaces by a veth pair here";
    }
    return {};
}
