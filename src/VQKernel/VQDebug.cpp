/*
 * Formats diagnostic and console text and hands it to the sinks chosen by a shared flag word, and
 * also holds the error-name table, the text escaping and the trace mask. A plain trace goes
 * straight from the formatter to the sinks; a limited one first passes through a per-place record
 * that decides whether the line is printed or only counted. Counts become summary lines either
 * when the next line arrives after the window or when a background thread flushes them. Two locks
 * are used, one for the limit records and one for the sinks, and the first is released before the
 * second is taken. The mask is only stored here for callers to query; it does not filter any
 * trace.
 */
#include "VQKernel/VQDebug.h"

#include "VQKernel/VQTime.h"
#include "platform/Output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {

// These atomics are constant-initialised, so a trace from another file's static constructor
// already finds usable values.
std::atomic<uint32_t> traceOutputFlags{TRACE_OUT_CONSOLE};
std::atomic<uint32_t> traceMask{0};
std::atomic<TraceWriter> debuggerHook{nullptr};
std::atomic<TraceWriter> consoleWriter{nullptr};

// Lines of two threads never mix; the lock is never destroyed, so a late trace during
// process exit still finds it.
std::mutex& SinkMutex()
{
    static auto* mutex = new std::mutex;
    return *mutex;
}

// Formats into the buffer, cut to its size; the length written (0 for a bad format).
size_t FormatText(char (&text)[TRACE_BUFFER_SIZE], const char* format, va_list args)
{
    // The result is the length the whole text would have had, not what was stored: a
    // 20000-character line returns 20000 here, and the caller gets 10503, the buffer less its
    // terminator.
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n < 0) {
        text[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1;
}

// The sinks are written under the lock, so none of them may wait for a reader: standard output
// and standard error go through writers that hold back or drop what their reader cannot take.
void WriteSinks(uint32_t flags, const char* text, size_t length)
{
    // The lock is not recursive and is held while the hook and the console writer run, so neither
    // may trace anything itself; it would wait for its own thread.
    std::lock_guard lock(SinkMutex());
    if ((flags & TRACE_OUT_DEBUGGER) != 0) {
        if (TraceWriter hook = debuggerHook.load()) {
            hook(text, length);
        }
    }
    if ((flags & TRACE_OUT_STDERR) != 0) {
        plat::Output_Stderr().Write(text, length);
    }
    if ((flags & TRACE_OUT_STDOUT_LINE) != 0) {
        // One write, so the line and its end are kept or dropped together.
        char line[TRACE_BUFFER_SIZE + 1];
        // Leaves room for the line end: at most 10503 bytes of text, then the newline at index n.
        // No terminator is needed, since the length is passed along.
        const size_t n = std::min(length, TRACE_BUFFER_SIZE - 1);
        std::memcpy(line, text, n);
        line[n] = '\n';
        plat::Output_Stdout().Write(line, n + 1);
    }
    if ((flags & TRACE_OUT_CONSOLE) != 0) {
        if (TraceWriter writer = consoleWriter.load()) {
            writer(text, length);
        } else {
            plat::Output_Stdout().Write(text, length);
        }
    }
}

// Limited lines: their records, listed on first use, and the ticker that summarises a second
// that ended quietly. The records are the callers' statics; the list only links them.
struct LimitState {
    // Guards the list and the fields of every record linked in it, including the saved first line.
    std::mutex mutex;
    std::condition_variable wake;
    // Head of a singly linked list through TraceLimit::next. Records are never unlinked, so a
    // TraceLimit passed to Trace_Limited must live as long as the process.
    TraceLimit* first = nullptr;
    bool tickerRunning = false;
};

LimitState& Limits()
{
    static auto* state = new LimitState;
    return *state;
}

// Builds "<first line> ... (N more like this)" into out; the first line's own line end goes.
size_t SummaryOf(const TraceLimit& limit, char* out, size_t capacity)
{
    size_t n = strnlen(limit.text, sizeof limit.text);
    while (n > 0 && (limit.text[n - 1] == '\r' || limit.text[n - 1] == '\n')) {
        --n;
    }
    // The saved text is at most 159 characters, and the fixed words, a ten-digit count and the
    // line end add 34, so the callers' buffers of 208 hold the longest summary.
    const int written = std::snprintf(out, capacity, "%.*s ... (%u more like this)\r\n", static_cast<int>(n),
                                      limit.text, static_cast<unsigned>(limit.suppressed));
    return written < 0 ? 0 : std::min(static_cast<size_t>(written), capacity - 1);
}

void TickerLoop()
{
    LimitState& state = Limits();
    std::unique_lock lock(state.mutex);
    for (;;) {
        // Half a window per pass means a quiet second is normally summarised within about 500 ms
        // of its end. An early wake-up does no harm, because the flush checks each record's age
        // itself.
        state.wake.wait_for(lock, std::chrono::milliseconds(TRACE_LIMIT_WINDOW_MS / 2));
        // Trace_FlushLimits takes this same mutex, so it must be free during the call.
        lock.unlock();
        Trace_FlushLimits();
        lock.lock();
    }
}

struct ErrorNameRow {
    uint32_t code;
    const char* name;
};

// Searched by value, so the order of rows does not matter; a code is reported by name only if it
// has a row here.
constexpr ErrorNameRow kErrorNames[] = {
    {0x00000000, "NO_ERROR"},
    {0xA8000001, "E_CLI_OUTOFSPACE"},
    {0xA8000002, "E_CLI_DUPLICATECOMMAND"},
    {0xA8000003, "E_CLI_BADARGUMENTS"},
    {0xA8000004, "E_CLI_BADCONSTANTS"},
    {0xA8000005, "E_CLI_BADCONTEXT"},
    {0xA8000006, "E_CLI_BADDESCRIPTORTYPE"},
    {0xA8000007, "E_CLI_BADDESCRIPTORNAME"},
    {0xA8000008, "E_CLI_BADDESCRIPTORFUNCTION"},
    {0xA8000009, "E_CLI_TOOFEWARGUMENTS"},
    {0xA800000A, "E_CLI_TOOMANYARGUMENTS"},
    {0xA800000B, "E_CLI_INVALIDARGUMENTS"},
    {0xA800000C, "E_CLI_INVALIDARGUMENTTYPE"},
    {0xA800000D, "E_CLI_INVALIDRANGE"},
    {0xA800000E, "E_CLI_BADOPERATION"},
    {0xA800000F, "E_CLI_UNKNOWNCOMMAND"},
    {0xB0000001, "E_BAD_INPUT_PARAMETERS"},
    {0xB0000002, "E_ASSERT_FAILED"},
    {0xB0000003, "E_NOT_IMPLEMENTED"},
    {0xB0000004, "E_CALLBACK_REQUEST_FAILED"},
    {0xB0000005, "E_NOT_INITIALIZED"},
    {0xB0000007, "E_FAIL"},
    {0xB0000008, "E_VERIFY_FAILED"},
    {0xB0000009, "E_EOF"},
    {0xB000000A, "E_UNREACHABLE_CODE_REACHED"},
    {0xB000000B, "E_UNKNOWN"},
    {0xB000000C, "E_QUEUE_FULL"},
    {0xB000000D, "E_NULL_PTR"},
    {0xB000000E, "E_SIZE_TOO_BIG"},
    {0xB1100001, "E_SEMAPHORE_OPEN_ERROR"},
    {0xB1100002, "E_SEMAPHORE_CLOSE_ERROR"},
    {0xB1100003, "E_SEMAPHORE_ID_NOT_VALID"},
    {0xB1100004, "E_SEMAPHORE_TIMEOUT"},
    {0xB1200001, "E_MSGQUEUE_OPEN_ERROR"},
    {0xB1200002, "E_MSGQUEUE_CLOSE_ERROR"},
    {0xB1200003, "E_MSGQUEUE_ID_NOT_VALID"},
    {0xB1200004, "E_MSGQUEUE_TIMEOUT"},
    {0xB1200005, "E_MSGQUEUE_FULL"},
    {0xB1200006, "E_MSGQUEUE_EMPTY"},
};

// Each row: the name padded with blanks to 28 characters, "= 0x" and 8 upper-case digits.
constexpr const char* kMaskNames[DEBUG_MASK_ROWS] = {
    "SYSDEBUG_TRACE_NONE         = 0x00000000", "SYSDEBUG_TRACE_INIT         = 0x00000001",
    "SYSDEBUG_TRACE_BUSRESET     = 0x00000002", "SYSDEBUG_TRACE_WARNINGS     = 0x00000004",
    "SYSDEBUG_TRACE_PACKETS      = 0x00000008", "SYSDEBUG_TRACE_UPPERLAYER   = 0x00000010",
    "SYSDEBUG_TRACE_TESTS        = 0x00000020", "SYSDEBUG_TRACE_LLC          = 0x00000040",
    "SYSDEBUG_TRACE_ERRORS       = 0x00000080", "SYSDEBUG_TRACE_FCP          = 0x00000100",
    "SYSDEBUG_TRACE_CMP          = 0x00000200", "SYSDEBUG_TRACE_AVC          = 0x00000400",
    "SYSDEBUG_TRACE_QPL          = 0x00000800", "SYSDEBUG_TRACE_DTCP         = 0x00001000",
    "SYSDEBUG_TRACE_AKE          = 0x00002000", "SYSDEBUG_TRACE_KOVA         = 0x00004000",
    "SYSDEBUG_TRACE_ZMT          = 0x00008000", "SYSDEBUG_TRACE_ALL          = 0xFFFFFFFF",
};

}  // namespace

