/*
 * Checks the trace sinks, the limit on repeated trace lines, the error and mask names and the
 * escaping of text. Most trace cases collect output in a TraceCapture, whose Take hands over the
 * text gathered since the last Take, so each expectation covers just the calls before it. Hooks,
 * writers and the time source outlive a case, so a case that installs one takes it out again at
 * its end.
 */
#include "VQKernel/VQDebug.h"
#include "VQKernel/VQTime.h"
#include "platform/Output.h"
#include "support/Eventually.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <poll.h>
#include <unistd.h>
#include <vector>

TEST(Trace, NothingIsWrittenWhenNoSinkIsSelected)
{
    TraceCapture capture;
    Trace_SetOutputFlags(0);
    Trace_Printf("hidden %d", 1);
    EXPECT_EQ(capture.Take(), "");
}

TEST(Trace, SinksAreWrittenInBitOrderAndTheFlagsStartAtConsole)
{
    EXPECT_EQ(Trace_GetOutputFlags(), TRACE_OUT_CONSOLE);
    // Static, so the lambdas can use it without a capture and still convert to plain function
    // pointers. It keeps its contents if the case is repeated in one process, hence the clear.
    static std::vector<std::string> order;
    order.clear();
    Trace_SetDebuggerHook([](const char* text, size_t n) { order.push_back("dbg:" + std::string(text, n)); });
    Trace_SetConsoleWriter([](const char* text, size_t n) { order.push_back("con:" + std::string(text, n)); });
    Trace_SetOutputFlags(TRACE_OUT_CONSOLE | TRACE_OUT_DEBUGGER);
    Trace_Printf("x%s", "y");
    ASSERT_EQ(order.size(), 2u);
    // The flags above name the console first, yet the debugger is written first: the order comes
    // from the bits, not from the expression.
    EXPECT_EQ(order[0], "dbg:xy");
    EXPECT_EQ(order[1], "con:xy");
    Trace_SetDebuggerHook(nullptr);
    Trace_SetConsoleWriter(nullptr);
    Trace_SetOutputFlags(TRACE_OUT_CONSOLE);
}

TEST(Trace, OverlongOutputIsCutToTheBuffer)
{
    TraceCapture capture;
    const std::string big(20000, 'a');
    Trace_Printf("%s", big.c_str());
    // One byte of the buffer goes to the terminating zero.
    EXPECT_EQ(capture.Take().size(), TRACE_BUFFER_SIZE - 1);
}

