/*
 * Checks how console input is cut into pieces, using a pipe in place of the terminal. Pieces
 * writes all input, closes the write end and reads until the end is reported, so a test simply
 * compares the list of pieces with the expected one.
 */
#include "platform/ConsoleInput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// Feeds the whole input through a pipe, closes it and collects every piece until the end.
std::vector<std::string> Pieces(const std::string& input, size_t maxChars = 80)
{
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    // Nothing reads yet, so the input must fit into the pipe's buffer or this write would block;
    // the largest test sends under 9 KB.
    EXPECT_EQ(::write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(fds[1]);
    plat::ConsoleInput_SetFdForTest(fds[0]);
    std::vector<std::string> pieces;
    // One place more than maxChars, for the final zero.
    std::vector<char> out(maxChars + 1);
    for (;;) {
        size_t length = 0;
        const auto result = plat::ConsoleInput_ReadPiece(out.data(), maxChars, &length);
        if (result != plat::ConsoleReadResult::Piece) {
            EXPECT_EQ(result, plat::ConsoleReadResult::EndOfInput);
            break;
        }
        // The left side stops at the first zero, so this checks both the terminator and the
        // reported length.
        EXPECT_EQ(std::string(out.data()).size(), length);
        pieces.emplace_back(out.data(), length);
    }
    ::close(fds[0]);
    plat::ConsoleInput_SetFdForTest(-1);
    return pieces;
}

TEST(ConsoleInput, PiecesTable)
{
    // Exactly 80 characters swallow their line end, CR included, and leave no empty piece behind;
    // 200 characters come as 80, 80 and 40.
    const std::string a80(80, 'a');
    const std::string b200(200, 'b');
    struct Case {
        std::string input;
        std::vector<std::string> pieces;
    } cases[] = {
        {"one\ntwo\n", {"one", "two"}},
        {"one\r\n\r\n", {"one\r", "\r"}},  // CR stays for the console to turn into an end
        {"\n", {""}},
        {"last without end", {"last without end"}},
        {a80 + "\n" + "x\n", {a80, "x"}},  // 80 characters are one line with their end
        {a80 + "\r\n" + "x\n", {a80, "x"}},
        {a80 + "y\n", {a80, "y"}},
        {b200 + "\n", {b200.substr(0, 80), b200.substr(0, 80), b200.substr(0, 40)}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Pieces(c.input), c.pieces) << c.input;
    }
}

TEST(ConsoleInput, ManyLinesInOneBufferAreAllHandedOut)
{
    std::string input;
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) {
        expected.push_back("line " + std::to_string(i));
        input += expected.back() + "\n";
    }
    EXPECT_EQ(Pieces(input), expected);
}

}  // namespace