int Trace_Printf(const char* format, ...)
{
    // Read once, so one line goes to a consistent set of sinks even if another thread changes the
    // flags meanwhile. With no sink selected the formatting is skipped too.
    const uint32_t flags = traceOutputFlags.load();
    if (flags == 0) {
        return 0;
    }
    char text[TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const size_t length = FormatText(text, format, args);
    va_end(args);
    WriteSinks(flags, text, length);
    return 0;
}

// Works in three steps: decide under the list lock, format without it, then save the text under it
// again. A suppressed line returns before formatting, which keeps a flood cheap.
int Trace_Limited(TraceLimit* limit, const char* format, ...)
{
    const uint32_t flags = traceOutputFlags.load();
    // With output off, the line is neither printed nor counted, so it will not appear in a later
    // summary.
    if (flags == 0 || limit == nullptr) {
        return 0;
    }
    LimitState& state = Limits();
    char summary[TRACE_LIMIT_TEXT_SIZE + 48];
    size_t summaryLength = 0;
    {
        std::lock_guard lock(state.mutex);
        const uint32_t now = Time_GetMs();
        if (!limit->listed) {
            limit->listed = true;
            limit->next = state.first;
            state.first = limit;
        }
        // Unsigned subtraction stays right when the millisecond clock wraps: a start of 0xFFFFFF00
        // and a now of 0x00000100 give 512, still inside the 1000 ms window.
        if (limit->open && now - limit->windowStartMs < TRACE_LIMIT_WINDOW_MS) {
            ++limit->suppressed;
            // The ticker is started by the first suppressed line of the process, since until then
            // there is nothing to summarise. It is detached and runs until the process ends.
            if (!state.tickerRunning) {
                state.tickerRunning = true;
                std::thread(TickerLoop).detach();
            }
            return 0;
        }
        // Must come before the count is cleared and the new text is saved, because the summary
        // quotes the old window's first line.
        if (limit->suppressed > 0) {
            summaryLength = SummaryOf(*limit, summary, sizeof summary);
        }
        limit->suppressed = 0;
        // Opening the window before the lock is released lets just one of several threads arriving
        // together print; the others count themselves as suppressed.
        limit->open = true;
        limit->windowStartMs = now;
    }
    char text[TRACE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    const size_t length = FormatText(text, format, args);
    va_end(args);
    {
        std::lock_guard lock(state.mutex);
        // Only the start of the line is kept for the summary, up to 159 characters; the line
        // itself is printed in full below.
        const size_t kept = std::min(length, sizeof limit->text - 1);
        std::memcpy(limit->text, text, kept);
        limit->text[kept] = '\0';
    }
    // The summary belongs to the earlier second, so it goes out ahead of the line that opens the
    // new one.
    if (summaryLength > 0) {
        WriteSinks(flags, summary, summaryLength);
    }
    WriteSinks(flags, text, length);
    return 0;
}

void Trace_FlushLimits()
{
    LimitState& state = Limits();
    // Summaries are built under the list's lock and written after it.
    constexpr int kBatch = 16;
    char summaries[kBatch][TRACE_LIMIT_TEXT_SIZE + 48];
    size_t lengths[kBatch];
    int count = 0;
    {
        std::lock_guard lock(state.mutex);
        const uint32_t now = Time_GetMs();
        // A full batch ends the walk. Records not reached keep their counts and open windows, so a
        // later pass picks them up.
        for (TraceLimit* limit = state.first; limit != nullptr && count < kBatch; limit = limit->next) {
            if (limit->open && now - limit->windowStartMs >= TRACE_LIMIT_WINDOW_MS) {
                if (limit->suppressed > 0) {
                    lengths[count] = SummaryOf(*limit, summaries[count], sizeof summaries[count]);
                    ++count;
                }
                limit->suppressed = 0;
                // A closed window makes the next line from that place print at once and start a
                // new second.
                limit->open = false;
            }
        }
    }
    const uint32_t flags = traceOutputFlags.load();
    // If output was switched off, the summaries are dropped; their counts have already been
    // cleared.
    for (int i = 0; i < count && flags != 0; ++i) {
        WriteSinks(flags, summaries[i], lengths[i]);
    }
}

// For example, the two bytes "A" and line feed become A\x0a and the result is 5. A backslash is
// printable and passes unchanged, so the output cannot be turned back into the original bytes with
// certainty.
size_t Text_Escape(const char* bytes, size_t length, char* out, size_t capacity)
{
    if (out == nullptr || capacity == 0) {
        return 0;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    size_t n = 0;
    // Null bytes count as empty input, and out still gets its terminator.
    for (size_t i = 0; bytes != nullptr && i < length; ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte >= 0x20 && byte < 0x7F) {
            if (n + 1 >= capacity) {
                break;
            }
            out[n++] = static_cast<char>(byte);
        } else {
            // An escape needs four characters plus the terminator: with n at 0, a capacity of 5 is
            // just enough and 4 stops the loop.
            if (n + 4 >= capacity) {
                break;
            }
            out[n++] = '\\';
            out[n++] = 'x';
            out[n++] = kHex[byte >> 4];
            out[n++] = kHex[byte & 0x0F];
        }
    }
    out[n] = '\0';
    return n;
}

std::string Text_Escaped(std::string_view bytes)
{
    // Sized for the worst case, every byte escaped: 3 bytes need 12 characters and a terminator.
    // The resize then cuts the string to what was written.
    std::string escaped(bytes.size() * 4 + 1, '\0');
    escaped.resize(Text_Escape(bytes.data(), bytes.size(), escaped.data(), escaped.size()));
    return escaped;
}

std::string Text_EscapedField(const char* field, size_t capacity)
{
    return field != nullptr ? Text_Escaped(std::string_view(field, strnlen(field, capacity))) : std::string();
}

uint32_t Trace_GetOutputFlags() { return traceOutputFlags.load(); }

void Trace_SetOutputFlags(uint32_t flags) { traceOutputFlags = flags; }

void Trace_SetDebuggerHook(TraceWriter hook) { debuggerHook = hook; }

void Trace_SetConsoleWriter(TraceWriter writer) { consoleWriter = writer; }

const char* Debug_ErrorName(uint32_t code)
{
    for (const auto& row : kErrorNames) {
        if (row.code == code) {
            return row.name;
        }
    }
    // An unlisted code gives an empty string, never null, so the result can go straight to a %s.
    return "";
}

int Debug_ReportError(uint32_t code, int line, const char* sourcePath)
{
    Trace_Printf("%s %#08x %s L%i %s\n\r", "ERROR", code, Debug_ErrorName(code), line, Debug_BaseName(sourcePath));
    return 0;
}

// Returns a pointer into path, not a copy, so it is valid only as long as path is. Both slash
// kinds count as separators, and a path ending in one gives an empty name.
const char* Debug_BaseName(const char* path)
{
    if (path == nullptr) {
        return "";
    }
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') {
            base = p + 1;
        }
    }
    return base;
}

void Debug_SetMask(uint32_t mask) { traceMask = mask; }

uint32_t Debug_GetMask() { return traceMask.load(); }

// Asks for all the given bits, not just one of them: with mask 0x05, bits 0x04 give 1 and bits
// 0x06 give 0. Bits of 0 always give 1.
int Debug_IsMaskSet(uint32_t bits) { return (traceMask.load() & bits) == bits ? 1 : 0; }

const char* Debug_MaskName(int row)
{
    // A row out of range falls back to the first one, so the result is never null.
    if (row < 0 || row >= DEBUG_MASK_ROWS) {
        row = 0;
    }
    return kMaskNames[row];
}
