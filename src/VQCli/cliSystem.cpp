/*
 * Classifies and parses number texts, runs the console loop and provides the "sys" tools for the
 * debug trace mask. Console_Task prompts, then Console_GetInput pulls one piece of input through
 * Console_ReadLine and ReadInto, and Console_Execute tokenizes and runs the copied line. The read
 * path shares readBuffer and lastReadState without a lock, so it expects one reader at a time.
 * Console_CreateTask has to succeed before Console_StartTask, which resumes whatever handle was
 * stored.
 */
#include "VQCli/cliSystem.h"

#include "VQCli/cli.h"
#include "VQCli/cliBuiltIn.h"
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTasking.h"
#include "platform/ConsoleInput.h"

#include <atomic>
#include <cctype>
#include <cstring>

// ---- Number texts ----

int Cli_NumberKind(const char* text, size_t length)
{
    if (text == nullptr) {
        return 0;
    }
    // Only a lowercase x marks hex: "0x1F" gives 2, while "0x" alone and "0X1F" give 0.
    if (length >= 2 && text[0] == '0' && text[1] == 'x') {
        if (length > 2) {
            bool allHex = true;
            for (size_t i = 2; i < length; ++i) {
                allHex = allHex && std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
            }
            if (allHex) {
                return 2;
            }
        }
        return 0;
    }
    // One leading minus is skipped. A text with no digits left, such as "" or "-", passes the scan
    // as decimal, and Cli_ParseDec turns both into 0.
    const size_t first = (length > 0 && text[0] == '-') ? 1 : 0;
    for (size_t i = first; i < length; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return 0;
        }
    }
    return 1;
}

// Works from the last digit to the first, so each digit's place is known without the length of the
// rest. For "0x1F", F adds 15 at shift 0, 1 adds 16 at shift 4, and the x ends the loop with 31. A
// character that is no hex digit discards the whole value and gives 0.
uintptr_t Cli_ParseHex(const char* text, size_t length)
{
    if (text == nullptr) {
        return 0;
    }
    uintptr_t value = 0;
    unsigned shift = 0;
    for (size_t i = length; i > 0; --i) {
        const char c = text[i - 1];
        if (c == 'x') {
            break;
        }
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return 0;
        }
        // Digits beyond the width of an address drop off the top.
        if (shift < sizeof(uintptr_t) * 8) {
            // The cast comes before the shift, since shifting a 32-bit unsigned by 32 or more is
            // undefined.
            value |= static_cast<uintptr_t>(digit) << shift;
        }
        shift += 4;
    }
    return value;
}

// Adds digits from the right with a growing place value: "-12" gives 2, then 12, and the minus
// negates it and stops. Text left of a minus is never looked at, so "5-3" would give -3;
// Cli_NumberKind returns 0 for such a text. The sum is unsigned because signed overflow would be
// undefined.
intptr_t Cli_ParseDec(const char* text, size_t length)
{
    if (text == nullptr) {
        return 0;
    }
    uintptr_t value = 0;
    uintptr_t place = 1;
    for (size_t i = length; i > 0; --i) {
        const char c = text[i - 1];
        if (c == '-') {
            value = 0 - value;
            break;
        }
        if (c < '0' || c > '9') {
            return 0;
        }
        value += static_cast<uintptr_t>(c - '0') * place;  // wraps like the machine word it is
        place *= 10;
    }
    return static_cast<intptr_t>(value);
}

// Compacts the text in place; out never overtakes in, so no unread character is overwritten.
// Removing ',' from "a,b,c" leaves "abc" and length 3. When nothing is removed the terminator
// lands at text[*length], so the buffer needs one byte more than the length.
void Cli_RemoveChar(char* text, char character, size_t* length)
{
    if (text == nullptr || length == nullptr) {
        return;
    }
    size_t out = 0;
    for (size_t in = 0; in < *length && text[in] != '\0'; ++in) {
        if (text[in] != character) {
            text[out++] = text[in];
        }
    }
    text[out] = '\0';
    *length = out;
}

// ---- Console task ----

