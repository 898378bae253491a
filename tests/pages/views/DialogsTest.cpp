// The lock key panel's input, the EQ reset dialog's every reset path and lock test, and the copy
// and paste box: prompt texts, paste against the lock levels, the group order, and the targets
// that are no channel.
#include "ViewsFixture.h"

#include "panel/draw/Lcd.h"
#include "panel/draw/Palette.h"
#include "panel/object/UiState.h"

#include <cstring>

namespace viewstest {
namespace {

using LockKeyPanelTest = ViewsTest;
using EqResetTest = ViewsTest;
// Adds the PairLink hook to the common set-up, after the base class has done its part. The prompts
// name linked pairs, such as "channels 1 & 2", from what this hook reports, so the tests here
// steer the wording through g_linked and read the queried channels back from g_linkReads.
class CopyPasteTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        ScreenPainter_SetHooks({&PairLink});
    }
};

// ---- Lock key panel ---------------------------------------------------------------------------

LockKeyPanel* Panel() { return &LockKeyPanelObject; }
// Sends straight to the panel object, past the root and the page, so a test sees the panel's own
// return value. Pointers have to go through Ui_Word to fit the integer arguments.
intptr_t P(int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0) { return Ui_Send(&Panel()->head, msg, a, b, c); }

// The value step is relative and clamped to 0..9: 7 + 9 stops at 9, and 9 - 20 stops at 0. The
// focused column is clamped to 0..3 in the same way, without wrapping round.
TEST_F(LockKeyPanelTest, DigitsMoveWithinTheirRangeAndTheLeftmostIsTheThousands)
{
    P(UiMsg_Activate, LockKeyMode_Enter, 0, Ui_Word(Owner()));
    P(UiMsg_Adjust, UiProp_Value, 7);
    // The first digit weighs 1000, so 7 in it with three zeros behind reads as 7000.
    EXPECT_EQ(LockKeyPanel_Key(Panel()), 7000);
    P(UiMsg_Adjust, UiProp_Value, 9);
    EXPECT_EQ(Panel()->digits[0].value, 9);
    P(UiMsg_Adjust, UiProp_Value, -20);
    EXPECT_EQ(Panel()->digits[0].value, 0);
    EXPECT_EQ(P(UiMsg_Adjust, UiProp_FocusColumn, -1), 0);  // left at the first digit stays
    // Three steps reach the last digit from the first. The two extra ones show that the focus
    // stops there.
    for (int i = 0; i < 5; ++i) {
        P(UiMsg_Adjust, UiProp_FocusColumn, 1);
    }
    EXPECT_EQ(Panel()->focusedDigit, 3);  // right at the last digit stays
    P(UiMsg_Adjust, UiProp_Value, 5);
    // The last digit weighs 1, and the first was turned back to 0 above, so the key is 5 and not
    // 5005 or 5000.
    EXPECT_EQ(LockKeyPanel_Key(Panel()), 5);
    EXPECT_EQ(Panel()->fields[3].frame.focused, 1);
    EXPECT_EQ(Panel()->fields[0].frame.focused, 0);
}

// Row 0 is the digits and row 1 the buttons. OK has a meaning on the button row alone, so a user
// who is still dialling cannot send off a half-entered key by mistake.
TEST_F(LockKeyPanelTest, OkWhileTheDigitsHaveTheInputDoesNothingAndDownUpMovesTheInput)
{
    P(UiMsg_Activate, LockKeyMode_Enter, 0, Ui_Word(Owner()));
    Ui_Send(Owner(), UiMsg_Set, UiProp_Modal, 0, Ui_Word(&Panel()->head));
    EXPECT_EQ(P(UiMsg_Ok), 0);
    EXPECT_EQ(Panel()->open, 1);
    P(UiMsg_Adjust, UiProp_FocusRow, 1);
    EXPECT_EQ(Panel()->row, 1);
    // Moving down lands on the right-hand button, the one that submits the key. The tests that
    // follow press OK directly after this step and depend on it.
    EXPECT_EQ(Panel()->box.buttons[1].focused, 1);
    EXPECT_EQ(Panel()->fields[0].frame.focused, 0);
    P(UiMsg_Adjust, UiProp_Value, 3);  // the buttons have the input: the digit stays
    EXPECT_EQ(LockKeyPanel_Key(Panel()), 0);
    P(UiMsg_Adjust, UiProp_FocusRow, -1);
    EXPECT_EQ(Panel()->row, 0);
    EXPECT_EQ(Panel()->box.buttons[1].focused, 0);
    EXPECT_EQ(Panel()->fields[0].frame.focused, 1);
}

