// A small tool set for interpreter tests: tools of each pattern letter that record how they
// were called, a tool that fails, and a few variables.
#pragma once

#include "VQCli/cli.h"
#include "VQCli/cliSystem.h"
#include "VQKernel/VQDebug.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace clitest {

// One recorded tool call. Which fields are filled depends on the tool: Record sets only values, Ep
// only words, and Str both values and text.
struct Call {
    std::string tool;
    std::vector<uintptr_t> values;
    std::vector<std::string> words;  // argument vector of a tool without a pattern
    std::string text;                // the text of an 's' argument
};

// The function-local static in an inline function gives every test source of the program the same
// list. It outlives a single test, which is why CliFixture::SetUp clears it.
inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// Takes the values by value so that the braced lists of the callers can be moved into the record.
// Returning NO_ERROR lets a tool record and succeed in one expression.
inline uint32_t Record(const char* tool, std::vector<uintptr_t> values)
{
    Calls().push_back(Call{tool, std::move(values), {}, {}});
    return NO_ERROR;
}

// Copies each word into a string, because argv is only borrowed for the call and the tests look at
// the record afterwards.
inline uint32_t Ep(int argc, char** argv)
{
    Call call{"ep", {}, {}, {}};
    for (int i = 0; i < argc; ++i) {
        call.words.emplace_back(argv[i]);
    }
    Calls().push_back(call);
    return NO_ERROR;
}
inline uint32_t Num(uintptr_t a) { return Record("num", {a}); }
// Always records four values, so a test also sees what was passed for arguments that the line did
// not give.
inline uint32_t Opt(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) { return Record("opt", {a, b, c, d}); }
inline uint32_t Key(uintptr_t a) { return Record("key", {a}); }
inline uint32_t Addr(uintptr_t a) { return Record("addr", {a}); }
inline uint32_t Bin(uintptr_t a) { return Record("bin", {a}); }
inline uint32_t Chr(uintptr_t a) { return Record("chr", {a}); }
inline uint32_t Dec(uintptr_t a) { return Record("dec", {a}); }
inline uint32_t Hex(uintptr_t a) { return Record("hex", {a}); }
inline uint32_t Str(uintptr_t a)
{
    // The text is copied at once, since the argument is a bare pointer whose target need not
    // outlive the command. The address kept in values should not be read through later.
    Calls().push_back(Call{"str", {a}, {}, reinterpret_cast<const char*>(a)});
    return NO_ERROR;
}
inline uint32_t Six(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f)
{
    return Record("six", {a, b, c, d, e, f});
}
inline uint32_t None() { return Record("none", {}); }
inline uint32_t Fail() { return E_FAIL; }

// A variable with an accessor: value kept here.
inline uint32_t& AccessorValue()
{
    static uint32_t value = 7;
    return value;
}
// While true, Accessor fails for every operation. Neither this flag nor AccessorValue is reset by
// CliFixture::SetUp, so a test that changes them has to put them back.
inline bool& AccessorFails()
{
    static bool fails = false;
    return fails;
}
inline uint32_t Accessor(uint32_t operation, const char*, uint32_t, uint32_t* value)
{
    // Tested before the operation, so a failing get leaves *value alone and a failing set leaves
    // the stored value alone.
    if (AccessorFails()) {
        return E_FAIL;
    }
    // An operation other than get or set changes nothing and still answers NO_ERROR.
    if (operation == CLI_ACCESS_GET) {
        *value = AccessorValue();
    } else if (operation == CLI_ACCESS_SET) {
        AccessorValue() = *value;
    }
    return NO_ERROR;
}

// Builds a whole descriptor list for a tool with a pattern. The name must be a string literal,
// because it is joined to its neighbours: "num" gives the help line "Test num". There is no entry
// for constants, so kKey is written out by hand.
#define CLITEST_TOOL(var, name, fn, pattern, group)                                     \
    inline const CliDescriptor var[] = {                                                \
        {CLI_KEY_NAME, CliText(name)},                                                  \
        {CLI_KEY_TYPE, CLI_TYPE_TOOL},                                                  \
        {CLI_KEY_FUNCTION, CliFunction(fn)},                                            \
        {CLI_KEY_USAGE, CliText("use: " name "\n\r" CLI_DASHES "\n\rtest tool " name)}, \
        {CLI_KEY_PATTERN, CliText(pattern)},                                            \
        {CLI_KEY_HELP, CliText("Test " name)},                                          \
        {CLI_KEY_GROUP, CliText(group)},                                                \
        CLI_DESCRIPTOR_END,                                                             \
    }

