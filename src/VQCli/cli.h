// Console interpreter: tools and variables declared by static descriptor lists, grouped, and
// called by "group:name" (or "group.name") with arguments checked against a letter pattern.
//
// A group installs itself from its descriptor lists; a tool's list is built from its parts:
//
//   uint32_t Demo_Show(uintptr_t channel, uintptr_t mode);       // pattern "dK": 2 arguments
//   const CliToolDescriptor kShow = Cli_ToolDescriptor({.name = "show", .group = "demo",
//       .function = CliFunction(&Demo_Show), .pattern = "dK", .constants = "short=0,long=1",
//       .help = "Show a channel", .usage = "use: show <ch> [mode]\n\r" CLI_DASHES "\n\rshow a channel"});
//   const CliDescriptor* const kDemoTools[] = {kShow.data()};
//   if (Cli_InstallDescriptors(kDemoTools) != 0) Trace_Printf("%s\n\r", "error installing demo cli");
//
// A tool with a pattern of n letters (0..6) is a CliToolN taking n uintptr_t values (missing
// optional ones are 0); a tool without a pattern is a CliArgvTool. The function's arity must
// match the pattern's length. Every tool returns 0 or an error code, which the interpreter
// prints. Installation runs at start-up; lookups and calls on the console task.
#pragma once

#include "VQCli/keyValue.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The result the device's console tools answer when they refuse an argument or an operation
// fails. It is the host's generic failure code, as the console shows it ("0x80004005"), not the
// kernel's own E_FAIL: the operator knows these tools by that number.
inline constexpr uint32_t E_TOOL_FAIL = 0x80004005;

using CliDescriptor = KeyValuePair;

// Descriptor keys.
inline constexpr uintptr_t CLI_KEY_NAME = 1;        // text
inline constexpr uintptr_t CLI_KEY_TYPE = 2;        // CLI_TYPE_TOOL or CLI_TYPE_VARIABLE
inline constexpr uintptr_t CLI_KEY_FUNCTION = 3;    // tool function; a variable's optional accessor
inline constexpr uintptr_t CLI_KEY_ADDRESS = 4;     // variable: address of its value
inline constexpr uintptr_t CLI_KEY_DISPLAY = 5;     // variable: CLI_DISPLAY_*
inline constexpr uintptr_t CLI_KEY_WIDTH = 6;       // variable: 8, 16, 24 or 32 bits (default 32)
inline constexpr uintptr_t CLI_KEY_BITFIELDS = 7;   // variable: "name=mask,..."
inline constexpr uintptr_t CLI_KEY_USAGE = 8;       // text printed for "name ?"
inline constexpr uintptr_t CLI_KEY_PATTERN = 9;     // argument letters
inline constexpr uintptr_t CLI_KEY_CONSTANTS = 10;  // "name=value,..."
inline constexpr uintptr_t CLI_KEY_HELP = 11;       // help line
inline constexpr uintptr_t CLI_KEY_GROUP = 12;      // group name; none: root
inline constexpr uintptr_t CLI_KEY_HIDDEN = 13;     // present: not listed by the help

inline constexpr uintptr_t CLI_TYPE_TOOL = 0x746F6F6C;      // "tool"
inline constexpr uintptr_t CLI_TYPE_VARIABLE = 0x76617269;  // "vari"

inline constexpr uintptr_t CLI_DISPLAY_DECIMAL = 0;
inline constexpr uintptr_t CLI_DISPLAY_HEX = 1;
inline constexpr uintptr_t CLI_DISPLAY_BINARY = 2;
inline constexpr uintptr_t CLI_DISPLAY_BOOLEAN = 3;

// First argument of a variable accessor.
inline constexpr uint32_t CLI_ACCESS_GET = 0x67657420;  // "get "
inline constexpr uint32_t CLI_ACCESS_SET = 0x73657420;  // "set "

inline constexpr CliDescriptor CLI_DESCRIPTOR_END{KEYVALUE_END, KEYVALUE_END};

// Capacities.
inline constexpr int CLI_MAX_ARGS = 40;       // words of one line
inline constexpr size_t CLI_MAX_PATTERN = 6;  // argument letters passed to a tool
inline constexpr uint32_t CLI_TOOL_CAPACITY = 100;
inline constexpr uint32_t CLI_VARIABLE_CAPACITY = 70;
inline constexpr int CLI_GROUP_CAPACITY = 25;
inline constexpr size_t CLI_GROUP_NAME_MAX = 19;
inline constexpr size_t CLI_CONSTANT_ENTRY_MAX = 199;

// The separator line of the help and usage texts.
#define CLI_DASHES "------------------------------------------------------------"