// Runs the panel twice with the correct key, first leaving by the left button and then by the
// right. The owner page learns the result from the first argument of UiMsg_Done: 0 for handed
// back, 1 for accepted.
TEST_F(LockKeyPanelTest, OkOnTheLeftButtonHandsBackWithoutAcceptingAndTheRightKeyAnswersOne)
{
    std::vector<intptr_t> results;
    // The page procedure is a plain function pointer, so its lambda cannot capture the local
    // vector. A static pointer can be used without capture, and it is set anew on each run.
    static std::vector<intptr_t>* sink;
    sink = &results;
    PageRecord page;
    PageRecord_InitStatic(
        &page,
        [](UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c) -> intptr_t {
            if (msg == UiMsg_Done) {
                sink->push_back(a);
            }
            // Messages still go on to the base procedure after being recorded, so the page behaves
            // as an ordinary owner while its results are noted.
            return PageBase_Proc(o, msg, a, b, c);
        },
        nullptr, 12);
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 1);
    P(UiMsg_Activate, LockKeyMode_Enter, 0, Ui_Word(&page.head));
    // Three steps right and one step up dial 0001, which is the stored key 1.
    P(UiMsg_Adjust, UiProp_FocusColumn, 3);
    P(UiMsg_Adjust, UiProp_Value, 1);
    P(UiMsg_Adjust, UiProp_FocusRow, 1);
    // The button row opens on the right, so one step left selects the button that gives up. The
    // key dialled is correct, which proves that the button decides and not the digits.
    P(UiMsg_Adjust, UiProp_FocusColumn, -1);
    P(UiMsg_Ok);
    P(UiMsg_Activate, LockKeyMode_Enter, 0, Ui_Word(&page.head));
    P(UiMsg_Adjust, UiProp_FocusColumn, 3);
    // The digits start from zero again at each activation. Had the 1 of the first round been kept,
    // this step would make 2 and the key would not match.
    P(UiMsg_Adjust, UiProp_Value, 1);
    P(UiMsg_Adjust, UiProp_FocusRow, 1);
    P(UiMsg_Ok);
    EXPECT_EQ(results, (std::vector<intptr_t>{0, 1}));
    EXPECT_EQ(Panel()->open, 0);
}

// The digits are left at 0000 against a stored 2468. The first OK turns the same panel into its
// outcome notice, and a second OK is needed to close it.
TEST_F(LockKeyPanelTest, AnOldKeyThatIsWrongRefusesTheChangeAndKeepsTheKey)
{
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 2468);
    P(UiMsg_Activate, LockKeyMode_Old, 0, Ui_Word(Owner()));
    EXPECT_STREQ(Panel()->lines[0], "Enter old lock key:");
    P(UiMsg_Adjust, UiProp_FocusRow, 1);
    P(UiMsg_Ok);
    EXPECT_EQ(Panel()->mode, LockKeyMode_Outcome);
    EXPECT_STREQ(Panel()->lines[0], "Key not accepted");
    EXPECT_EQ(Panel()->open, 1);  // on the screen until OK
    P(UiMsg_Ok);
    EXPECT_EQ(Panel()->open, 0);
    // The stored key is read back last, after the notice has gone, so a late write on closing
    // would be noticed too.
    EXPECT_EQ(UiSettings_LockKey(), 2468);
}

// ---- EQ reset dialog --------------------------------------------------------------------------

void OpenReset(int32_t section, int32_t channel)
{
    // The section goes in the first argument and the target in the second. A target is a
    // zero-based channel, or 0x40 for all channels and 0x41 for the group; the owner is the page
    // that gets the dialog as its modal.
    Ui_Send(&EqResetDialog.box.head, UiMsg_Activate, section, channel, Ui_Word(ViewsTest::Owner()));
}