// Each thread writes lines of one repeated letter, so a mixed write shows up as a wrong length or
// a second letter. The order of whole lines between the threads is left open.
TEST(Trace, LinesOfTwoThreadsNeverMix)
{
    TraceCapture capture;
    auto writer = [](char c) {
        const std::string line(200, c);
        for (int i = 0; i < 200; ++i) {
            Trace_Printf("%s\n", line.c_str());
        }
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const std::string out = capture.Take();
    size_t start = 0;
    int lines = 0;
    while (start < out.size()) {
        const size_t end = out.find('\n', start);
        // Must end the case here: with npos, end + 1 wraps to 0 and the loop would start over for
        // ever.
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 200u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 400);
}

// The rows with "" demand a real empty string, since EXPECT_STREQ tells it from a null pointer.
// Having a constant is not enough for a name: E_LIST_END comes back empty.
TEST(Debug, ErrorNames)
{
    struct Row {
        uint32_t code;
        const char* name;
    };
    const Row rows[] = {
        {0x00000000, "NO_ERROR"},
        {0xA8000003, "E_CLI_BADARGUMENTS"},
        {0xA800000F, "E_CLI_UNKNOWNCOMMAND"},
        {0xB0000007, "E_FAIL"},
        {0xB000000E, "E_SIZE_TOO_BIG"},
        {0xB1100004, "E_SEMAPHORE_TIMEOUT"},
        {0xB1200006, "E_MSGQUEUE_EMPTY"},
        {0xB0000006, ""},
        {E_TASK_RESUME_ERROR, ""},
        {E_LIST_END, ""},
        {0x12345678, ""},
    };
    for (const auto& row : rows) {
        EXPECT_STREQ(Debug_ErrorName(row.code), row.name) << std::hex << row.code;
    }
}

// A code without a name leaves its place empty, so two spaces stand before the L. A zero code is
// printed as eight digits without the 0x, the way printf's # flag treats zero.
TEST(Debug, ReportLineNamesCodeLineAndBaseName)
{
    TraceCapture capture;
    Debug_ReportError(E_FAIL, 42, "src\\VQKernel\\VQTasking.c");
    EXPECT_EQ(capture.Take(), "ERROR 0xb0000007 E_FAIL L42 VQTasking.c\n\r");
    Debug_ReportError(0xB0000006, 7, "src/VQKernel/VQTasking.cpp");
    EXPECT_EQ(capture.Take(), "ERROR 0xb0000006  L7 VQTasking.cpp\n\r");
    Debug_ReportError(0, 1, "x");
    EXPECT_EQ(capture.Take(), "ERROR 00000000 NO_ERROR L1 x\n\r");
}

// The last separator of either kind decides, so a path that ends in one has an empty base name.
TEST(Debug, BaseNameSplitsAtEitherSeparator)
{
    EXPECT_STREQ(Debug_BaseName("a\\b\\c.cpp"), "c.cpp");
    EXPECT_STREQ(Debug_BaseName("a/b/c.cpp"), "c.cpp");
    EXPECT_STREQ(Debug_BaseName("a/b\\c.cpp"), "c.cpp");
    EXPECT_STREQ(Debug_BaseName("plain"), "plain");
    EXPECT_STREQ(Debug_BaseName("dir/"), "");
}

// A row number outside the table, here 18 or -1, gives row 0 instead of failing. Debug_IsMaskSet
// wants all the asked bits: with 0x88 set, 0x0C fails because 0x04 is missing, while 0 passes
// because no bit is missing.
TEST(Debug, MaskRowsAndBits)
{
    EXPECT_STREQ(Debug_MaskName(0), "SYSDEBUG_TRACE_NONE         = 0x00000000");
    EXPECT_STREQ(Debug_MaskName(10), "SYSDEBUG_TRACE_CMP          = 0x00000200");
    EXPECT_STREQ(Debug_MaskName(17), "SYSDEBUG_TRACE_ALL          = 0xFFFFFFFF");
    EXPECT_STREQ(Debug_MaskName(18), Debug_MaskName(0));
    EXPECT_STREQ(Debug_MaskName(-1), Debug_MaskName(0));
    for (int row = 0; row < DEBUG_MASK_ROWS; ++row) {
        EXPECT_EQ(std::string(Debug_MaskName(row)).size(), 40u) << row;
    }
    EXPECT_EQ(Debug_GetMask(), 0u);
    Debug_SetMask(0x88);
    EXPECT_EQ(Debug_GetMask(), 0x88u);
    EXPECT_EQ(Debug_IsMaskSet(0x08), 1);
    EXPECT_EQ(Debug_IsMaskSet(0x88), 1);
    EXPECT_EQ(Debug_IsMaskSet(0x0C), 0);
    EXPECT_EQ(Debug_IsMaskSet(0), 1);
}

TEST(TraceLimit, OneLineASecondAndTheRestCountedInASummary)
{
    TraceCapture capture;
    static uint32_t now = 5000;
    Time_SetSourceForTest([] { return now; });
    // Trace_FlushLimits takes no argument and still finds this limit, so the object has to outlive
    // the case.
    static TraceLimit limit;
    for (int i = 0; i < 5; ++i) {
        Trace_Limited(&limit, "Bad datagram from %d\r\n", i);
    }
    EXPECT_EQ(capture.Take(), "Bad datagram from 0\r\n");
    now += TRACE_LIMIT_WINDOW_MS - 1;
    Trace_Limited(&limit, "Bad datagram from %d\r\n", 5);
    // The window has one millisecond left, so this flush must write nothing and keep the count.
    Trace_FlushLimits();
    EXPECT_EQ(capture.Take(), "");
    // The next second starts with the count of the last, then its own first line.
    now += 1;
    Trace_Limited(&limit, "Bad datagram from %d\r\n", 6);
    EXPECT_EQ(capture.Take(), "Bad datagram from 0 ... (5 more like this)\r\nBad datagram from 6\r\n");
    // A second that ends quietly is summarised by the flush, once.
    Trace_Limited(&limit, "Bad datagram from %d\r\n", 7);
    now += TRACE_LIMIT_WINDOW_MS;
    Trace_FlushLimits();
    Trace_FlushLimits();
    EXPECT_EQ(capture.Take(), "Bad datagram from 6 ... (1 more like this)\r\n");
    // After a quiet second the next line comes at once, with no summary.
    Trace_Limited(&limit, "Bad datagram from %d\r\n", 8);
    EXPECT_EQ(capture.Take(), "Bad datagram from 8\r\n");
    Time_SetSourceForTest(nullptr);
}

TEST(TraceLimit, EachPlaceHasItsOwnLimitAndTheTickerSummarisesWithoutFurtherLines)
{
    TraceCapture capture;
    static TraceLimit first;
    static TraceLimit second;
    Trace_Limited(&first, "first\r\n");
    Trace_Limited(&second, "second\r\n");
    Trace_Limited(&first, "first\r\n");
    Trace_Limited(&first, "first\r\n");
    std::string out = capture.Take();
    EXPECT_EQ(out, "first\r\nsecond\r\n");
    // Nobody calls the flush here: the summary comes by itself once the second is over.
    ASSERT_TRUE(Eventually([&] {
        // Take removes what it returns, so the pieces are joined in case the summary arrives over
        // several tries.
        out += capture.Take();
        return out.find("first ... (2 more like this)\r\n") != std::string::npos;
    }));
    // The second place held no line back, so its window ends without a summary.
    EXPECT_EQ(out.find("second ..."), std::string::npos) << out;
}

// The capacity includes the terminating zero, and the result is the length without it. "ab" and
// one four-character escape need 7 bytes: with 6 the escape is dropped, and with 1 there is room
// for the zero alone.
TEST(TextEscape, ControlAndHighBytesBecomeHexAndTheOutputIsBounded)
{
    struct Row {
        // A std::string, so that a row can hold a zero byte in the middle of its text.
        std::string in;
        size_t capacity;
        const char* out;
    };
    const Row rows[] = {
        {"plain name 42", 64, "plain name 42"},
        {"\x1b[2J\x1b]0;owned\x07", 64, "\\x1b[2J\\x1b]0;owned\\x07"},
        {std::string("a\0b", 3), 64, "a\\x00b"},
        {"tab\there\r\n", 64, "tab\\x09here\\x0d\\x0a"},
        {"\x7f\x9b\xff", 64, "\\x7f\\x9b\\xff"},
        {"back\\slash", 64, "back\\slash"},
        // An escape that does not fit whole is left out, never cut in half.
        {"ab\x1b", 6, "ab"},
        {"ab\x1b", 7, "ab\\x1b"},
        {"abc", 1, ""},
    };
    for (const Row& row : rows) {
        // Must be at least as large as the largest capacity in the rows, as Text_Escape is told
        // the row's capacity and not this size.
        char out[64];
        const size_t n = Text_Escape(row.in.data(), row.in.size(), out, row.capacity);
        EXPECT_STREQ(out, row.out) << row.in;
        EXPECT_EQ(n, std::strlen(row.out)) << row.in;
    }
    // Long texts are escaped whole.
    EXPECT_EQ(Text_Escaped(std::string(3000, '\x1b')).size(), 12000u);
    // The length 10 takes in the zero byte and what follows it; without it the string would end at
    // "node".
    EXPECT_EQ(Text_Escaped(std::string("node\0\x1b[31m", 10)), "node\\x00\\x1b[31m");
    // A field without its terminator is read no further than its capacity.
    const char unterminated[4] = {'a', '\n', 'c', 'd'};
    EXPECT_EQ(Text_EscapedField(unterminated, 3), "a\\x0ac");
    // A terminator inside the capacity ends the field early, unlike in Text_Escaped, where a zero
    // byte is escaped and the text goes on.
    EXPECT_EQ(Text_EscapedField("x\0y", 3), "x");
    EXPECT_EQ(Text_EscapedField(nullptr, 3), "");
}

TEST(Trace, StandardOutputAndErrorSinksWriteWholeLinesThroughTheirWriters)
{
    // The writers open standard output and error on first use: point both at pipes first.
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    // Duplicates of the real descriptors, needed to put 1 and 2 back once the pipes have taken
    // their place.
    const int savedOut = ::dup(1);
    const int savedErr = ::dup(2);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    Trace_SetConsoleWriter(nullptr);
    Trace_SetOutputFlags(TRACE_OUT_STDERR | TRACE_OUT_STDOUT_LINE | TRACE_OUT_CONSOLE);
    Trace_Printf("line %d", 1);
    // The text has to be in the pipes before they are read, because readAll gives up after 200 ms
    // of silence.
    plat::Output_DrainAll(5000);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(out[1]);
    ::close(err[1]);
    Trace_SetOutputFlags(TRACE_OUT_CONSOLE);
    // The writers keep descriptors of their own on the pipes: read what came, never to the end.
    const auto readAll = [](int fd) {
        std::string text;
        char chunk[256];
        pollfd p{fd, POLLIN, 0};
        // With a write end still open, a read on an empty pipe would block instead of reporting
        // the end, so each read waits for poll to see data.
        while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN) != 0) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0) {
                break;
            }
            text.append(chunk, static_cast<size_t>(n));
        }
        ::close(fd);
        return text;
    };
    // The line sink ends its line; the console sink writes the text as it is.
    EXPECT_EQ(readAll(out[0]), "line 1\nline 1");
    // The error sink adds no newline either.
    EXPECT_EQ(readAll(err[0]), "line 1");
}
