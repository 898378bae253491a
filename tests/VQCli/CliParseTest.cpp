/*
 * Checks the command line's text helpers by calling them directly, with no fixture and no tool
 * installed. Number and name rows go straight to the helpers, while tokenizer rows pass through
 * Tokens, which hands over a writable copy and returns the words as strings. Table rows stream
 * their input into the failure message, so a broken row names itself. The overflow test also
 * captures trace output, because the error must appear both as a return code and as text.
 */
#include "VQCli/cli.h"
#include "VQKernel/VQDebug.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(CliNumbers, NumberKindTable)
{
    // Kind 0 is no number, 1 is decimal and 2 is hexadecimal. Empty text counts as decimal, a bare
    // 0x lacks digits and gives 0, and only a lowercase x forms the prefix, though the digits may
    // be of either case.
    struct Case {
        const char* text;
        int kind;
    } cases[] = {
        {"0x", 0},  {"-12", 1},  {"12a", 0}, {"", 1},    {"0x1F", 2}, {"0xfF", 2},
        {"0xg", 0}, {"0X1F", 0}, {"12", 1},  {"--1", 0}, {"1-2", 0},  {"0x1 ", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Cli_NumberKind(c.text, std::strlen(c.text)), c.kind) << c.text;
    }
}

TEST(CliNumbers, ParseHexAndDecimal)
{
    EXPECT_EQ(Cli_ParseHex("0x1F", 4), 0x1Fu);
    EXPECT_EQ(Cli_ParseHex("ff", 2), 0xFFu);
    EXPECT_EQ(Cli_ParseHex("0x7ffd12345678", 14), uintptr_t{0x7ffd12345678});  // 64-bit addresses
    // One bad digit voids the whole number: the result is 0, not the 1 read before the g.
    EXPECT_EQ(Cli_ParseHex("0x1g", 4), 0u);
    EXPECT_EQ(Cli_ParseDec("-12", 3), -12);
    EXPECT_EQ(Cli_ParseDec("4096", 4), 4096);
    EXPECT_EQ(Cli_ParseDec("12a", 3), 0);
    EXPECT_EQ(Cli_ParseDec("", 0), 0);
}

TEST(CliNumbers, RemoveCharShortensTheText)
{
    char text[] = "\"a b\"\"c\"";
    size_t length = std::strlen(text);
    Cli_RemoveChar(text, '"', &length);
    // Four of the 8 characters are quotes, the inner pair included, so 4 remain and length is
    // updated in place.
    EXPECT_STREQ(text, "a bc");
    EXPECT_EQ(length, 4u);
}

TEST(CliWords, SplitNameAtColonThenDot)
{
    struct Case {
        const char* word;
        const char* group;
        const char* name;
    } cases[] = {
        {"vqm:ep", "vqm", "ep"}, {"vqm.ep", "vqm", "ep"}, {"ep", "", "ep"},
        {"a.b:c", "a.b", "c"},   {"a:b.c", "a", "b.c"},   {":ep", "", "ep"},
    };
    // A colon wins over a dot wherever it stands: a.b:c splits into a.b and c. The dot counts only
    // when there is no colon.
    for (const auto& c : cases) {
        std::string_view group;
        std::string_view name;
        Cli_SplitName(c.word, &group, &name);
        EXPECT_EQ(group, c.group) << c.word;
        EXPECT_EQ(name, c.name) << c.word;
    }
    EXPECT_EQ(Cli_IndexOf("abc", 'c'), 2);
    EXPECT_EQ(Cli_IndexOf("abc", 'x'), -1);
}

std::vector<std::string> Tokens(const char* line, uint32_t* code = nullptr, int capacity = CLI_MAX_ARGS)
{
    // The copy includes the final zero and must live until the return below has turned the argv
    // pointers into strings.
    std::vector<char> buffer(line, line + std::strlen(line) + 1);
    std::vector<char*> argv(static_cast<size_t>(capacity));
    int count = -1;
    const uint32_t result = Cli_Tokenize(buffer.data(), argv.data(), capacity, &count);
    if (code != nullptr) {
        *code = result;
    }
    return {argv.begin(), argv.begin() + count};
}

TEST(CliWords, TokenizeTable)
{
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"vqm:ep", {"vqm:ep"}},
        {"set  x\t\t1", {"set", "x", "1"}},
        {" ep", {"", "ep"}},                                               // a leading blank gives an empty first word
        {"msg ack \"hello  world\"", {"msg", "ack", "\"hello  world\""}},  // quotes keep blanks and runs
        {"a \"b c\" d", {"a", "\"b c\"", "d"}},
        {"ep ", {"ep"}},  // a final blank starts no word
        {"", {""}},
        {"a\tb", {"a", "b"}},
    };
    for (const auto& c : cases) {
        uint32_t code = 1;
        EXPECT_EQ(Tokens(c.line, &code), c.words) << c.line;
        EXPECT_EQ(code, NO_ERROR);
    }
}

TEST(CliWords, TooManyWordsFailInsteadOfOverflowing)
{
    TraceCapture capture;
    std::string line;
    // The last blank starts no word, so this line holds exactly CLI_MAX_ARGS words and still fits;
    // the x added later is one too many.
    for (int i = 0; i < CLI_MAX_ARGS; ++i) {
        line += "w ";
    }
    uint32_t code = 0;
    EXPECT_EQ(Tokens(line.c_str(), &code).size(), static_cast<size_t>(CLI_MAX_ARGS));
    EXPECT_EQ(code, NO_ERROR);
    line += "x";
    EXPECT_EQ(Tokens(line.c_str(), &code).size(), static_cast<size_t>(CLI_MAX_ARGS));
    EXPECT_EQ(code, E_CLI_TOOMANYARGUMENTS);
    EXPECT_NE(capture.Take().find("E_CLI_TOOMANYARGUMENTS"), std::string::npos);
}

TEST(CliWords, NormalizeBlanksKeepsQuotedRuns)
{
    // Outside quotes a run of blanks and tabs shrinks to one blank. Inside, the tab becomes a
    // blank but the run keeps its length of three.
    char line[] = "a  \t b \"x  \ty\"  c";
    Cli_NormalizeBlanks(line);
    EXPECT_STREQ(line, "a b \"x   y\" c");
}

}  // namespace
