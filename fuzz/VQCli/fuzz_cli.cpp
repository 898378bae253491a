// Feeds arbitrary command lines to the console interpreter, with a tool of every pattern
// letter, optional arguments, constants, a variable and the built-ins that only read.
#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// Each tool body adds what it was handed to this total, so the arguments are used and the texts
// read to their end.
uintptr_t sink = 0;

// Runs strlen over each argument, so one that lost its terminating NUL can show up as a read past
// its buffer. Four or more arguments give E_FAIL and fewer give NO_ERROR, so both outcomes can
// occur.
uint32_t Take(int argc, char** argv)
{
    for (int i = 0; i < argc; ++i) {
        sink += std::strlen(argv[i]);
    }
    return argc > 3 ? E_FAIL : NO_ERROR;
}
uint32_t Take1(uintptr_t a)
{
    sink += a;
    return NO_ERROR;
}
uint32_t Take3(uintptr_t a, uintptr_t b, uintptr_t c)
{
    sink += a + b + c;
    return NO_ERROR;
}
// Reads its first argument as a text pointer, so it fits only a pattern whose first letter yields
// text, as in kS.
uint32_t Text2(uintptr_t a, uintptr_t b)
{
    sink += std::strlen(reinterpret_cast<const char*>(a)) + b;
    return NO_ERROR;
}
// Fails when the second argument is 7, the value that kSix's constant list gives to seven.
uint32_t Take6(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f)
{
    sink += a ^ b ^ c ^ d ^ e ^ f;
    return b == 7 ? E_FAIL : NO_ERROR;
}

uint32_t variable = 0x1234;

// The name must be a string literal, because the usage and help texts are joined to it at compile
// time.
#define FUZZ_TOOL(var, name, fn, pattern, constants) \
    const CliDescriptor var[] = {                    \
        {CLI_KEY_NAME, CliText(name)},               \
        {CLI_KEY_TYPE, CLI_TYPE_TOOL},               \
        {CLI_KEY_FUNCTION, CliFunction(fn)},         \
        {CLI_KEY_USAGE, CliText("use: " name)},      \
        {CLI_KEY_PATTERN, CliText(pattern)},         \
        {CLI_KEY_CONSTANTS, CliText(constants)},     \
        {CLI_KEY_HELP, CliText(name " tool")},       \
        {CLI_KEY_GROUP, CliText("f")},               \
        CLI_DESCRIPTOR_END,                          \
    }

FUZZ_TOOL(kA, "a", &Take1, "a", "");
FUZZ_TOOL(kB, "b", &Take1, "B", "");
FUZZ_TOOL(kC, "c", &Take3, "cdH", "");
// The list mixes a decimal and a hexadecimal value with an entry without a value, a value that is
// no number, and a second x.
FUZZ_TOOL(kK, "k", &Take3, "kIK", "x=1,y=0x2,bad,z=q,x=9");
FUZZ_TOOL(kS, "s", &Text2, "sI", "");
FUZZ_TOOL(kSix, "six", &Take6, "iIIIII", "seven=7");
FUZZ_TOOL(kSeven, "seven", &Take6, "iiiiiii", "");
FUZZ_TOOL(kBad, "bad", &Take1, "q", "");

const CliDescriptor kArgv[] = {
    {CLI_KEY_NAME, CliText("argv")},
    {CLI_KEY_TYPE, CLI_TYPE_TOOL},
    {CLI_KEY_FUNCTION, CliFunction(&Take)},
    CLI_DESCRIPTOR_END,
};
// With the starting value 0x1234 the mask of lo covers 0x34 and that of hi covers 0x12; x comes
// without a mask.
const CliDescriptor kVariable[] = {
    {CLI_KEY_NAME, CliText("var")},
    {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
    {CLI_KEY_ADDRESS, CliAddress(&variable)},
    {CLI_KEY_DISPLAY, CLI_DISPLAY_BINARY},
    {CLI_KEY_WIDTH, 16},
    {CLI_KEY_BITFIELDS, CliText("lo=0xFF,x,hi=0xFF00")},
    CLI_DESCRIPTOR_END,
};
const CliDescriptor* const kTools[] = {kA, kB, kC, kK, kS, kSix, kSeven, kBad, kArgv, kVariable};

void DropOutput(const char*, size_t) {}

// Runs once per process, so the installed tools and the contents of variable carry over from one
// input to the next.
void InitOnce()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    Trace_SetOutputFlags(TRACE_OUT_CONSOLE);
    Trace_SetConsoleWriter(&DropOutput);
    Cli_Init();
    SysCli_Install();
    Cli_InstallDescriptors(kTools);
}

// Tools that write memory, dump arbitrary ranges or end the process are left out.
bool Allowed(const std::vector<char>& line)
{
    // Tokenising takes a mutable buffer, so it gets a copy and Console_Execute still receives the
    // line as it came.
    std::vector<char> copy(line);
    char* argv[CLI_MAX_ARGS];
    int argc = 0;
    if (Cli_Tokenize(copy.data(), argv, CLI_MAX_ARGS, &argc) != NO_ERROR || argc == 0) {
        return true;
    }
    std::string_view group;
    std::string_view name;
    Cli_SplitName(argv[0], &group, &name);
    if (argc > 1 && std::strcmp(argv[1], "?") == 0) {
        return true;
    }
    const CliDescriptor* d = Cli_FindDescriptor(group, name);
    if (d == nullptr) {
        return true;
    }
    // Judged by the name in the descriptor found, not by the typed text, so any spelling the
    // lookup accepts is held to the same rule.
    const std::string_view tool = Cli_DescriptorText(d, CLI_KEY_NAME);
    return !(Cli_DescriptorText(d, CLI_KEY_GROUP)[0] == '\0' && (tool == "set" || tool == "dump" || tool == "exit"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    InitOnce();
    const char* text = reinterpret_cast<const char*>(data);
    size_t start = 0;
    while (start < size) {
        size_t end = start;
        // The length limit leaves one place for the NUL added below.
        while (end < size && text[end] != '\n' && end - start < CONSOLE_LINE_SIZE - 1) {
            ++end;
        }
        // An exact-size copy so any access past the line is caught.
        std::vector<char> line(text + start, text + end);
        line.push_back('\0');
        if (Allowed(line)) {
            Console_Execute(line.data());
        }
        // Steps over the newline, or over the byte at which the length limit stopped the line.
        start = end + 1;
    }
    return 0;
}