namespace {

// Stays 0 until Task_Create has succeeded; a failed creation leaves the earlier value in place.
std::atomic<uint32_t> consoleTask{0};

// One read of at most 80 characters and its terminator.
char readBuffer[CONSOLE_READ_CHARS + 1];

enum class ReadState { Text, EndOfInput, Stopped };

ReadState ReadInto(char* out)
{
    size_t length = 0;
    switch (plat::ConsoleInput_ReadPiece(out, CONSOLE_READ_CHARS, &length)) {
    case plat::ConsoleReadResult::Piece: break;
    case plat::ConsoleReadResult::EndOfInput: out[0] = '\0'; return ReadState::EndOfInput;
    case plat::ConsoleReadResult::Stopped: out[0] = '\0'; return ReadState::Stopped;
    }
    // Zeroing the first CR or LF ends the string there for strlen in Console_GetInput, so
    // "get\r\n" arrives as "get".
    for (size_t i = 0; i < length; ++i) {
        if (out[i] == '\r' || out[i] == '\n') {
            out[i] = '\0';
        }
    }
    return ReadState::Text;
}

// End of input and a stopped read both leave an empty text, just like a blank line. This keeps the
// difference for Console_GetInput, as Console_ReadLine returns only the text.
ReadState lastReadState = ReadState::Text;

}  // namespace

uint32_t Console_CreateTask()
{
    uint32_t handle = 0;
    const uint32_t result = Task_Create(&handle, &Console_Task, 0, 0);
    if (result == NO_ERROR) {
        consoleTask = handle;
    }
    return result;
}

uint32_t Console_StartTask() { return Task_Resume(consoleTask.load()); }

uint32_t Cli_CreateTask() { return Console_CreateTask(); }

uint32_t Cli_StartTask() { return Console_StartTask(); }

uint32_t Console_TaskHandle() { return consoleTask.load(); }

void Console_ResetForTest() { consoleTask = 0; }

uint32_t Console_Prompt(char* line, size_t size)
{
    if (line != nullptr && size > 0) {
        std::memset(line, 0, size);
    }
    Trace_Printf(">");
    return NO_ERROR;
}

const char* Console_ReadLine(bool* endOfInput)
{
    lastReadState = ReadInto(readBuffer);
    if (endOfInput != nullptr) {
        *endOfInput = lastReadState == ReadState::EndOfInput;
    }
    return readBuffer;
}

uint32_t Console_GetInput(char* line, size_t size)
{
    const char* text = Console_ReadLine();
    if (lastReadState == ReadState::EndOfInput) {
        return E_EOF;
    }
    if (lastReadState == ReadState::Stopped) {
        return E_FAIL;
    }
    const size_t length = std::strlen(text);
    // The size test comes before size - 1, which would wrap to a huge number for 0. A buffer of
    // 199 takes up to 198 characters plus the terminator, more than one read can deliver.
    if (line == nullptr || size == 0 || length > size - 1) {
        Trace_Printf("%s\n\r", "error: input string too long");
        DEBUG_REPORT(E_BAD_INPUT_PARAMETERS);
        return E_BAD_INPUT_PARAMETERS;
    }
    std::memcpy(line, text, length + 1);
    return NO_ERROR;
}

uint32_t Console_Execute(char* line)
{
    if (line == nullptr || line[0] == '\0') {
        return NO_ERROR;
    }
    char* argv[CLI_MAX_ARGS];
    int argc = 0;
    const uint32_t tokenized = Cli_Tokenize(line, argv, CLI_MAX_ARGS, &argc);
    if (tokenized != NO_ERROR) {
        return tokenized;
    }
    return Cli_Execute(argc, argv);
}

