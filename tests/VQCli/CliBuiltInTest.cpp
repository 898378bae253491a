/*
 * Drives the built-in commands through Run, which feeds one line to the interpreter and gives back
 * the printed text and, on request, the result code. The memory tests format the address of a
 * local object into the line, then compare both the output and the object itself. The variable
 * test installs its own descriptors first, and the hook tests put an application hook in place
 * before the command that runs it. The trace mask, the hooks, the accessor state and the
 * file-level variables outlive a single command, so the steps inside a test depend on their order.
 */
#include "CliTestTools.h"
#include "VQCli/cliBuiltIn.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

using clitest::CliFixture;

// Gives the address in the form typed on a command line: lower case, padded to 16 digits. Since
// get echoes the word it was given, the same text also serves as the start of its expected output.
std::string AddressOf(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// Formats an address the way dump and the error lines print it: upper case with at least eight
// digits. The 8 is only a minimum, so 0x7ffd12345678 comes out as 0x7FFD12345678 with nothing cut
// off.
std::string LineAddress(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// A page with no access at all: any address in it is unreadable.
void* NoAccessPage()
{
    // PROT_NONE makes every read and write fault, so a command that touched the page unprotected
    // would end the test process. The caller unmaps the 4096 bytes.
    void* page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(page, MAP_FAILED);
    return page;
}

class CliBuiltIn : public CliFixture {};

TEST_F(CliBuiltIn, DumpPrintsSixteenBytesPerLineInUnits)
{
    // Each byte holds its own offset, so the expected rows show directly which bytes were read and
    // in what order.
    alignas(16) unsigned char bytes[32];
    for (int i = 0; i < 32; ++i) {
        bytes[i] = static_cast<unsigned char>(i);
    }
    const std::string a = AddressOf(bytes);
    // The count is decimal and counts units: 20 units of one byte fill a row of 16 and leave 4 for
    // the second row, whose address is 16 higher.
    EXPECT_EQ(Run("dump " + a + " 1 20"), LineAddress(bytes) +
                                              ": 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F \n\r" +
                                              LineAddress(bytes + 16) + ": 10 11 12 13 \n\r");
    // Units are printed in memory order. Bytes 00 01 give 0001, where a little-endian 16-bit value
    // would read 0100.
    EXPECT_EQ(Run("dump " + a + " 2 3"), LineAddress(bytes) + ": 0001 0203 0405 \n\r");
    // Five units of 4 bytes make 20 bytes, so four units fill the first row and the fifth starts a
    // new one.
    EXPECT_EQ(Run("dump " + a + " 4 5"), LineAddress(bytes) + ": 00010203 04050607 08090A0B 0C0D0E0F \n\r" +
                                             LineAddress(bytes + 16) + ": 10111213 \n\r");
    // A count of zero is no error and prints nothing, not even an address.
    EXPECT_EQ(Run("dump " + a + " 1 0"), "");
    uint32_t code = 0;
    // Unit sizes are limited to a list of constants, so 3 is turned down as an argument and no row
    // is printed.
    EXPECT_EQ(Run("dump " + a + " 3 1", &code), "argument #2 needs to be a constant.\n\r");
}

TEST_F(CliBuiltIn, UnreadableMemoryGivesAnErrorLineNotACrash)
{
    void* page = NoAccessPage();
    const std::string a = AddressOf(page);
    uint32_t code = 0;
    // Two lines are expected: the tool's own message with the address, then the interpreter's line
    // for the E_FAIL that the tool returned.
    EXPECT_EQ(Run("dump " + a + " 4 4", &code),
              "DUMP ERROR: the address " + LineAddress(page) +
                  " can not be read.\n\r"
                  "CLI ERROR: The tool \"dump\" returned the error 0xb0000007 - E_FAIL\n\r");
    EXPECT_EQ(code, E_FAIL);
    // The first 25 characters end just after "0x", which leaves the address itself out of the
    // comparison.
    EXPECT_EQ(Run("get " + a, &code).substr(0, 25), "GET ERROR: the address 0x");
    EXPECT_EQ(code, E_FAIL);
    EXPECT_EQ(Run("set " + a + " 1", &code).substr(0, 25), "SET ERROR: the address 0x");
    // Written with all 16 digits so that it is taken as an address and fails on the read, not as a
    // malformed argument.
    EXPECT_EQ(Run("get 0x0000000000000010", &code).substr(0, 25), "GET ERROR: the address 0x");

    // Readable but not writable: text of the program itself.
    static const uint32_t readOnly = 0x11223344;
    // Reading here has to work and writing has to fail, so set must find out about write access
    // separately and not conclude it from a successful read.
    const std::string ro = AddressOf(&readOnly);
    EXPECT_EQ(Run("get " + ro), ro + "= 0x11223344\n\r");
    const std::string out = Run("set " + ro + " 1", &code);
    EXPECT_EQ(out.substr(0, 25), "SET ERROR: the address 0x") << out;
    EXPECT_NE(out.find("can not be written."), std::string::npos);
    EXPECT_EQ(code, E_FAIL);
    EXPECT_EQ(readOnly, 0x11223344u);
    ::munmap(page, 4096);
}

TEST_F(CliBuiltIn, SetAndGetMemoryWordsAndBits)
{
    // Four words leave room to see writes that run too far. The steps below build on each other:
    // each expected value starts from what the previous set left behind.
    alignas(4) uint16_t words[4] = {0, 0, 0, 0};
    const std::string a = AddressOf(words);
    // Bits count from 1, so bit 3 is 1 << 2 = 4. The ":2" suffix limits the access to two bytes,
    // which is why words[1] must stay 0.
    EXPECT_EQ(Run("set " + a + ":2 bit 3 on"), "");
    EXPECT_EQ(words[0], 4u);
    EXPECT_EQ(words[1], 0u);
    EXPECT_EQ(Run("get " + a + ":2"), a + ":2= 0x0004\n\r");
    EXPECT_EQ(Run("get " + a + ":2 octal"), a + ":2= 0x0004\n\r");  // unknown kind keeps the default
    EXPECT_EQ(Run("get " + a + ":2 decimal"), a + ":2= 4\n\r");
    // The number of digits follows the access size: two bytes give 16 binary digits, and ":1"
    // further down gives two hexadecimal ones.
    EXPECT_EQ(Run("get " + a + ":2 binary"), a + ":2= 0000000000000100\n\r");
    EXPECT_EQ(Run("get " + a + ":2 bit 3"), a + ":2= true\n\r");
    EXPECT_EQ(Run("get " + a + ":2 bit 4"), a + ":2= false\n\r");
    // As a boolean the whole value counts, and 4 is true because it is not zero.
    EXPECT_EQ(Run("get " + a + ":2 boolean"), a + ":2= true\n\r");
    // The old value is kept and combined: 0x0004 | 0x8001 = 0x8005.
    EXPECT_EQ(Run("set " + a + ":2 or 0x8001"), "");
    EXPECT_EQ(words[0], 0x8005u);
    // Bit 16 is the top bit of a two-byte access, 0x8000, so clearing it turns 0x8005 into 0x0005.
    EXPECT_EQ(Run("set " + a + ":2 bit 16 off"), "");
    EXPECT_EQ(words[0], 0x0005u);
    EXPECT_EQ(Run("set " + a + ":1 0x1FF"), "");  // an 8-bit write takes the low byte
    EXPECT_EQ(words[0], 0x00FFu);
    EXPECT_EQ(Run("set " + a + " 0x12345678"), "");  // 32 bits by default
    // On a little-endian machine the low half of the 32-bit value lands in the first word.
    // words[2] shows that the write stopped after four bytes.
    EXPECT_EQ(words[0], 0x5678u);
    EXPECT_EQ(words[1], 0x1234u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(Run("get " + a), a + "= 0x12345678\n\r");
    // The constant "on" stands for 1 and is written as a full 32-bit value, so it replaces 0x5678
    // and does not merely set a bit.
    EXPECT_EQ(Run("set " + a + " on"), "");  // a default constant
    EXPECT_EQ(words[0], 1u);
    EXPECT_EQ(Run("get " + a + ":1"), a + ":1= 0x01\n\r");
}

// Separates two kinds of failure. A bad bit number or value is explained by the tool, which still
// returns 0; a wrong number of words or an unsuitable name returns an E_CLI code and is reported
// by the interpreter as well.
TEST_F(CliBuiltIn, SetAndGetErrorsTable)
{
    alignas(4) uint32_t word = 0;
    const std::string a = AddressOf(&word);
    struct Case {
        std::string line;
        std::string output;
        uint32_t code;
    } cases[] = {
        {"set " + a + ":2 bit 0 on", "SET ERROR: the bit value was out of range.\n\r", 0},
        {"set " + a + ":2 bit 17 on", "SET ERROR: the bit value was out of range.\n\r", 0},
        {"set " + a + " bit 33 on", "SET ERROR: the bit value was out of range.\n\r", 0},
        {"set " + a + " bit x on", "SET ERROR: argument #4 must be a number.\n\r", 0},
        {"set " + a + " bit 1 maybe", "SET ERROR: Argument #5 must be either 'on'|'off'.\n\r", 0},
        {"set " + a + " bit 1", "SET ERROR: Argument #5 must be either 'on'|'off'.\n\r", 0},
        {"set " + a + " or", "SET ERROR: argument #4 must be a number.\n\r", 0},
        {"set " + a + " zz", "SET ERROR: argument #4 must be a number.\n\r", 0},
        {"get " + a + " bit", "GET ERROR: argument #3 must be a number.\n\r", 0},
        {"get " + a + ":1 bit 9", "GET ERROR: the bit value was out of range.\n\r", 0},
    };
    for (const auto& c : cases) {
        // Starts at 1 so that the expected 0 has to be written by Run.
        uint32_t code = 1;
        EXPECT_EQ(Run(c.line, &code), c.output) << c.line;
        EXPECT_EQ(code, c.code) << c.line;
    }
    // None of the refused lines may have written anything, not even those whose address and size
    // were valid.
    EXPECT_EQ(word, 0u);

    // Rows that fail with a code of their own. "splash" and "vqm:ep" exist but are tools, so they
    // give a type error, while "nothing" is not found at all and gives a name error.
    struct CountCase {
        std::string line;
        uint32_t code;
        const char* name;
    } counts[] = {
        {"set " + a, E_CLI_TOOFEWARGUMENTS, "set"},
        {"set " + a + " bit 1 on extra", E_CLI_TOOMANYARGUMENTS, "set"},
        {"get", E_CLI_TOOFEWARGUMENTS, "get"},
        {"get " + a + " bit 1 extra", E_CLI_TOOMANYARGUMENTS, "get"},
        {"get nothing", E_CLI_BADDESCRIPTORNAME, "get"},
        {"get splash", E_CLI_BADDESCRIPTORTYPE, "get"},
        {"set vqm:ep 1", E_CLI_BADDESCRIPTORTYPE, "set"},
    };
    for (const auto& c : counts) {
        uint32_t code = 0;
        const std::string out = Run(c.line, &code);
        EXPECT_EQ(code, c.code) << c.line;
        // The report line, then the interpreter's line.
        char expected[128];
        std::snprintf(expected, sizeof expected, "CLI ERROR: The tool \"%s\" returned the error 0x%08x - %s\n\r",
                      c.name, c.code, Debug_ErrorName(c.code));
        // The 15 characters stop before the last digit of the code, the part in which the rows may
        // differ; the full code is checked in the interpreter's line.
        EXPECT_EQ(out.substr(0, 15), "ERROR 0xa800000") << c.line;
        EXPECT_NE(out.find(expected), std::string::npos) << out;
    }
}

// Targets of the descriptors below. The env check relies on these starting values, and the set
// commands after it change gLevel and gByte.
uint32_t gLevel = 0x15;
uint8_t gByte = 0x0A;
uint32_t gFlag = 1;
uint32_t gPlain = 7;

TEST_F(CliBuiltIn, VariablesShowInEnvAndWorkWithSetAndGet)
{
    // Width 16 gives four hexadecimal digits. With 0x15 the fields are 0x15 & 0x0F = 5 and (0x15 &
    // 0xF0) >> 4 = 1. The zero mask of "none" ends the list, so "after" is not shown although its
    // mask would match.
    static const CliDescriptor kLevel[] = {
        {CLI_KEY_NAME, CliText("level")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_ADDRESS, CliAddress(&gLevel)},
        {CLI_KEY_DISPLAY, CLI_DISPLAY_HEX},
        {CLI_KEY_WIDTH, 16},
        {CLI_KEY_BITFIELDS, CliText("low=0x0F,high=0xF0,none=0,after=1")},
        {CLI_KEY_CONSTANTS, CliText("max=0xFFFF")},
        CLI_DESCRIPTOR_END,
    };
    static const CliDescriptor kByte[] = {
        {CLI_KEY_NAME, CliText("byte")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_ADDRESS, CliAddress(&gByte)},
        {CLI_KEY_DISPLAY, CLI_DISPLAY_BINARY},
        {CLI_KEY_WIDTH, 8},
        CLI_DESCRIPTOR_END,
    };
    static const CliDescriptor kFlag[] = {
        {CLI_KEY_NAME, CliText("flag")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_ADDRESS, CliAddress(&gFlag)},
        {CLI_KEY_DISPLAY, CLI_DISPLAY_BOOLEAN},
        CLI_DESCRIPTOR_END,
    };
    // Without display and width keys the value is shown in decimal, unlike a raw address, which
    // get shows in hexadecimal. The name is longer than the 20-column name field and must be
    // printed whole, without padding.
    static const CliDescriptor kPlain[] = {
        {CLI_KEY_NAME, CliText("a_rather_long_variable_name")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_ADDRESS, CliAddress(&gPlain)},
        CLI_DESCRIPTOR_END,
    };
    // Has a function in place of an address, so reads and writes go through clitest::Accessor and
    // can fail.
    static const CliDescriptor kAccessed[] = {
        {CLI_KEY_NAME, CliText("accessed")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_FUNCTION, CliFunction(&clitest::Accessor)},
        CLI_DESCRIPTOR_END,
    };
    // env lists the variables in this order.
    const CliDescriptor* const variables[] = {kLevel, kByte, kFlag, kPlain, kAccessed};
    ASSERT_EQ(Cli_InstallDescriptors(variables), NO_ERROR);

    EXPECT_EQ(Run("env"), "Environment Variables:\n\r" CLI_DASHES
                          "\n\r"
                          "level               = 0x0015 low=5 high=1 \n\r"
                          "byte                = 00001010 \n\r"
                          "flag                = true \n\r"
                          "a_rather_long_variable_name= 7 \n\r"
                          "accessed            = 7 \n\r");

    // "max" comes from the variable's own constants, not from the default list.
    EXPECT_EQ(Run("set level max"), "");
    EXPECT_EQ(gLevel, 0xFFFFu);
    EXPECT_EQ(Run("get level"), "level= 0xFFFF\n\r");
    // The declared width of 16 sets the limit, even though gLevel itself has 32 bits.
    EXPECT_EQ(Run("set level bit 17 on"), "SET ERROR: the bit value was out of range.\n\r");
    EXPECT_EQ(Run("set byte bit 1 on"), "");
    EXPECT_EQ(gByte, 0x0Bu);
    EXPECT_EQ(Run("set accessed 0x40"), "");
    EXPECT_EQ(clitest::AccessorValue(), 0x40u);
    EXPECT_EQ(Run("get accessed hex"), "accessed= 0x00000040\n\r");

    // One failing variable must not stop env, which prints N/A for it; get on the same variable
    // passes the error on as its result.
    clitest::AccessorFails() = true;
    EXPECT_NE(Run("env").find("accessed            = N/A\n\r"), std::string::npos);
    uint32_t code = 0;
    EXPECT_EQ(Run("get accessed", &code), "CLI ERROR: The tool \"get\" returned the error 0xb0000007 - E_FAIL\n\r");
    EXPECT_EQ(code, E_FAIL);
    clitest::AccessorFails() = false;
}

TEST_F(CliBuiltIn, SysToolsReadAndSetTheTraceMask)
{
    // The mask is shared by the whole process, so the test starts from 0 and puts 0 back at the
    // end.
    Debug_SetMask(0);
    EXPECT_EQ(Run("sys:ismask 0"), "mask: 0x00000000 enabled: TRUE\n\r");
    EXPECT_EQ(Run("sys:setmask 0x84"), "");
    EXPECT_EQ(Debug_GetMask(), 0x84u);
    // A dot separates group and tool just as a colon does.
    EXPECT_EQ(Run("sys.getmask"), "mask: 0x00000084\n\r");
    EXPECT_EQ(Run("sys:ismask 4"), "mask: 0x00000004 enabled: TRUE\n\r");
    // Every requested bit has to be set: 0x84 & 5 is 4, not 5, so the answer is FALSE, while 0x84
    // & 4 is 4 and gives TRUE.
    EXPECT_EQ(Run("sys:ismask 5"), "mask: 0x00000005 enabled: FALSE\n\r");
    const std::string masks = Run("sys:showmasks");
    EXPECT_EQ(masks.substr(0, 29), "available debug trace masks\n\r");
    EXPECT_NE(masks.find("\n\rSYSDEBUG_TRACE_NONE         = 0x00000000\n\r"), std::string::npos);
    EXPECT_EQ(masks.substr(masks.size() - 42), "SYSDEBUG_TRACE_ALL          = 0xFFFFFFFF\n\r");
    size_t rows = 0;
    // Counts the table rows by their common prefix; going on from p + 1 steps past the match just
    // counted. The 18 include the NONE and ALL rows.
    for (size_t p = masks.find("SYSDEBUG_"); p != std::string::npos; p = masks.find("SYSDEBUG_", p + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, 18u);
    Debug_SetMask(0);
}

// The hook lambdas capture nothing, so they count in variables at file level.
int gSplashHookCalls = 0;
int gResetHookCalls = 0;

TEST_F(CliBuiltIn, SplashAndResetRunTheirHooks)
{
    const std::string banner = "\n\r" + std::string(58, '*') +
                               "\n\r* VQ Command Line Interface System                       *\n\r" +
                               std::string(58, '*') + "\n\r";
    // With no hook installed, splash still succeeds with its banner, while reset has nothing to
    // run and returns E_FAIL.
    EXPECT_EQ(Run("splash"), banner);
    uint32_t code = 0;
    EXPECT_EQ(Run("reset", &code), "CLI ERROR: The tool \"reset\" returned the error 0xb0000007 - E_FAIL\n\r");
    EXPECT_EQ(code, E_FAIL);

    CliAppHooks hooks;
    hooks.splash = [] { return ++gSplashHookCalls, NO_ERROR; };
    hooks.reset = [] { return ++gResetHookCalls, NO_ERROR; };
    Cli_SetAppHooks(hooks);
    EXPECT_EQ(Run("splash"), banner);
    EXPECT_EQ(gSplashHookCalls, 1);
    Run("reset", &code);
    EXPECT_EQ(gResetHookCalls, 1);
    // The hook returned NO_ERROR, yet reset still reports E_FAIL once the hook has come back.
    EXPECT_EQ(code, E_FAIL);
}

TEST_F(CliBuiltIn, StartHookFailureIsReturnedByInit)
{
    // Cli_Init acts only once, so the state is reset to make the next call count as the first. The
    // hook has to be in place before that call.
    Cli_ResetForTest();
    CliAppHooks hooks;
    hooks.start = [] { return E_NOT_INITIALIZED; };
    Cli_SetAppHooks(hooks);
    EXPECT_EQ(Cli_Init(), E_NOT_INITIALIZED);
    // The failing hook is still installed, so NO_ERROR shows that it was not run a second time.
    EXPECT_EQ(Cli_Init(), NO_ERROR);  // once only
}

TEST_F(CliBuiltIn, ExitRunsTheStopHookAndEndsWithCodeZero)
{
    // The threadsafe style runs the test binary anew for the child process instead of going on
    // from a plain fork, which matters when other threads may exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CliAppHooks hooks = Cli_GetAppHooks();
            hooks.stop = [] {
                // Goes to stderr because EXPECT_EXIT matches its pattern against what the child
                // wrote there.
                std::fputs("stop hook ran\n", stderr);
                return NO_ERROR;
            };
            Cli_SetAppHooks(hooks);
            Run("exit");
        },
        ::testing::ExitedWithCode(0), "stop hook ran");
}

// A stop that failed (changes it could not save) must not look like a clean end.
TEST_F(CliBuiltIn, ExitAfterAFailedStopEndsWithCodeOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            CliAppHooks app = Cli_GetAppHooks();
            app.stop = [] {
                std::fputs("stop failed\n", stderr);
                // The cast fixes the lambda's return type to uint32_t, the type of a result code.
                return static_cast<uint32_t>(E_FAIL);
            };
            Cli_SetAppHooks(app);
            Run("exit");
        },
        ::testing::ExitedWithCode(1), "stop failed");
}

}  // namespace