// For each section and target, opens the dialog, confirms it and compares the complete list of
// calls, so an extra call or a changed order fails as well as a missing one.
TEST_F(EqResetTest, EveryResetPathRunsItsDeviceResetAndTellsTheEditors)
{
    for (int ch : {3, 7, 9}) {
        g_group[ch] = true;
    }
    // Channel 5 is not in the group 3, 7, 9, so a group reset that wrongly took in the current
    // channel would show in the calls.
    SetCurrentChannel(5);
    struct Case {
        int32_t section;
        int32_t channel;
        const char* opening;
        std::vector<Call> expected;
    };
    // The graphic EQ is the section with several targets. One channel gives one reset and a
    // message to its own editor; 0x40 goes to the device as a single call with 64; 0x41 is split
    // into a call for each member. The last two then tell both overview editors and the page,
    // after the device has been reset.
    const std::vector<Case> cases = {
        {0x3000, 5, "Parametric EQ flat.", {{"flat-param", 5, 0}}},
        {0x5000, 5, "3-band EQ defaults.", {{"reset-full-eq", 5, 0}}},
        {0x6003, 5, "Flexband EQ defaults.", {{"reset-dyn", 5, 0}}},
        {0x4000, 5, "Graphic EQ flat.", {{"flat-graph", 5, 0}, {"gra-editor", UiMsg_Reset, 0}}},
        {0x4000,
         0x40,
         "All Graphic EQs flat.",
         {{"flat-graph", 64, 0},
          {"all-editor", UiMsg_Action, 0},
          {"group-editor", UiMsg_Action, 0},
          {"page-update", 0x40, 0}}},
        {0x4000,
         0x41,
         "Group Graphic EQs flat.",
         {{"flat-graph", 3, 0},
          {"flat-graph", 7, 0},
          {"flat-graph", 9, 0},
          {"all-editor", UiMsg_Action, 0},
          {"group-editor", UiMsg_Action, 0},
          {"page-update", 0x41, 0}}},
    };
    for (const Case& c : cases) {
        // The log is shared, so it is emptied for each case; otherwise the calls of the case
        // before would be compared too.
        Calls().clear();
        OpenReset(c.section, c.channel);
        EXPECT_STREQ(EqResetDialog.lines[0], "Please confirm");
        EXPECT_STREQ(EqResetDialog.lines[1], c.opening);
        EXPECT_EQ(Ui_PageModal(Owner()), &EqResetDialog.box.head);
        // OK without moving the focus confirms, because the dialog opens on the right-hand button.
        Ui_Send(&EqResetDialog.box.head, UiMsg_Ok, 0, 0, 0);
        EXPECT_EQ(Calls(), c.expected) << c.opening;
        EXPECT_EQ(Ui_PageModal(Owner()), nullptr) << c.opening;
    }
}