CLITEST_TOOL(kNum, "num", &Num, "i", "test");
CLITEST_TOOL(kOpt, "opt", &Opt, "iIII", "test");
CLITEST_TOOL(kAddr, "addr", &Addr, "a", "test");
CLITEST_TOOL(kBin, "bin", &Bin, "b", "test");
CLITEST_TOOL(kChr, "chr", &Chr, "c", "test");
CLITEST_TOOL(kDec, "dec", &Dec, "d", "test");
CLITEST_TOOL(kHex, "hex", &Hex, "h", "test");
CLITEST_TOOL(kStr, "str", &Str, "s", "test");
CLITEST_TOOL(kSix, "six", &Six, "iiiiii", "test");
// Seven letters over a function with six parameters. If a call did get through, it would be
// recorded as "six".
CLITEST_TOOL(kSeven, "seven", &Six, "iiiiiii", "test");
// Uses a letter that no other tool here has; a call that got through would be recorded as "num".
CLITEST_TOOL(kBadLetter, "badletter", &Num, "z", "test");
// An empty pattern goes with a function without parameters. Leaving the pattern entry out, as kEp
// does, goes with argc and argv instead.
CLITEST_TOOL(kNone, "none", &None, "", "test");
CLITEST_TOOL(kFail, "fail", &Fail, "", "test");

// The constants mix usable entries with odd ones: bad has no value, the first odd has a value that
// is no number, fast is hexadecimal, and odd comes twice.
inline const CliDescriptor kKey[] = {
    {CLI_KEY_NAME, CliText("key")},
    {CLI_KEY_TYPE, CLI_TYPE_TOOL},
    {CLI_KEY_FUNCTION, CliFunction(&Key)},
    {CLI_KEY_PATTERN, CliText("k")},
    {CLI_KEY_CONSTANTS, CliText("bad,slow=1,odd=abc,fast=0x20,odd=5")},
    {CLI_KEY_HELP, CliText("Test key")},
    {CLI_KEY_GROUP, CliText("test")},
    CLI_DESCRIPTOR_END,
};

inline const CliDescriptor kEp[] = {
    {CLI_KEY_NAME, CliText("ep")},
    {CLI_KEY_TYPE, CLI_TYPE_TOOL},
    {CLI_KEY_FUNCTION, CliFunction(&Ep)},
    {CLI_KEY_USAGE, CliText("use: ep \n\r" CLI_DASHES "\n\rDisplay status for all endpoints on this node")},
    {CLI_KEY_HELP, CliText("Display status for all endpoints")},
    {CLI_KEY_GROUP, CliText("vqm")},
    CLI_DESCRIPTOR_END,
};

// No usage text, no help line, and one hidden tool.
inline const CliDescriptor kBare[] = {
    {CLI_KEY_NAME, CliText("bare")},
    {CLI_KEY_TYPE, CLI_TYPE_TOOL},
    {CLI_KEY_FUNCTION, CliFunction(&Ep)},
    {CLI_KEY_GROUP, CliText("vqm")},
    CLI_DESCRIPTOR_END,
};
inline const CliDescriptor kHidden[] = {
    {CLI_KEY_NAME, CliText("secret")},
    {CLI_KEY_TYPE, CLI_TYPE_TOOL},
    {CLI_KEY_FUNCTION, CliFunction(&Ep)},
    {CLI_KEY_HELP, CliText("never listed")},
    {CLI_KEY_GROUP, CliText("vqm")},
    {CLI_KEY_HIDDEN, 1},
    CLI_DESCRIPTOR_END,
};

// SetUp installs whatever is listed here, so a new test tool has to be added to one of these two
// arrays.
inline const CliDescriptor* const kTestTools[] = {kNum, kOpt, kAddr,  kBin,       kChr,  kDec,  kHex,
                                                  kStr, kSix, kSeven, kBadLetter, kNone, kFail, kKey};
inline const CliDescriptor* const kVqmTools[] = {kEp, kBare, kHidden};

// Resets the interpreter and installs the built-ins, "sys", "test" and "vqm".
class CliFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because interpreter state outlasts a test. Clearing the calls and
        // taking the output come last, so that nothing left by the installation shows up in the
        // first Run.
        Cli_ResetForTest();
        ASSERT_EQ(Cli_Init(), NO_ERROR);
        ASSERT_EQ(SysCli_Install(), NO_ERROR);
        ASSERT_EQ(Cli_InstallDescriptors(kTestTools), NO_ERROR);
        ASSERT_EQ(Cli_InstallDescriptors(kVqmTools), NO_ERROR);
        Calls().clear();
        capture.Take();
    }

    // Runs one line as the console does and returns what it printed.
    std::string Run(const std::string& line, uint32_t* code = nullptr)
    {
        // Console_Execute takes a non-const char pointer, so it gets a private copy with its own
        // final zero.
        std::vector<char> buffer(line.begin(), line.end());
        buffer.push_back('\0');
        const uint32_t result = Console_Execute(buffer.data());
        if (code != nullptr) {
            *code = result;
        }
        // Taking the output also empties the capture, so each Run returns only what was printed
        // since the last take.
        return capture.Take();
    }

    TraceCapture capture;
};

}  // namespace clitest
