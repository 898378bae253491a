// Error codes, the trace output through which every diagnostic and console line is written,
// the error report of the kernel and console layers, and the debug trace mask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Error codes: 0 is success; the high bits name the family.
inline constexpr uint32_t NO_ERROR = 0x00000000;
inline constexpr uint32_t E_CLI_OUTOFSPACE = 0xA8000001;
inline constexpr uint32_t E_CLI_DUPLICATECOMMAND = 0xA8000002;
inline constexpr uint32_t E_CLI_BADARGUMENTS = 0xA8000003;
inline constexpr uint32_t E_CLI_BADCONSTANTS = 0xA8000004;
inline constexpr uint32_t E_CLI_BADCONTEXT = 0xA8000005;
inline constexpr uint32_t E_CLI_BADDESCRIPTORTYPE = 0xA8000006;
inline constexpr uint32_t E_CLI_BADDESCRIPTORNAME = 0xA8000007;
inline constexpr uint32_t E_CLI_BADDESCRIPTORFUNCTION = 0xA8000008;
inline constexpr uint32_t E_CLI_TOOFEWARGUMENTS = 0xA8000009;
inline constexpr uint32_t E_CLI_TOOMANYARGUMENTS = 0xA800000A;
inline constexpr uint32_t E_CLI_INVALIDARGUMENTS = 0xA800000B;
inline constexpr uint32_t E_CLI_INVALIDARGUMENTTYPE = 0xA800000C;
inline constexpr uint32_t E_CLI_INVALIDRANGE = 0xA800000D;
inline constexpr uint32_t E_CLI_BADOPERATION = 0xA800000E;
inline constexpr uint32_t E_CLI_UNKNOWNCOMMAND = 0xA800000F;
inline constexpr uint32_t E_BAD_INPUT_PARAMETERS = 0xB0000001;
inline constexpr uint32_t E_ASSERT_FAILED = 0xB0000002;
inline constexpr uint32_t E_NOT_IMPLEMENTED = 0xB0000003;
inline constexpr uint32_t E_CALLBACK_REQUEST_FAILED = 0xB0000004;
inline constexpr uint32_t E_NOT_INITIALIZED = 0xB0000005;
inline constexpr uint32_t E_FAIL = 0xB0000007;
inline constexpr uint32_t E_VERIFY_FAILED = 0xB0000008;
inline constexpr uint32_t E_EOF = 0xB0000009;
inline constexpr uint32_t E_UNREACHABLE_CODE_REACHED = 0xB000000A;
inline constexpr uint32_t E_UNKNOWN = 0xB000000B;
inline constexpr uint32_t E_QUEUE_FULL = 0xB000000C;
inline constexpr uint32_t E_NULL_PTR = 0xB000000D;
inline constexpr uint32_t E_SIZE_TOO_BIG = 0xB000000E;
inline constexpr uint32_t E_TASK_SUSPEND_ERROR = 0xB1000003;
inline constexpr uint32_t E_TASK_RESUME_ERROR = 0xB1000004;
inline constexpr uint32_t E_SEMAPHORE_OPEN_ERROR = 0xB1100001;
inline constexpr uint32_t E_SEMAPHORE_CLOSE_ERROR = 0xB1100002;
inline constexpr uint32_t E_SEMAPHORE_ID_NOT_VALID = 0xB1100003;
inline constexpr uint32_t E_SEMAPHORE_TIMEOUT = 0xB1100004;
inline constexpr uint32_t E_MSGQUEUE_OPEN_ERROR = 0xB1200001;
inline constexpr uint32_t E_MSGQUEUE_CLOSE_ERROR = 0xB1200002;
inline constexpr uint32_t E_MSGQUEUE_ID_NOT_VALID = 0xB1200003;
inline constexpr uint32_t E_MSGQUEUE_TIMEOUT = 0xB1200004;
inline constexpr uint32_t E_MSGQUEUE_FULL = 0xB1200005;
inline constexpr uint32_t E_MSGQUEUE_EMPTY = 0xB1200006;
inline constexpr uint32_t E_KEY_NOT_FOUND = 0xA7000001;
inline constexpr uint32_t E_LIST_END = 0xA7100001;
inline constexpr uint32_t E_LIST_LOCKED = 0xA7100002;
inline constexpr uint32_t E_LIST_NEXT = 0xA7100003;
inline constexpr uint32_t E_LIST_FREE = 0xA7100004;