// Two ways out of the same dialog: OK on the left button closes it without a reset, while the
// reset key confirms without the need to press OK.
TEST_F(EqResetTest, TheResetKeyAgainResetsAndOkOnTheFirstButtonOnlyCloses)
{
    SetCurrentChannel(2);
    OpenReset(0x4000, 2);
    // One step left from the button the dialog opens on.
    Ui_Send(&EqResetDialog.box.head, UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    Ui_Send(&EqResetDialog.box.head, UiMsg_Ok, 0, 0, 0);
    EXPECT_TRUE(Only("flat").empty());
    EXPECT_EQ(Ui_PageModal(Owner()), nullptr);
    OpenReset(0x4000, 2);
    Ui_Send(&EqResetDialog.box.head, UiMsg_Reset, 0, 0, 0);
    EXPECT_EQ(Only("flat"), (std::vector<Call>{{"flat-graph", 2, 0}}));
}

// With no channel in the group the loop over members makes no device call, yet both overview
// editors are still told once. The message to them does not depend on a member having been found.
TEST_F(EqResetTest, AGroupResetWithoutMembersFlattensNothingButZeroesTheEditorCurves)
{
    OpenReset(0x4000, 0x41);
    Ui_Send(&EqResetDialog.box.head, UiMsg_Ok, 0, 0, 0);
    EXPECT_TRUE(Only("flat").empty());
    EXPECT_EQ(Only("all-editor").size(), 1u);
    EXPECT_EQ(Only("group-editor").size(), 1u);
}

// The graphic EQ stays open at levels 1 and 2 and is refused from 3 on. The other sections listed
// here are refused from level 1, and level 0 permits the reset.
TEST_F(EqResetTest, ALockedSectionShowsItsNameAndResetsNothing)
{
    struct Case {
        int32_t level;
        int32_t section;
        const char* name;  // null: allowed
    };
    const Case cases[] = {
        {1, 0x3000, "Parametric EQ"}, {1, 0x4000, nullptr},  {2, 0x4000, nullptr},    {3, 0x4000, "Graphic EQ"},
        {4, 0x4000, "Graphic EQ"},    {1, 0x5000, "3-Band"}, {1, 0x6003, "Flexband"}, {0, 0x6003, nullptr},
    };
    for (const Case& c : cases) {
        Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), c.level);
        // Storing the level in the model comes first; the update then makes the panel's own copy
        // take it over. Without this message the dialog would be judged by the level of the case
        // before.
        Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
        Calls().clear();
        OpenReset(c.section, 1);
        // The first OK answers the question. On a locked section it changes the dialog into the
        // refusal instead of closing it, which is why the locked branch needs a second OK.
        Ui_Send(&EqResetDialog.box.head, UiMsg_Ok, 0, 0, 0);
        if (c.name != nullptr) {
            EXPECT_STREQ(EqResetDialog.lines[0], c.name) << c.level;
            EXPECT_STREQ(EqResetDialog.lines[1], "is locked.");
            // The refusal stays until OK, as the lock key's outcome does; OK closes it.
            EXPECT_EQ(Ui_PageModal(Owner()), &EqResetDialog.box.head);
            Ui_Send(&EqResetDialog.box.head, UiMsg_Ok, 0, 0, 0);
            EXPECT_EQ(Ui_PageModal(Owner()), nullptr);
            // Checked after the second OK, so neither the refusal nor closing it may reach the
            // device or the editors.
            EXPECT_TRUE(Calls().empty()) << c.level << " " << c.section;
        } else {
            EXPECT_EQ(Ui_PageModal(Owner()), nullptr);
            // The waiting text is still in the line buffer after the dialog has closed, so it can
            // be read here as a sign that the reset branch was taken.
            EXPECT_STREQ(EqResetDialog.lines[1], "Please wait ...");
            EXPECT_FALSE(Calls().empty()) << c.level << " " << c.section;
        }
    }
}

// ---- Copy and paste box -----------------------------------------------------------------------

UiObject* Box() { return &CopyPasteBox.box.head; }

// Composes the text from a hand-made clipboard without opening the box, so neither the lock nor
// the current channel plays a part. Channels go in zero-based and come out one-based: source 2
// reads "channel 3".
std::vector<std::string> Prompt(int32_t section, int32_t source, int32_t target, int* layout)
{
    CopyPasteClipboard clip{section, source, 0};
    char lines[kConfirmLines][kDialogLineSize];
    *layout = CopyPasteBox_ComposePrompt(clip, target, lines);
    // The fixed buffers are copied into strings here, as they end with this function.
    return {lines[0], lines[1], lines[2]};
}

