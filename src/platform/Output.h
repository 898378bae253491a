// Standard output and standard error for a station that must never wait on its reader.
//
// A paused terminal, a stalled log collector or a full pipe must not stop the thread that
// prints: a write that the output cannot take now is held in a bounded buffer and sent from a
// small drain thread as soon as the output can take it. When that buffer is full, whole
// writes are dropped and counted, and once everything held has gone out one line tells how
// many were lost. A closed output (a dead pipe) swallows everything from then on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace plat {

class OutputWriter {
public:
    // Writes to fd, holding back at most capacity bytes. The fd stays owned by the caller.
    explicit OutputWriter(int fd, size_t capacity = kDefaultCapacity);
    ~OutputWriter();
    OutputWriter(const OutputWriter&) = delete;
    OutputWriter& operator=(const OutputWriter&) = delete;

    static constexpr size_t kDefaultCapacity = 64 * 1024;

    // Takes the whole text or none of it; never waits for the reader. False when it was dropped
    // (no room, or the output is closed).
    bool Write(const char* text, size_t length);

    // Waits up to ms for everything held back to go out; true when nothing is left.
    bool Drain(uint32_t ms);

    // Lines dropped since the last summary line went out, and in all.
    uint64_t DroppedSinceSummary() const;
    uint64_t DroppedTotal() const;

    // True once the reader has gone away for good.
    bool Closed() const;

private:
    enum class Mode { Unknown, Plain, NonBlocking, Socket, PollFirst };

    void SetUpLocked();
    // Bytes written now (0 when the output cannot take any), or -1 when it is gone.
    long WriteNowLocked(const char* data, size_t length);
    void FlushLocked();
    void StartDrainLocked();
    void DrainLoop();

    const int fd_;
    const size_t capacity_;
    int writeFd_ = -1;
    bool ownWriteFd_ = false;
    Mode mode_ = Mode::Unknown;
    bool closed_ = false;
    bool stopping_ = false;
    std::string pending_;
    uint64_t droppedLines_ = 0;
    uint64_t droppedTotal_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::thread drain_;
};

// The process's standard output and standard error writers; they live as long as the process.
OutputWriter& Output_Stdout();
OutputWriter& Output_Stderr();

// Lets what is held back in both go out, waiting at most ms in all (used before exit).
void Output_DrainAll(uint32_t ms);

// The summary line written where lines were dropped: "*** N lines of output dropped ...".
std::string Output_DroppedSummary(uint64_t lines);

}  // namespace plat
