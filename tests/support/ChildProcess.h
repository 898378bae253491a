// Child processes for tests that run stations as programs of their own: start one on pipes,
// read what it prints with a time limit, and reap it without ever leaving it behind.
#pragma once

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Runs a shell command quietly; true when it succeeded.
inline bool Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// Waits up to ms for the child to exit: its wait status, or nothing while it still runs (or
// when there is nothing to wait for).
inline std::optional<int> WaitChild(pid_t pid, int ms)
{
    if (pid <= 0) {
        return std::nullopt;
    }
    for (int i = 0;; ++i) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (done < 0 || i >= ms / 10) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Gives the child ms to exit by itself, then kills it; it is reaped either way.
inline void ReapChild(pid_t pid, int ms)
{
    if (pid > 0 && !WaitChild(pid, ms)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

// One child program with its standard input and output on pipes.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Kill(); }

    // Starts args[0] (looked up on PATH unless it holds a '/'); its standard error joins the
    // output when asked, and env entries are added to its environment.
    bool Spawn(const std::vector<std::string>& args, bool joinStderr = false, const std::vector<std::string>& env = {})
    {
        int in[2];
        int out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) {
            return false;
        }
        // A write to a child that has gone fails with EPIPE instead of ending the test by SIGPIPE,
        // so the test reports the failure with what the child printed.
        std::signal(SIGPIPE, SIG_IGN);
        pid_ = ::fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            std::signal(SIGPIPE, SIG_DFL);  // the program starts as from a shell
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            if (joinStderr) {
                ::dup2(out[1], 2);
            }
            ::close(in[0]);
            ::close(in[1]);
            ::close(out[0]);
            ::close(out[1]);
            for (const std::string& e : env) {
                ::putenv(const_cast<char*>(e.c_str()));
            }
            std::vector<char*> argv;
            for (const std::string& a : args) {
                argv.push_back(const_cast<char*>(a.c_str()));
            }
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            _exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        in_ = in[1];
        out_ = out[0];
        return true;
    }

    pid_t Pid() const { return pid_; }
    bool InputOpen() const { return in_ >= 0; }

    // True when all of the text went to the child's input.
    bool Write(const std::string& text)
    {
        return ::write(in_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Waits up to ms for output and appends what came: 1 when some came, 0 when none did, -1
    // once the output has closed.
    int ReadSome(std::string* into, int ms)
    {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) {
            return 0;
        }
        char chunk[4096];
        const ssize_t n = ::read(out_, chunk, sizeof chunk);
        if (n <= 0) {
            return -1;
        }
        into->append(chunk, static_cast<size_t>(n));
        return 1;
    }

    void CloseInput() { CloseFd(&in_); }

    // Waits up to ms for the child to exit: its wait status, or nothing while it still runs.
    std::optional<int> WaitExit(int ms)
    {
        const std::optional<int> status = WaitChild(pid_, ms);
        if (status) {
            pid_ = -1;
        }
        return status;
    }

    // Kills the child if it still runs, reaps it, and closes both pipes.
    void Kill()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        Close();
    }

    void Close()
    {
        CloseFd(&in_);
        CloseFd(&out_);
    }

private:
    static void CloseFd(int* fd)
    {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
    pid_t pid_ = -1;
    int in_ = -1;
    int out_ = -1;
};

// Reads the child's output into *out until it holds text; false once ms pass or the output
// closes without it.
inline bool ReadUntil(ChildProcess& child, const std::string& text, std::string* out, int ms = 20000)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (out->find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() > until || child.ReadSome(out, 100) < 0) {
            return out->find(text) != std::string::npos;
        }
    }
    return true;
}