TEST_F(CopyPasteTest, PromptTextsForEverySectionAndTarget)
{
    // Both channels of a pair are flagged, so either one, as source or target, has to give the
    // name of the whole pair.
    g_linked[0] = g_linked[1] = true;  // channels 1 & 2
    g_linked[6] = g_linked[7] = true;  // channels 7 & 8
    struct Case {
        int32_t section;
        int32_t source;
        int32_t target;
        std::vector<std::string> lines;
        int layout;
    };
    // The wording depends on the room in a line. "from channel 4 into" fits, but with a linked
    // source the second line is just "from channels 1 & 2" and the target moves to the third. The
    // layout value is 2 for the two-line texts and 3 for the three-line ones; the notice for an
    // empty clipboard also uses 3, with its text in the middle line.
    const Case cases[] = {
        {0x3000, 2, 4, {"Paste ParamEQ settings", "from channel 3 into 5", ""}, 2},
        {108, 1, 4, {"Paste channels 1 & 2", "settings into", "channel 5"}, 3},
        {108, 1, 7, {"Paste channels 1 & 2", "settings into", "channels 7 & 8"}, 3},
        {108, 3, 4, {"Paste channel 4 settings", "into channel 5", ""}, 2},
        {108, 3, 6, {"Paste channel 4 settings", "into channels 7 & 8", ""}, 2},
        {108, 3, 0x40, {"Paste channel 4 settings", "into all channels", ""}, 2},
        {108, 3, 0x41, {"Paste channel 4 settings", "into all group channels", ""}, 2},
        {0x4000, 0, 0x40, {"Paste GraphEQ settings", "from channels 1 & 2", "all channels"}, 3},
        {0x4000, 3, 0x40, {"Paste GraphEQ settings", "from channel 4 into", "all channels"}, 3},
        {0x4000, 3, 0x41, {"Paste GraphEQ settings", "from channel 4 into", "all group channels"}, 3},
        {0x4000, 1, 7, {"Paste GraphEQ settings", "from channels 1 & 2", "into 7 & 8"}, 3},
        {0x4000, 1, 9, {"Paste GraphEQ settings", "from channels 1 & 2", "into 10"}, 3},
        {0x4000, 3, 6, {"Paste GraphEQ settings", "from channel 4", "into 7 & 8"}, 3},
        {0x5000, 0, 9, {"Paste DynEQ settings", "from channel 1 & 2", "into 10"}, 3},
        {0x6003, 3, 9, {"Paste DynEQ settings", "from channel 4 into 10", ""}, 2},
        {0, 0, 9, {"", "No settings copied", ""}, 3},
    };
    for (const Case& c : cases) {
        int layout = 0;
        EXPECT_EQ(Prompt(c.section, c.source, c.target, &layout), c.lines) << c.section << " " << c.target;
        EXPECT_EQ(layout, c.layout) << c.section << " " << c.target;
    }
}

// Three lines lie where every box's lines lie, clear of the title bar's line above them.
TEST_F(CopyPasteTest, APromptOfThreeLinesKeepsClearOfTheTitleBar)
{
    // The graphic EQ pasted to all channels is used because its prompt fills three lines. Copying
    // comes first, as the prompt is built from the clipboard.
    Ui_Send(Box(), UiMsg_Copy, 0x4000, 3, Ui_Word(Owner()));
    Ui_Send(Box(), UiMsg_Activate, 0x4000, 0x40, Ui_Word(Owner()));
    Ui_Send(Box(), UiMsg_Paint, 0, 0, 0);
    // Stops the test if the prompt is not a three-line one, since the pixels below would then
    // prove nothing.
    ASSERT_STREQ(CopyPasteBox.lines[2], "all channels");
    const int32_t top = kConfirmLineRects[0].y;
    // The five pixel rows directly above the first line must be free of the notice colour, over
    // the full width of that line.
    for (int y = top - 5; y < top; ++y) {
        for (int x = kConfirmLineRects[0].x; x < kConfirmLineRects[0].x + kConfirmLineRects[0].w; ++x) {
            ASSERT_NE(Lcd_GetPixel(x, y), kColourNotice) << x << "," << y;
        }
    }
    // The counterpart of the scan above: the colour does begin exactly at the top of the first
    // line and reaches the last pixel row of the third. An unpainted screen would pass the scan
    // but fail here.
    EXPECT_EQ(Lcd_GetPixel(kConfirmLineRects[0].x, top), kColourNotice);
    EXPECT_EQ(Lcd_GetPixel(kConfirmLineRects[2].x, kConfirmLineRects[2].y + kConfirmLineRects[2].h - 1), kColourNotice);
    Ui_Send(Box(), UiMsg_Cancel, 0, 0, Ui_Word(Owner()));
}

