#include "VQKernel/VQDebug.h"
#include "support/TraceCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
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
    static std::vector<std::string> order;
    order.clear();
    Trace_SetDebuggerHook([](const char* text, size_t n) { order.push_back("dbg:" + std::string(text, n)); });
    Trace_SetConsoleWriter([](const char* text, size_t n) { order.push_back("con:" + std::string(text, n)); });
    Trace_SetOutputFlags(TRACE_OUT_CONSOLE | TRACE_OUT_DEBUGGER);
    Trace_Printf("x%s", "y");
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order[0], "dbg:xy");
    EXPECT_EQ(order[1], "con:xy");
    Trace_SetDebuggerHook(nullptr);
    Trace_SetConsoleWriter(nullptr);
}

TEST(Trace, OverlongOutputIsCutToTheBuffer)
{
    TraceCapture capture;
    const std::string big(20000, 'a');
    Trace_Printf("%s", big.c_str());
    EXPECT_EQ(capture.Take().size(), TRACE_BUFFER_SIZE - 1);
}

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
        ASSERT_NE(end, std::string::npos);
        const std::string line = out.substr(start, end - start);
        ASSERT_EQ(line.size(), 200u);
        EXPECT_EQ(line.find_first_not_of(line[0]), std::string::npos);
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 400);
}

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

TEST(Debug, BaseNameSplitsAtEitherSeparator)
{
    EXPECT_STREQ(Debug_BaseName("a\\b\\c.cpp"), "c.cpp");
    EXPECT_STREQ(Debug_BaseName("a/b/c.cpp"), "c.cpp");
    EXPECT_STREQ(Debug_BaseName("a/b\\c.cpp"), "c.cpp");
    EXPECT_STREQ(Debug_BaseName("plain"), "plain");
    EXPECT_STREQ(Debug_BaseName("dir/"), "");
}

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