// A stopped read comes back as E_FAIL, runs nothing and leads to the next Task_StopRequested
// check, which is what ends the loop. The result of Console_Execute is dropped, so a failing
// command does not end the console.
void Console_Task()
{
    if (auto wait = Cli_GetAppHooks().ready) {
        wait();
    }
    CliBuiltIn_Splash();
    char line[CONSOLE_LINE_SIZE];
    while (!Task_StopRequested()) {
        Console_Prompt(line, sizeof line);
        const uint32_t input = Console_GetInput(line, sizeof line);
        if (input == E_EOF) {
            // Without a console there is nothing more to read; the station runs on, and this
            // task waits for its stop without spinning. Someone who pressed Ctrl-D at a
            // terminal is told, since the station seems to hang otherwise.
            if (plat::ConsoleInput_IsTerminal()) {
                Trace_Printf(
                    "\nEnd of input: the station keeps running without its console; "
                    "Ctrl-C or SIGTERM stops it.\n");
            }
            plat::ConsoleInput_WaitForStop();
            return;
        }
        if (input == NO_ERROR) {
            Console_Execute(line);
        }
    }
}

// ---- Group "sys" ----

uint32_t SysCli_SetMask(uintptr_t mask)
{
    // The mask is 32 bits wide; higher bits of a 64-bit argument are cut off here and in
    // SysCli_IsMask.
    Debug_SetMask(static_cast<uint32_t>(mask));
    return NO_ERROR;
}

uint32_t SysCli_GetMask(int, char**)
{
    Trace_Printf("mask: 0x%08x\n\r", Debug_GetMask());
    return NO_ERROR;
}

uint32_t SysCli_IsMask(uintptr_t mask)
{
    const uint32_t bits = static_cast<uint32_t>(mask);
    Trace_Printf("mask: 0x%08x enabled: %s\n\r", bits, Debug_IsMaskSet(bits) != 0 ? "TRUE" : "FALSE");
    return NO_ERROR;
}

uint32_t SysCli_ShowMasks(int, char**)
{
    Trace_Printf("available debug trace masks\n\r");
    for (int row = 0; row < DEBUG_MASK_ROWS; ++row) {
        Trace_Printf("%s\n\r", Debug_MaskName(row));
    }
    return NO_ERROR;
}

namespace {

// The pattern goes with the function's signature: the two tools with pattern "i" take a uintptr_t,
// the two without one take argc and argv. Change both together.
const CliToolDescriptor kSetMask =
    Cli_ToolDescriptor({.name = "setmask",
                        .group = "sys",
                        .function = CliFunction(&SysCli_SetMask),
                        .pattern = "i",
                        .help = "set debug trace mask",
                        .usage = "use: setmask <mask>\n\r" CLI_DASHES "\n\rset debug trace mask"});

const CliToolDescriptor kGetMask =
    Cli_ToolDescriptor({.name = "getmask",
                        .group = "sys",
                        .function = CliFunction(&SysCli_GetMask),
                        .help = "get debug trace mask",
                        .usage = "use: getmask\n\r" CLI_DASHES "\n\rget debug trace mask"});

const CliToolDescriptor kIsMask = Cli_ToolDescriptor(
    {.name = "ismask",
     .group = "sys",
     .function = CliFunction(&SysCli_IsMask),
     .pattern = "i",
     .help = "is debug trace mask enabled",
     .usage = "sys:ismask \n\ruse: sys:ismask <mask>\n\r" CLI_DASHES "\n\ris debug trace mask enabled"});

const CliToolDescriptor kShowMasks =
    Cli_ToolDescriptor({.name = "showmasks",
                        .group = "sys",
                        .function = CliFunction(&SysCli_ShowMasks),
                        .help = "show available debug trace masks",
                        .usage = "use: showmasks\n\r" CLI_DASHES "\n\rshow available debug trace masks"});

// A new tool must also be listed here, because SysCli_Install passes on just this table.
const CliDescriptor* const kSysTools[] = {kSetMask.data(), kGetMask.data(), kIsMask.data(), kShowMasks.data()};

}  // namespace

uint32_t SysCli_Install()
{
    const uint32_t result = Cli_InstallDescriptors(kSysTools);
    if (result != NO_ERROR) {
        Trace_Printf("%s\n\r", "error installing sys cli tools");
    }
    return result;
}

// A failed install shows up only as the line SysCli_Install prints; the caller gets NO_ERROR
// either way.
uint32_t Debug_Init()
{
    SysCli_Install();
    return NO_ERROR;
}