// Output sinks of Trace_Printf, written in this bit order.
inline constexpr uint32_t TRACE_OUT_DEBUGGER = 1;
inline constexpr uint32_t TRACE_OUT_STDERR = 2;
inline constexpr uint32_t TRACE_OUT_STDOUT_LINE = 4;
inline constexpr uint32_t TRACE_OUT_CONSOLE = 8;

// The largest text one Trace_Printf call writes; longer output is cut.
inline constexpr size_t TRACE_BUFFER_SIZE = 10504;

int Trace_Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

uint32_t Trace_GetOutputFlags();
void Trace_SetOutputFlags(uint32_t flags);

// The debugger sink writes nowhere until a hook is installed (a test seam: only tests install
// one). The console sink writes to standard output unless another writer is installed (tests
// capture it that way). Standard output and standard error are written without ever waiting for
// their reader: what they cannot take is held back a little, then dropped and counted (see
// platform/Output.h).
using TraceWriter = void (*)(const char* text, size_t length);
void Trace_SetDebuggerHook(TraceWriter hook);
void Trace_SetConsoleWriter(TraceWriter writer);

// A line that outside input causes (a rejected datagram, a peer's malformed frame) can come as
// often as the input arrives. Each such place keeps one TraceLimit: the first line of a second
// is printed, the rest of that second are only counted, and when the second is over one line
// "<first line> ... (N more like this)" tells how many there were. A ticker writes the summary
// of a second that ends without another such line.
inline constexpr uint32_t TRACE_LIMIT_WINDOW_MS = 1000;
inline constexpr size_t TRACE_LIMIT_TEXT_SIZE = 160;

struct TraceLimit {
    uint32_t windowStartMs = 0;
    uint32_t suppressed = 0;
    bool open = false;
    bool listed = false;
    TraceLimit* next = nullptr;
    char text[TRACE_LIMIT_TEXT_SIZE] = {};
};

int Trace_Limited(TraceLimit* limit, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Writes the summary of every limited line whose second is over; the ticker calls it.
void Trace_FlushLimits();

// A line that outside input causes, limited at the place it is written: one a second and a count,
// whatever numbers the lines carry (a flood of junk differs in every line).
#define Trace_FromPeer(...)                                 \
    [&]() {                                                 \
        static TraceLimit traceLimitHere;                   \
        return Trace_Limited(&traceLimitHere, __VA_ARGS__); \
    }()

// Peer bytes for the console: printable ASCII stays, every other byte becomes "\xNN" (also
// 0x80..0xFF, where some terminals see control codes), so a peer can never move the cursor,
// recolour or retitle the operator's terminal.
// Writes at most capacity - 1 characters and a terminator (an escape is never cut in half);
// returns the length written.
size_t Text_Escape(const char* bytes, size_t length, char* out, size_t capacity);

// The same for bytes whose length the caller has bounded, as a string of its own.
std::string Text_Escaped(std::string_view bytes);

// The text of a fixed-size field: up to its zero byte, never past capacity bytes.
std::string Text_EscapedField(const char* field, size_t capacity);

const char* Debug_ErrorName(uint32_t code);
int Debug_ReportError(uint32_t code, int line, const char* sourcePath);
const char* Debug_BaseName(const char* path);

// Debug trace mask, read and written by the console's "sys" tools.
inline constexpr int DEBUG_MASK_ROWS = 18;
void Debug_SetMask(uint32_t mask);
uint32_t Debug_GetMask();
int Debug_IsMaskSet(uint32_t bits);
const char* Debug_MaskName(int row);

// Reports a kernel or console failure with this source line and file.
#define DEBUG_REPORT(code) Debug_ReportError((code), __LINE__, __FILE__)

// The middleware's location line that precedes a failure message.
#define VQ_TRACE_LOCATION(name, value) \
    Trace_Printf("%s(%d):[%s(%d)] ", __FILE__, __LINE__, (name), static_cast<int>(value))