// 0x40 and 0x41 are 64 and 65, one and two past the last channel index 63. Used as an index for a
// link query they would read beyond the channels, so the queries made while composing are checked
// and the texts are ignored.
TEST_F(CopyPasteTest, TheAllAndGroupTargetsNeverReadAPairLink)
{
    int layout = 0;
    Prompt(0x4000, 5, 0x40, &layout);
    Prompt(0x4000, 5, 0x41, &layout);
    Prompt(108, 5, 0x41, &layout);
    for (int ch : g_linkReads) {
        EXPECT_LT(ch, 64);
    }
}

// Copies `section` from `source`, opens the prompt for `target` on the owner page with the
// current channel `current`, and confirms with the paste key.
void CopyAndPaste(int32_t section, int32_t source, int32_t target, int32_t current, int confirm = UiMsg_Paste)
{
    // The source is made current for the copy and the target page's channel for the paste, as when
    // a user copies on one channel and then moves to another.
    ViewsTest::SetCurrentChannel(source);
    Ui_Send(Box(), UiMsg_Copy, section, source, Ui_Word(ViewsTest::Owner()));
    ViewsTest::SetCurrentChannel(current);
    Ui_Send(Box(), UiMsg_Activate, section, target, Ui_Word(ViewsTest::Owner()));
    Ui_Send(Box(), confirm, section, target, Ui_Word(ViewsTest::Owner()));
}

// Pastes from channel index 2 to 4 at each level from 0 to 4. The class in the copy call is not
// always the section code: 108 is sent as 0 and 0x6003 as 0x6000.
TEST_F(CopyPasteTest, PasteAgainstEveryLockLevel)
{
    struct Section {
        int32_t code;
        uint32_t cls;
        const char* lockName;
        uint32_t lockClass;
    };
    const Section sections[] = {{108, 0, nullptr, 1},
                                {0x3000, 0x3000, "Parametric EQ", 1},
                                {0x4000, 0x4000, "Graphic EQ", 2},
                                {0x5000, 0x5000, "3-Band", 1},
                                {0x6003, 0x6000, "Flexband", 1}};
    for (int32_t level = 0; level < 5; ++level) {
        Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), level);
        Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
        for (const Section& s : sections) {
            Calls().clear();
            CopyAndPaste(s.code, 2, 4, 4);
            // The graphic EQ may be pasted up to level 2, the other sections at level 0 alone.
            const bool allowed = s.code == 0x4000 ? level <= 2 : level == 0;
            if (allowed) {
                // The call packs the source above the class: 2 * 0x10000 + 0x4000 is 0x24000 for
                // the graphic EQ.
                EXPECT_EQ(Only("copy"), (std::vector<Call>{{"copy", 4, 2 * 0x10000 + int64_t{s.cls}}}))
                    << level << " " << s.code;
            } else {
                EXPECT_TRUE(Only("copy").empty()) << level << " " << s.code;
                EXPECT_STREQ(CopyPasteBox.lines[1], "is locked.");
                // Section 108 has no name in the table, so for it the first line of the notice is
                // left unchecked.
                if (s.lockName != nullptr) {
                    EXPECT_STREQ(CopyPasteBox.lines[0], s.lockName);
                }
                // The notice stays until OK, as the EQ reset's does; OK closes it.
                EXPECT_EQ(Ui_PageModal(Owner()), Box()) << level << " " << s.code;
                // This OK closes the notice. It must not be taken as a late confirmation of the
                // paste, hence the second look at the copy calls.
                Ui_Send(Box(), UiMsg_Ok, s.code, 4, Ui_Word(Owner()));
                EXPECT_TRUE(Only("copy").empty()) << level << " " << s.code;
            }
            EXPECT_EQ(Ui_PageModal(Owner()), nullptr);
        }
    }
}

