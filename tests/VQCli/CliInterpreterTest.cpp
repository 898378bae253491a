/*
 * Follows a command line through the interpreter: splitting into words, finding the tool by group
 * and name, converting the words by the tool's pattern, and the call. The fixture's tools record
 * what they receive in Calls(), which the tests compare with the expected values, text and result
 * code. The later tests turn to installation: clashes, malformed descriptors, full tables, lookups
 * from a second thread, and descriptors built from parts. Tests that install tools do so on top of
 * the fixture's own, unless they reset the CLI first.
 */
#include "CliTestTools.h"

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <vector>

namespace {

using clitest::Calls;
using clitest::CliFixture;

// Gives a negative number the form in which a tool receives it: -3 becomes the uintptr_t value
// with the same two's complement bits, 0xFFFFFFFFFFFFFFFD on a 64-bit machine.
constexpr uintptr_t Signed(intptr_t v) { return static_cast<uintptr_t>(v); }

// One line with everything it should cause. The values include those of omitted optional
// arguments, which arrive as 0: "test:opt 5" gives {5, 0, 0, 0}, so the tool cannot tell a missing
// argument from a typed 0.
struct LineCase {
    const char* line;
    uint32_t code;
    const char* output;             // exact text printed
    const char* tool;               // the tool called, or null for none
    std::vector<uintptr_t> values;  // its values
};

class CliInterpreter : public CliFixture {};

TEST_F(CliInterpreter, LinesCallToolsWithConvertedArguments)
{
    // Some rows mark limits that are easy to miss. An address needs at least eight digits after
    // 0x, and a binary value uses only its first eight digits, so 1010010111 still gives 0xA5. For
    // test:key the "bad" warning comes with every line, but the "odd" one only when that constant
    // is chosen, and its value 5 is used all the same.
    const LineCase cases[] = {
        // names and groups
        {"test:num 12", 0, "", "num", {12}},
        {"test.num 12", 0, "", "num", {12}},
        {"num 12", E_CLI_UNKNOWNCOMMAND, "CLI ERROR: Command/Variable not found.  Try ? for help.\n\r", nullptr, {}},
        {"nosuch", E_CLI_UNKNOWNCOMMAND, "CLI ERROR: Command/Variable not found.  Try ? for help.\n\r", nullptr, {}},
        {"", 0, "", nullptr, {}},
        // i: decimal, hexadecimal, default constants, failure
        {"test:num 0x1F", 0, "", "num", {31}},
        {"test:num -3", 0, "", "num", {Signed(-3)}},
        {"test:num on", 0, "", "num", {1}},
        {"test:num FALSE", 0, "", "num", {0}},
        {"test:num xyz", E_BAD_INPUT_PARAMETERS, "argument #1 needs to be a number or a constant.\n\r", nullptr, {}},
        // optional arguments
        {"test:opt 5", 0, "", "opt", {5, 0, 0, 0}},
        {"test:opt   1\t\t2", 0, "", "opt", {1, 2, 0, 0}},
        {"test:opt 1 2 3 4", 0, "", "opt", {1, 2, 3, 4}},
        {"test:opt 1 2 3 4 5", E_BAD_INPUT_PARAMETERS, "CLI ERROR: Too many arguments passed.\n\r", nullptr, {}},
        {"test:opt", E_BAD_INPUT_PARAMETERS, "CLI ERROR: Too few arguments passed.\n\r", nullptr, {}},
        {"test:opt 1 x", E_BAD_INPUT_PARAMETERS, "argument #2 needs to be a number or a constant.\n\r", nullptr, {}},
        // k: the tool's constants first, then the default list; bad entries warn
        {"test:key 0x10",
         E_BAD_INPUT_PARAMETERS,
         "CLI Warning: The CONST \"bad\" in the tool \"key\" requires a value.\n\r"
         "argument #1 needs to be a constant.\n\r",
         nullptr,
         {}},
        {"test:key fast", 0, "CLI Warning: The CONST \"bad\" in the tool \"key\" requires a value.\n\r", "key", {0x20}},
        {"test:key odd",
         0,
         "CLI Warning: The CONST \"bad\" in the tool \"key\" requires a value.\n\r"
         "CLI Warning: The CONST \"odd\" in the tool \"key\" is not a number.\n\r",
         "key",
         {5}},
        // a: a full hexadecimal address
        {"test:addr 0x12345678", 0, "", "addr", {0x12345678}},
        {"test:addr 0x00007ffd12345678", 0, "", "addr", {uintptr_t{0x7ffd12345678}}},
        {"test:addr 0x1234",
         E_BAD_INPUT_PARAMETERS,
         "argument #1 needs to be a full 32bit hexadecimal address.\n\r",
         nullptr,
         {}},
        {"test:addr 1234567890",
         E_BAD_INPUT_PARAMETERS,
         "argument #1 needs to be a full 32bit hexadecimal address.\n\r",
         nullptr,
         {}},
        // b: eight binary digits, most significant first
        {"test:bin 10100101", 0, "", "bin", {0xA5}},
        {"test:bin 1010010111", 0, "", "bin", {0xA5}},
        {"test:bin 1010", E_BAD_INPUT_PARAMETERS, "argument #1 needs to be a 8 bit binary value.\n\r", nullptr, {}},
        {"test:bin 1010010x", E_BAD_INPUT_PARAMETERS, "argument #1 needs to be a 8 bit binary value.\n\r", nullptr, {}},
        // c, d, h
        {"test:chr A", 0, "", "chr", {65}},
        {"test:chr AB", E_BAD_INPUT_PARAMETERS, "argument #1 needs to be a char\n\r", nullptr, {}},
        {"test:dec -12", 0, "", "dec", {Signed(-12)}},
        {"test:dec 0x10", E_BAD_INPUT_PARAMETERS, "argument #1 needs to be a decimal value.\n\r", nullptr, {}},
        {"test:hex 0xff", 0, "", "hex", {255}},
        {"test:hex 12", E_BAD_INPUT_PARAMETERS, "argument #1 needs to be a hexadecimal value.\n\r", nullptr, {}},
        // six values, and patterns that cannot be called
        {"test:six 1 2 3 4 5 6", 0, "", "six", {1, 2, 3, 4, 5, 6}},
        {"test:none", 0, "", "none", {}},
        {"test:none 1", E_BAD_INPUT_PARAMETERS, "CLI ERROR: Too many arguments passed.\n\r", nullptr, {}},
        {"test:badletter 1",
         E_BAD_INPUT_PARAMETERS,
         "CLI ERROR: ArgumentPatternString, may only contain 's','i','c','k','h' 'd' or 'b' characters.\n\r",
         nullptr,
         {}},
        // tool errors
        {"test:fail", E_FAIL, "CLI ERROR: The tool \"fail\" returned the error 0xb0000007 - E_FAIL\n\r", nullptr, {}},
        // usage
        {"vqm:ep ?", 0, "use: ep \n\r" CLI_DASHES "\n\rDisplay status for all endpoints on this node\n\r", nullptr, {}},
        {"vqm:bare ?", E_KEY_NOT_FOUND, "CLI ERROR: Command/Variable does not have a usage string.\n\r", nullptr, {}},
    };
    for (const auto& c : cases) {
        // The record is shared by all rows, so without this a call from an earlier row would be
        // counted again.
        Calls().clear();
        // A value other than 0, so that a row expecting 0 fails if Run does not write the code.
        uint32_t code = 1;
        EXPECT_EQ(Run(c.line, &code), c.output) << c.line;
        EXPECT_EQ(code, c.code) << c.line;
        // A null tool means that nothing was recorded. That covers lines refused before the call,
        // and also test:fail, which runs and returns its error without making a record.
        if (c.tool == nullptr) {
            EXPECT_TRUE(Calls().empty()) << c.line;
        } else {
            // Has to stop the test on failure, because the next lines index the first record.
            ASSERT_EQ(Calls().size(), 1u) << c.line;
            EXPECT_EQ(Calls()[0].tool, c.tool) << c.line;
            EXPECT_EQ(Calls()[0].values, c.values) << c.line;
        }
    }
}

// Only a blank at the very start produces an empty word; runs of blanks and tabs between words
// count as one separator, as "test:opt   1\t\t2" shows in the table above.
TEST_F(CliInterpreter, LeadingBlankMakesAnEmptyFirstWord)
{
    // One empty word does nothing; an empty name with words after it finds no tool and
    // lists the root, as the help of the empty group.
    uint32_t code = 1;
    EXPECT_EQ(Run(" ", &code), "");
    EXPECT_EQ(code, NO_ERROR);
    const std::string out = Run(" test:num 1", &code);
    // Nine characters cover the "[Root]:" heading with its line end; the listing itself is checked
    // in the help tests.
    EXPECT_EQ(out.substr(0, 9), "[Root]:\n\r");
    EXPECT_EQ(code, NO_ERROR);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CliInterpreter, ToolWithoutPatternGetsTheWords)
{
    EXPECT_EQ(Run("vqm.ep a \"b c\""), "");
    ASSERT_EQ(Calls().size(), 1u);
    // Without a pattern nothing is converted: the tool gets the command word exactly as typed, dot
    // included, and the quoted word with its quotes.
    EXPECT_EQ(Calls()[0].words, (std::vector<std::string>{"vqm.ep", "a", "\"b c\""}));
}

TEST_F(CliInterpreter, TextArgumentLosesItsQuotes)
{
    EXPECT_EQ(Run("test:str \"hello  world\""), "");
    ASSERT_EQ(Calls().size(), 1u);
    // The quotes keep the text together as one argument and are then removed; both blanks inside
    // must survive.
    EXPECT_EQ(Calls()[0].text, "hello  world");
}

TEST_F(CliInterpreter, PatternLongerThanSixFailsInsteadOfCallingNothing)
{
    // Six values are the most that can be passed on. Seven words that match a pattern of seven
    // must therefore end in an error, and the empty record confirms that the tool was not reached
    // with some of them.
    uint32_t code = 0;
    const std::string out = Run("test:seven 1 2 3 4 5 6 7", &code);
    EXPECT_EQ(code, E_CLI_BADARGUMENTS);
    EXPECT_NE(out.find("ERROR 0xa8000003 E_CLI_BADARGUMENTS"), std::string::npos) << out;
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CliInterpreter, TooManyWordsOnALineAreRefused)
{
    std::string line = "test:none";
    // Together with the tool name this makes CLI_MAX_ARGS + 1 words.
    for (int i = 0; i < CLI_MAX_ARGS; ++i) {
        line += " 1";
    }
    uint32_t code = 0;
    const std::string out = Run(line, &code);
    // A single surplus argument to test:none gives E_BAD_INPUT_PARAMETERS. The different code here
    // shows that the line is refused for its word count, before the pattern is looked at.
    EXPECT_EQ(code, E_CLI_TOOMANYARGUMENTS);
    EXPECT_NE(out.find("E_CLI_TOOMANYARGUMENTS"), std::string::npos);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CliInterpreter, AGroupNameAloneListsTheGroup)
{
    // "(unknown)" stands in for a missing help text.
    EXPECT_EQ(Run("vqm"), "[vqm]:\n\r" CLI_DASHES
                          "\n\r"
                          "ep                  (Display status for all endpoints)\n\r"
                          "bare                (unknown)\n\r");
    // "ep" alone is no tool, unless a group of that name exists.
    static const CliDescriptor kGroupEp[] = {
        {CLI_KEY_NAME, CliText("x")},   {CLI_KEY_TYPE, CLI_TYPE_TOOL},  {CLI_KEY_FUNCTION, CliFunction(&clitest::None)},
        {CLI_KEY_PATTERN, CliText("")}, {CLI_KEY_GROUP, CliText("ep")}, CLI_DESCRIPTOR_END,
    };
    // The same word "ep" now names a tool in vqm and a group; typed alone it has to find the
    // group.
    ASSERT_EQ(Cli_InstallDescriptor(kGroupEp), NO_ERROR);
    uint32_t code = 1;
    EXPECT_EQ(Run("ep", &code), "[ep]:\n\r" CLI_DASHES "\n\rx                   (unknown)\n\r");
    EXPECT_EQ(code, NO_ERROR);
}

// ---- Installation ----

uint32_t Dummy() { return NO_ERROR; }

// A tool descriptor together with the strings it points to. The pairs refer to the text of name
// and group in this very object, so a copy would hold pairs that point into the source. The
// deleted copy constructor rules out moves as well, which is why the tests keep these objects
// behind unique_ptr when a vector holds them.
struct Tool {
    std::string name;
    std::string group;
    std::vector<CliDescriptor> pairs;
    // name and group are set up before the body runs, so the pointers stored in pairs are already
    // final. They must not be changed afterwards.
    explicit Tool(std::string n, std::string g = "") : name(std::move(n)), group(std::move(g))
    {
        pairs = {{CLI_KEY_NAME, CliText(name.c_str())},
                 {CLI_KEY_TYPE, CLI_TYPE_TOOL},
                 {CLI_KEY_FUNCTION, CliFunction(&Dummy)},
                 {CLI_KEY_PATTERN, CliText("")}};
        // A root tool has no group key at all, rather than one with an empty text.
        if (!group.empty()) {
            pairs.push_back({CLI_KEY_GROUP, CliText(group.c_str())});
        }
        // The list carries no length, so this end marker has to come last, after the optional
        // group.
        pairs.push_back(CLI_DESCRIPTOR_END);
    }
    Tool(const Tool&) = delete;
};

// A clash needs the same name in the same group. Variables share the names of the root tools, and
// the test tries both orders: a tool after a variable, and a variable after a built-in tool.
TEST_F(CliInterpreter, DuplicatesClashIncludingVariableAndRootTool)
{
    // The fixture has already installed kEp, so this is the second attempt with the same
    // descriptor.
    EXPECT_EQ(Cli_InstallDescriptor(clitest::kEp), E_CLI_DUPLICATECOMMAND);
    // The refusal is also reported on the console, not just returned.
    EXPECT_NE(capture.Take().find("E_CLI_DUPLICATECOMMAND"), std::string::npos);

    Tool sameNameOtherGroup("ep", "other");
    EXPECT_EQ(Cli_InstallDescriptor(sameNameOtherGroup.pairs.data()), NO_ERROR);

    static uint32_t storage = 0;
    static const CliDescriptor kVar[] = {
        {CLI_KEY_NAME, CliText("level")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_ADDRESS, CliAddress(&storage)},
        CLI_DESCRIPTOR_END,
    };
    ASSERT_EQ(Cli_InstallDescriptor(kVar), NO_ERROR);
    Tool rootLevel("level");
    EXPECT_EQ(Cli_InstallDescriptor(rootLevel.pairs.data()), E_CLI_DUPLICATECOMMAND);
    static const CliDescriptor kVarDump[] = {
        {CLI_KEY_NAME, CliText("dump")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_ADDRESS, CliAddress(&storage)},
        CLI_DESCRIPTOR_END,
    };
    EXPECT_EQ(Cli_InstallDescriptor(kVarDump), E_CLI_DUPLICATECOMMAND);  // the built-in root tool
}

TEST_F(CliInterpreter, MalformedDescriptorsAreRefused)
{
    const CliDescriptor noType[] = {{CLI_KEY_NAME, CliText("a")}, CLI_DESCRIPTOR_END};
    const CliDescriptor noFunction[] = {
        {CLI_KEY_NAME, CliText("a")}, {CLI_KEY_TYPE, CLI_TYPE_TOOL}, CLI_DESCRIPTOR_END};
    // An unknown type is refused with the same code as a missing one.
    const CliDescriptor badType[] = {{CLI_KEY_NAME, CliText("a")}, {CLI_KEY_TYPE, 0x1234}, CLI_DESCRIPTOR_END};
    const CliDescriptor noName[] = {
        {CLI_KEY_TYPE, CLI_TYPE_TOOL}, {CLI_KEY_FUNCTION, CliFunction(&Dummy)}, CLI_DESCRIPTOR_END};
    EXPECT_EQ(Cli_InstallDescriptor(noType), E_CLI_BADDESCRIPTORTYPE);
    EXPECT_EQ(Cli_InstallDescriptor(noFunction), E_CLI_BADDESCRIPTORFUNCTION);
    EXPECT_EQ(Cli_InstallDescriptor(badType), E_CLI_BADDESCRIPTORTYPE);
    EXPECT_EQ(Cli_InstallDescriptor(noName), E_CLI_BADDESCRIPTORNAME);
    // A null pointer has a code of its own, apart from the descriptor errors.
    EXPECT_EQ(Cli_InstallDescriptor(nullptr), E_NULL_PTR);
}

TEST_F(CliInterpreter, TheHundredFirstToolDoesNotFit)
{
    // The fixture and the CLI already hold some tools, so the free places are found by counting.
    int installed = 0;
    Cli_ForEachDescriptor(
        CliList::Tools, [](const CliDescriptor*, void* n) { return ++*static_cast<int*>(n), true; }, &installed);
    std::vector<std::unique_ptr<Tool>> tools;
    // Fills the table to exactly its capacity. The names carry the table index, so the last one is
    // t99 when 100 tools fit.
    for (int i = installed; i < static_cast<int>(CLI_TOOL_CAPACITY); ++i) {
        tools.push_back(std::make_unique<Tool>("t" + std::to_string(i), "fill"));
        ASSERT_EQ(Cli_InstallDescriptor(tools.back()->pairs.data()), NO_ERROR) << i;
    }
    Tool extra("t100", "fill");
    EXPECT_EQ(Cli_InstallDescriptor(extra.pairs.data()), E_LIST_END);
    // The refused tool must leave no trace, and the last one that did fit must still be found.
    EXPECT_EQ(Cli_FindDescriptor("fill", "t100"), nullptr);
    EXPECT_NE(Cli_FindDescriptor("fill", "t99"), nullptr);
}

TEST_F(CliInterpreter, AFullGroupTableRefusesNewGroups)
{
    std::vector<std::unique_ptr<Tool>> tools;
    // Every tool may be called "t", since each one brings a new group and names clash only within
    // a group.
    for (int i = Cli_GroupCount(); i < CLI_GROUP_CAPACITY; ++i) {
        tools.push_back(std::make_unique<Tool>("t", "g" + std::to_string(i)));
        ASSERT_EQ(Cli_InstallDescriptor(tools.back()->pairs.data()), NO_ERROR) << i;
    }
    EXPECT_EQ(Cli_GroupCount(), CLI_GROUP_CAPACITY);
    Tool extra("t", "onemore");
    EXPECT_EQ(Cli_InstallDescriptor(extra.pairs.data()), E_CLI_OUTOFSPACE);
    // A tool whose group could not be entered must not stay behind in the tool table.
    EXPECT_EQ(Cli_FindDescriptor("onemore", "t"), nullptr);
    // A known group still takes tools.
    Tool inKnown("u", "vqm");
    // Needs no new group entry, so the full group table does not matter.
    EXPECT_EQ(Cli_InstallDescriptor(inKnown.pairs.data()), NO_ERROR);
    // A group name that would not fit the table is refused too.
    Cli_ResetForTest();
    // The reset has made room again, so this refusal comes from the 20 letters of the name and not
    // from a full table.
    Tool longName("t", "abcdefghijklmnopqrst");
    EXPECT_EQ(Cli_InstallDescriptor(longName.pairs.data()), E_CLI_OUTOFSPACE);
}

TEST_F(CliInterpreter, AVariableIsNotCalledAsATool)
{
    // The descriptor has a function, just as a tool has, and only the type tells them apart.
    // Calling it with the two words would run an accessor with arguments it does not expect.
    static const CliDescriptor kVar[] = {
        {CLI_KEY_NAME, CliText("volume")},
        {CLI_KEY_TYPE, CLI_TYPE_VARIABLE},
        {CLI_KEY_FUNCTION, CliFunction(&clitest::Accessor)},
        CLI_DESCRIPTOR_END,
    };
    ASSERT_EQ(Cli_InstallDescriptor(kVar), NO_ERROR);
    uint32_t code = 0;
    Run("volume 1 2", &code);
    EXPECT_EQ(code, E_CLI_BADDESCRIPTORTYPE);
}

}  // namespace

