/*
 * Checks the text that "?" and bare group names print: the root listing, the listing of one group,
 * and the usage of single tools. Each test runs a line through the fixture and compares the output
 * literally, so spacing, trailing blanks and the "\n\r" line ends are part of what is fixed here.
 * One test clears the tables first to control which groups exist; the others use what the fixture
 * has installed.
 */
#include "CliTestTools.h"

#include <string>

namespace {

using clitest::CliFixture;

class CliHelp : public CliFixture {};

// Short enough to sit between string literals, where the compiler joins it with its neighbours
// into one expected text.
#define D CLI_DASHES

TEST_F(CliHelp, RootListsGroupsFourToALineThenRootTools)
{
    // Group names are padded to 12 columns and a blank precedes the line end, which is why "[vqm]"
    // is followed by eight blanks.
    EXPECT_EQ(Run("?"), "[Root]:\n\r" D
                        "\n\r"
                        "[sys]       [test]      [vqm]        \n\r"
                        "env                 (built-in)\n\r"
                        "set                 (built-in)\n\r"
                        "get                 (built-in)\n\r"
                        "dump                (built-in)\n\r"
                        "splash              (built-in)\n\r"
                        "exit                (built-in)\n\r"
                        "reset               (built-in)\n\r");
}

TEST_F(CliHelp, FifthGroupStartsASecondLine)
{
    // Without the reset the fixture's groups would take up places in the first line. The built-in
    // root tools are listed even so, as the "env " in the expected text shows.
    Cli_ResetForTest();
    static const char* const kNames[] = {"a", "bb", "ccc", "dddd", "longgroupname"};
    // Five pairs and the end marker for each tool. Static storage keeps them valid after the loop
    // and the test body.
    static CliDescriptor descriptors[5][6];
    for (int i = 0; i < 5; ++i) {
        CliDescriptor* d = descriptors[i];
        d[0] = {CLI_KEY_NAME, CliText("t")};
        d[1] = {CLI_KEY_TYPE, CLI_TYPE_TOOL};
        d[2] = {CLI_KEY_FUNCTION, CliFunction(&clitest::None)};
        d[3] = {CLI_KEY_GROUP, CliText(kNames[i])};
        // The presence of the key hides the tool; its value of 0 does not switch the hiding off.
        d[4] = {CLI_KEY_HIDDEN, 0};
        d[5] = CLI_DESCRIPTOR_END;
        ASSERT_EQ(Cli_InstallDescriptor(d), NO_ERROR);
    }
    const std::string out = Run("?");
    // The fifth name is wider than its column and is printed in full, with only the closing blank
    // after it.
    EXPECT_NE(out.find("[a]         [bb]        [ccc]       [dddd]       \n\r"
                       "[longgroupname] \n\r"
                       "env "),
              std::string::npos)
        << out;
    // Hidden tools are not listed; the group itself is.
    EXPECT_EQ(Run("a"), "[a]:\n\r" D "\n\r");
}

TEST_F(CliHelp, SysGroupAndItsUsageTexts)
{
    EXPECT_EQ(Run("sys"), "[sys]:\n\r" D
                          "\n\r"
                          "setmask             (set debug trace mask)\n\r"
                          "getmask             (get debug trace mask)\n\r"
                          "ismask              (is debug trace mask enabled)\n\r"
                          "showmasks           (show available debug trace masks)\n\r");
    EXPECT_EQ(Run("sys:setmask ?"), "use: setmask <mask>\n\r" D "\n\rset debug trace mask\n\r");
    // Unlike setmask, ismask starts with a line holding its name and uses the group-qualified
    // form, so the two texts cannot be checked against one pattern.
    EXPECT_EQ(Run("sys:ismask ?"), "sys:ismask \n\ruse: sys:ismask <mask>\n\r" D "\n\ris debug trace mask enabled\n\r");
}

TEST_F(CliHelp, BuiltInUsageTexts)
{
    EXPECT_EQ(Run("env ?"), "env: (Built-In)\n\ruse: env [<variablename>]\n\r" D
                            "\n\rThis is a very simple command, which displays \n\r"
                            "all the environment variables, and their values\n\r");
    EXPECT_EQ(Run("dump ?"), "dump: (Built-In)\n\ruse: dump <address> <unitsize 1,2,4> <unitcount>\n\r" D
                             "\n\rdisplay raw memory in a formatted fashion\n\r");
    EXPECT_EQ(Run("splash ?"), "splash: (Built-In)\n\ruse: splash\n\r" D "\n\rdisplay startup screen\n\r");
    // exit is the one text here whose first line lacks "(Built-In)", although the root listing
    // marks it as built-in.
    EXPECT_EQ(Run("exit ?"), "exit: \n\ruse: exit\n\r" D "\n\rexit the application\n\r");
    EXPECT_EQ(Run("reset ?"), "reset: (Built-In)\n\ruse: reset\n\r" D "\n\rresets device if implemented\n\r");
    EXPECT_EQ(Run("get ?"),
              "get: (Built-In)\n\ruse: \n\rSimple Method:\n\r"
              "    get <variablename|address[:<sizeinbytes>]> [hex|binary|decimal|boolean]\n\r"
              " example:\n\r    get FPGARegister1 hex\n\r    get FPGARegister1 binary\n\r"
              "Direct Bit Access:\n\r    get <variablename|address[:<sizeinbytes>]> bit <integer>\n\r"
              " example:\n\r    get FPGARegister1 bit 2\n\r");
    const std::string set = Run("set ?");
    // rfind with position 0 can match only at the start, so this is a prefix test. The long text
    // is checked at its start, at two places inside and at its end.
    EXPECT_EQ(set.rfind("set: (Built-In)\n\ruse: \n\rSimple Method:\n\r", 0), 0u);
    EXPECT_NE(set.find("\n\r same as doing in C:  'var1 |= var2'\n\r"), std::string::npos);
    EXPECT_NE(set.find("\n\r    set 0xFF00FF00    0x81 (assumed as 32 bits.)\n\r"), std::string::npos);
    EXPECT_TRUE(set.ends_with("\n\r example:\n\r    set FPGARegister1 bit 2 on\n\r"));
}

}  // namespace