// The order comes from the channel numbers and not from the order in which members were added: 30,
// 2, 17, 5 gives 2, 17, 30, with the source 5 left out.
TEST_F(CopyPasteTest, GroupPasteGoesInAscendingOrderAndSkipsTheSource)
{
    for (int ch : {30, 2, 17, 5}) {
        g_group[ch] = true;
    }
    CopyAndPaste(0x4000, 5, 0x41, 0);
    EXPECT_EQ(Only("copy"), (std::vector<Call>{{"copy", 2, 5 * 0x10000 + 0x4000},
                                               {"copy", 17, 5 * 0x10000 + 0x4000},
                                               {"copy", 30, 5 * 0x10000 + 0x4000}}));
    EXPECT_EQ(Only("all-editor").size(), 1u);
    EXPECT_EQ(Only("group-editor").size(), 1u);
    Calls().clear();
    CopyAndPaste(0x4000, 5, 0x40, 0);
    // For all channels the target 0x40 is passed on in a single call, unlike the group, which is
    // split into its members.
    EXPECT_EQ(Only("copy"), (std::vector<Call>{{"copy", 0x40, 5 * 0x10000 + 0x4000}}));
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 3);
    Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
    Calls().clear();
    CopyAndPaste(0x4000, 5, 0x41, 0);
    EXPECT_TRUE(Only("copy").empty());
    EXPECT_STREQ(CopyPasteBox.lines[0], "Graphic EQ");
}

// Three pastes in a row must leave the log without a copy, so one check after the third covers
// them together.
TEST_F(CopyPasteTest, PastesThatDoNothing)
{
    // Another section copied than the page's.
    SetCurrentChannel(2);
    Ui_Send(Box(), UiMsg_Copy, 0x3000, 2, Ui_Word(Owner()));
    SetCurrentChannel(4);
    Ui_Send(Box(), UiMsg_Activate, 0x4000, 4, Ui_Word(Owner()));
    // The prompt names the section that was copied, not the one of the page, so the user can see
    // the mismatch before confirming.
    EXPECT_STREQ(CopyPasteBox.lines[0], "Paste ParamEQ settings");
    Ui_Send(Box(), UiMsg_Paste, 0x4000, 4, Ui_Word(Owner()));
    // Onto the source itself.
    CopyAndPaste(0x4000, 6, 6, 6);
    // OK with the left button focused.
    SetCurrentChannel(2);
    Ui_Send(Box(), UiMsg_Copy, 0x4000, 2, Ui_Word(Owner()));
    SetCurrentChannel(4);
    Ui_Send(Box(), UiMsg_Activate, 0x4000, 4, Ui_Word(Owner()));
    Ui_Send(Box(), UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    Ui_Send(Box(), UiMsg_Ok, 0x4000, 4, Ui_Word(Owner()));
    EXPECT_TRUE(Only("copy").empty());
    EXPECT_EQ(Ui_PageModal(Owner()), nullptr);
    // The paste key confirms whichever button has the focus.
    Ui_Send(Box(), UiMsg_Activate, 0x4000, 4, Ui_Word(Owner()));
    Ui_Send(Box(), UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    // No new copy was made since the refused OK, so this also shows that closing the prompt keeps
    // the clipboard. The log was not cleared either: the one call counted is this one.
    Ui_Send(Box(), UiMsg_Paste, 0x4000, 4, Ui_Word(Owner()));
    EXPECT_EQ(Only("copy").size(), 1u);
}

// A copy answers with a notice that does not become the page's modal, so input is not held up by
// it.
TEST_F(CopyPasteTest, CopyNoticesAndAnUnknownSectionLeaveTheClipboard)
{
    SetCurrentChannel(8);
    Ui_Send(Box(), UiMsg_Copy, 108, 8, Ui_Word(Owner()));
    EXPECT_STREQ(CopyPasteBox.lines[0], "Copied channel 9");
    EXPECT_STREQ(CopyPasteBox.lines[1], "settings");
    EXPECT_EQ(Ui_PageModal(Owner()), nullptr);
    Ui_Send(Box(), UiMsg_Copy, 0x4000, 8, Ui_Word(Owner()));
    EXPECT_STREQ(CopyPasteBox.lines[0], "Copied Graphic EQ settings");
    EXPECT_STREQ(CopyPasteBox.lines[2], "channel 9");
    Ui_Send(Box(), UiMsg_Copy, 0x1234, 3, Ui_Word(Owner()));
    // The unknown section was sent with source 3. Both fields still hold the copy before it, so
    // the clipboard is not half overwritten.
    EXPECT_EQ(CopyPasteBox_Clipboard().section, 0x4000);
    EXPECT_EQ(CopyPasteBox_Clipboard().source, 8);
}

}  // namespace
}  // namespace viewstest