// Tool and accessor functions.
using CliArgvTool = uint32_t (*)(int argc, char** argv);
using CliTool0 = uint32_t (*)();
using CliTool1 = uint32_t (*)(uintptr_t);
using CliTool2 = uint32_t (*)(uintptr_t, uintptr_t);
using CliTool3 = uint32_t (*)(uintptr_t, uintptr_t, uintptr_t);
using CliTool4 = uint32_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t);
using CliTool5 = uint32_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
using CliTool6 = uint32_t (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t);
// (CLI_ACCESS_GET or CLI_ACCESS_SET, the variable's name, the old value, the value) → 0 on
// success. Get stores the value; set finds the new value there.
using CliAccessor = uint32_t (*)(uint32_t operation, const char* name, uint32_t oldValue, uint32_t* value);

inline uintptr_t CliText(const char* text) { return reinterpret_cast<uintptr_t>(text); }
template <typename Function>
inline uintptr_t CliFunction(Function* function)
{
    return reinterpret_cast<uintptr_t>(function);
}
template <typename T>
inline uintptr_t CliAddress(T* variable)
{
    return reinterpret_cast<uintptr_t>(variable);
}

// The parts of one tool's descriptor list. A part left null is not in the list: a tool without
// a pattern takes argc/argv, while the empty pattern "" is a tool of no arguments. Texts are
// literals (the list keeps their addresses).
struct CliToolParts {
    const char* name = nullptr;
    const char* group = nullptr;  // none: root
    uintptr_t function = 0;       // CliFunction(&Tool)
    const char* pattern = nullptr;
    const char* constants = nullptr;
    const char* help = nullptr;
    const char* usage = nullptr;
};

// Type, name, function, usage, pattern, constants, help, group, and the end.
inline constexpr size_t CLI_TOOL_PAIRS = 9;
using CliToolDescriptor = std::array<CliDescriptor, CLI_TOOL_PAIRS>;
CliToolDescriptor Cli_ToolDescriptor(const CliToolParts& parts);

// Application hooks, all optional: start (called by Cli_Init; a non-zero result is returned),
// splash (after the banner), reset (by "reset") and stop (by "exit" before the process ends;
// the application host's stop goes here; a non-zero result makes the exit status 1); ready is
// called once by the console task before its banner and first read: the application holds the
// console there until its services have started, so commands piped in at once do not run against
// a tree that is not initialised yet.
using CliAppHook = uint32_t (*)();
struct CliAppHooks {
    CliAppHook start = nullptr;
    CliAppHook splash = nullptr;
    CliAppHook reset = nullptr;
    CliAppHook stop = nullptr;
    void (*ready)() = nullptr;
};
// The record is copied.
void Cli_SetAppHooks(const CliAppHooks& hooks);
CliAppHooks Cli_GetAppHooks();

// Once: formats the lists, empties the group table, calls the start hook and installs the
// built-in tools. Later calls return 0.
uint32_t Cli_Init();
// Forgets every installed descriptor, so that the next Cli_Init starts afresh (a second start of
// the station); the hooks stay.
void Cli_Reset();
// Forgets every installed descriptor and hook (tests).
void Cli_ResetForTest();

uint32_t Cli_InstallDescriptor(const CliDescriptor* descriptor);
// Installs each descriptor in order; all are tried. The first failure's code, or 0.
uint32_t Cli_InstallDescriptors(std::span<const CliDescriptor* const> descriptors);

// The last tool of that group (empty: root) and name, else the last variable of that name.
const CliDescriptor* Cli_FindDescriptor(std::string_view group, std::string_view name);
// Descriptor text of a key, or the empty text when the key is missing.
const char* Cli_DescriptorText(const CliDescriptor* descriptor, uintptr_t key);

enum class CliList { Tools, Variables };
// Calls visit for each descriptor of the list in id order, the entry locked meanwhile; stops
// when visit returns false.
void Cli_ForEachDescriptor(CliList list, bool (*visit)(const CliDescriptor* descriptor, void* context), void* context);
// Installed group names in table order.
int Cli_GroupCount();
const char* Cli_GroupName(int index);

// Line handling.
void Cli_SplitName(std::string_view word, std::string_view* group, std::string_view* name);
int Cli_IndexOf(const char* text, char character);
void Cli_NormalizeBlanks(char* line);
// Splits the line in place into at most capacity words; more give E_CLI_TOOMANYARGUMENTS.
uint32_t Cli_Tokenize(char* line, char** argv, int capacity, int* count);
uint32_t Cli_Execute(int argc, char** argv);
uint32_t Cli_CallTool(const CliDescriptor* descriptor, int argc, char** argv);
uint32_t Cli_LookupConstant(const CliDescriptor* descriptor, const char* word, uintptr_t* value);
int Cli_PrintHelp(std::string_view group);
void Cli_PrintBitFields(uint32_t value, const char* fields);

// Number texts: 0 neither, 1 decimal, 2 hexadecimal ("0x").
int Cli_NumberKind(const char* text, size_t length);
uintptr_t Cli_ParseHex(const char* text, size_t length);
intptr_t Cli_ParseDec(const char* text, size_t length);
void Cli_RemoveChar(char* text, char character, size_t* length);
