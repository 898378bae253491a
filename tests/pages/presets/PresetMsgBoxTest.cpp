// The preset message box: how its text splits into three lines, which answer OK gives the page,
// and how busy texts end in "Done" (closed after the wait) or "FAILED!" (open until OK).
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"
#include "panel/PanelTestSupport.h"
#include "panel/draw/Lcd.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

// Runs the preset message box against a bare page record instead of a built panel. Input is sent
// to that host page, which has the open box as its modal, and the box's answer comes back to the
// host as a Done or Cancel message. HostProc and RecordSleep are plain functions with no fixture
// at hand, so they log to these file-level vectors, which SetUp empties before each test. Answers
// then add up within one test, in the order given.
std::vector<int> g_answers;
std::vector<uint32_t> g_sleeps;
PageRecord g_host;

// Only the two answers stop here. The rest goes on to PageBase_Proc, so OK and sideways steps sent
// to the host still get the page's normal handling.
intptr_t HostProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Done || msg == UiMsg_Cancel) {
        g_answers.push_back(msg);
        return 1;
    }
    return PageBase_Proc(o, msg, a, b, c);
}

void RecordSleep(uint32_t ms) { g_sleeps.push_back(ms); }

// The buffer starts uninitialised, so the empty strings expected for short or null text hold only
// because PresetMsgBox_Split terminates all three lines. Copying into strings lets the result
// outlive the buffer.
std::array<std::string, 3> Split(const char* text)
{
    char lines[kConfirmLines][kPresetMsgLineSize];
    PresetMsgBox_Split(text, lines);
    return {lines[0], lines[1], lines[2]};
}

TEST(PresetMsgSplitTest, LinesEndAtNewlinesOrReturnsAndKeep29Characters)
{
    using Lines = std::array<std::string, 3>;
    const std::string forty(40, 'x');
    EXPECT_EQ(Split("\nFAILED!"), (Lines{"", "FAILED!", ""}));
    EXPECT_EQ(Split(forty.c_str()), (Lines{std::string(29, 'x'), "", ""}));
    // The 11 characters past the 29th are dropped, not wrapped: the second line begins after the
    // newline.
    EXPECT_EQ(Split((forty + "\nnext").c_str()), (Lines{std::string(29, 'x'), "next", ""}));
    // The run "\r\n\r\n" counts as one break, while a single leading newline, as in "\nFAILED!",
    // leaves the first line empty. "d" would be a fourth line and is dropped.
    EXPECT_EQ(Split("a\r\n\r\nb\rc\nd"), (Lines{"a", "b", "c"}));
    EXPECT_EQ(Split("Storing channel preset...\nDone"), (Lines{"Storing channel preset...", "Done", ""}));
    EXPECT_EQ(Split(""), (Lines{"", "", ""}));
    EXPECT_EQ(Split(nullptr), (Lines{"", "", ""}));
}

class PresetMsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        PresetLib_ResetForTest();
        PresetMsgBox_ResetForTest();
        // The wait is recorded in place of being slept, so its length can be checked without
        // delaying the test.
        PresetMsgBox_SetSleepForTest(&RecordSleep);
        g_answers.clear();
        g_sleeps.clear();
        PageRecord_InitStatic(&g_host, &HostProc, nullptr, 9);
        PresetMsgBox_Create();
        PresetMsgBox_SetHost(&g_host.head);
    }
    void TearDown() override
    {
        // Comes before the resets, while the state that failed is still there.
        paneltest::SnapIfFailed();
        PresetMsgBox_ResetForTest();
        PresetLib_ResetForTest();
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
    static bool Open() { return g_host.modal == &PresetMsgBox.box.head; }
    static std::string Line(int i) { return PresetMsgBox.lines[i]; }
    static void Ok() { Ui_Send(&g_host.head, UiMsg_Ok, 0, 0, 0); }
    // Negative b moves the focus left, positive moves it right.
    static void Sideways(int b) { Ui_Send(&g_host.head, UiMsg_Adjust, UiProp_FocusColumn, b, 0); }
};

TEST_F(PresetMsgBoxTest, OkOnAQuestionAnswersDoneOnlyWithTheRightButtonFocused)
{
    ASSERT_EQ(PresetMsgBox_Ask("Scene recall.\nDo you want to continue?"), 1);
    EXPECT_TRUE(Open());
    EXPECT_EQ(Line(0), "Scene recall.");
    EXPECT_EQ(Line(1), "Do you want to continue?");
    Ok();
    EXPECT_EQ(g_answers, std::vector<int>{UiMsg_Done});
    EXPECT_FALSE(Open());
    EXPECT_EQ(PresetMsgBox.type, PresetMsg_Closed);

    PresetMsgBox_Ask("Again?");
    Sideways(-1);
    Ok();
    EXPECT_EQ(g_answers, (std::vector<int>{UiMsg_Done, UiMsg_Cancel}));
    EXPECT_FALSE(Open());
    // The focus stays where it was left: the next question opens on the left button.
    PresetMsgBox_Ask("Once more?");
    Ok();
    EXPECT_EQ(g_answers.back(), UiMsg_Cancel);
}

TEST_F(PresetMsgBoxTest, ABusyTextEndsInDoneForHalfASecondOrInFailedUntilOk)
{
    PresetMsgBox_Busy("Storing channel preset...");
    EXPECT_TRUE(Open());
    EXPECT_EQ(PresetMsgBox.type, PresetMsg_Busy);
    EXPECT_EQ(PresetMsgBox_Finish(0), 0);
    EXPECT_EQ(g_sleeps, std::vector<uint32_t>{kPresetMsgInfoMs});
    // The last shown text can still be read after the box has closed.
    EXPECT_EQ(PresetMsgBox_LastShown().text, "Storing channel preset...\nDone");
    EXPECT_FALSE(Open());

    PresetMsgBox_Busy("Recalling channel preset...");
    EXPECT_EQ(PresetMsgBox_Finish(-1), -1);
    EXPECT_TRUE(Open());
    EXPECT_EQ(PresetMsgBox.type, PresetMsg_Error);
    EXPECT_EQ(Line(0), "Recalling channel preset...");
    EXPECT_EQ(Line(1), "FAILED!");
    // Finish has used up the busy text, though the box's lines still show it.
    EXPECT_STREQ(PresetMsgBox_Message(), "");
    Sideways(1);  // an error has no buttons to move between
    Ok();
    // The single entry also proves that the successful Finish above sent the host no answer.
    EXPECT_EQ(g_answers, std::vector<int>{UiMsg_Cancel});
    EXPECT_FALSE(Open());
}

TEST_F(PresetMsgBoxTest, AnErrorWithoutTextSaysOperationFailedAndNoHostShowsNothing)
{
    PresetMsgBox_Error(nullptr);
    EXPECT_EQ(Line(0), "OPERATION FAILED!");
    // Sent to the box itself, not through the host.
    Ui_Send(&PresetMsgBox.box.head, UiMsg_Cancel, 0, 0, 0);
    EXPECT_FALSE(Open());

    PresetMsgBox_SetHost(nullptr);
    EXPECT_EQ(PresetMsgBox_Info("Preset handling\nis locked"), 0);
    EXPECT_FALSE(Open());
    // Covers the error too: neither it nor the hostless info waited.
    EXPECT_TRUE(g_sleeps.empty());
    // Success without a busy text shows nothing at all.
    PresetMsgBox_SetHost(&g_host.head);
    EXPECT_EQ(PresetMsgBox_Finish(0), 0);
    EXPECT_FALSE(Open());
}

}  // namespace