namespace {

// Tools are installed at start-up while the console may already look names up: every walk
// locks entries one at a time, so neither side may lose an entry or stall.
TEST_F(CliInterpreter, LookupsWhileInstallingSeeEveryToolOnce)
{
    // All tools are built before the thread starts, so that only the installation runs alongside
    // the lookups.
    std::vector<std::unique_ptr<Tool>> tools;
    for (int i = 0; i < 60; ++i) {
        tools.push_back(std::make_unique<Tool>("c" + std::to_string(i), "conc"));
    }
    std::atomic<bool> done{false};
    std::atomic<int> lookups{0};
    std::thread reader([&] {
        while (!done.load()) {
            // c59 is installed last, so until then the search finds no match and has to go through
            // the entries present. The result is ignored because it depends on timing; the check
            // for lost entries comes after the join.
            Cli_FindDescriptor("conc", "c59");
            Cli_FindDescriptor("vqm", "ep");
            ++lookups;
        }
    });
    // Waits for the first completed lookup. Otherwise all 60 installs could be over before the
    // reader has started, and nothing would overlap.
    while (lookups.load() == 0) {
        std::this_thread::yield();
    }
    for (auto& tool : tools) {
        // EXPECT and not ASSERT: leaving the test here would destroy a thread that is still
        // joinable, which ends the program.
        EXPECT_EQ(Cli_InstallDescriptor(tool->pairs.data()), NO_ERROR);
    }
    // Has to come before the join, since the reader loops until it sees the flag.
    done = true;
    reader.join();
    for (int i = 0; i < 60; ++i) {
        EXPECT_NE(Cli_FindDescriptor("conc", "c" + std::to_string(i)), nullptr) << i;
    }
}

}  // namespace

namespace {

// Both tools add to this one counter, each in its own way, so the total shows which of them ran
// and with how many words.
uint32_t g_partsCalls = 0;
uint32_t PartsTool0()
{
    ++g_partsCalls;
    return NO_ERROR;
}
uint32_t PartsArgv(int argc, char**)
{
    // argc includes the command word, so "parts:words a b" adds 3.
    g_partsCalls += static_cast<uint32_t>(argc);
    return NO_ERROR;
}

// Builds one descriptor with an empty pattern and one with none, looks at their keys directly,
// then installs and calls both to show that the difference has an effect: the first takes no
// arguments, the second gets the raw words.
TEST_F(CliInterpreter, ToolDescriptorsFromPartsHoldOnlyTheGivenKeysAndInstall)
{
    const CliToolDescriptor none = Cli_ToolDescriptor(
        {.name = "none", .group = "parts", .function = CliFunction(&PartsTool0), .pattern = "", .help = "h"});
    const CliToolDescriptor words =
        Cli_ToolDescriptor({.name = "words", .group = "parts", .function = CliFunction(&PartsArgv), .usage = "u"});
    // The empty pattern is a key of its own (a tool of no arguments); a null part is no key.
    EXPECT_EQ(KeyValue_Has(none.data(), CLI_KEY_PATTERN), NO_ERROR);
    EXPECT_STREQ(Cli_DescriptorText(none.data(), CLI_KEY_PATTERN), "");
    EXPECT_NE(KeyValue_Has(none.data(), CLI_KEY_USAGE), NO_ERROR);
    EXPECT_NE(KeyValue_Has(words.data(), CLI_KEY_PATTERN), NO_ERROR);
    EXPECT_NE(KeyValue_Has(words.data(), CLI_KEY_CONSTANTS), NO_ERROR);
    uintptr_t type = 0;
    ASSERT_EQ(KeyValue_Get(words.data(), CLI_KEY_TYPE, &type), NO_ERROR);
    EXPECT_EQ(type, CLI_TYPE_TOOL);
    EXPECT_STREQ(Cli_DescriptorText(words.data(), CLI_KEY_GROUP), "parts");
    // However many parts are left out, the last element has to be the end marker that stops a walk
    // over the keys.
    EXPECT_EQ(words.back().key, KEYVALUE_END);

    const CliDescriptor* const tools[] = {none.data(), words.data()};
    ASSERT_EQ(Cli_InstallDescriptors(tools), NO_ERROR);
    // Starts the count afresh, so that 1 after the first call and 1 + 3 = 4 after the second are
    // exact.
    g_partsCalls = 0;
    uint32_t code = 1;
    Run("parts:none", &code);
    EXPECT_EQ(code, NO_ERROR);
    EXPECT_EQ(g_partsCalls, 1u);
    Run("parts:words a b", &code);
    EXPECT_EQ(code, NO_ERROR);
    EXPECT_EQ(g_partsCalls, 4u);
    // A tool of no arguments refuses one.
    Run("parts:none x", &code);
    // code still holds NO_ERROR from the line before, so this passes only if the refusal writes a
    // new value.
    EXPECT_NE(code, NO_ERROR);
}

}  // namespace
