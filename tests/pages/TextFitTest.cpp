// The text-fit check that every golden comparison of this suite runs (support/TextFit.h), and
// the check itself: a text too wide or too tall for its field is found, one that fits is not.
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "support/ScratchFolder.h"
#include "support/TextFit.h"
#include "PageSheet.h"
#include "panel/PanelTestSupport.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/views/LockKeyPanel.h"
#include "panel/object/ParamModel.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/TextWidgets.h"
#include "panel/widgets/WidgetSupport.h"

#include <array>

#include <gtest/gtest.h>

namespace {

struct TextFitEnvironment : ::testing::Environment {
    void SetUp() override { TextFit_Install(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TextFitEnvironment);

TEST(TextFit, FindsTextsTooWideOrTooTallForTheirField)
{
    TextFit_Check("before");
    const char* font = Font_Path(0);
    Font_DrawText(font, "Threshold", 10, 10, 200, 24, 0, 0);
    Font_DrawText(font, "-30.0dB", 10, 30, 200, 44, 0, 1);
    EXPECT_TRUE(TextFit_Check("fits"));
    Font_DrawText(font, "Threshold", 10, 10, 40, 24, 0, 0);
    EXPECT_FALSE(TextFit_Check("too wide"));
    Font_DrawText(font, "-30.0dB", 180, 30, 200, 44, 0, 1);
    EXPECT_FALSE(TextFit_Check("too wide on the right"));
    Font_DrawText(font, "High", 10, 10, 200, 18, 0, 0);
    EXPECT_FALSE(TextFit_Check("too low"));
    EXPECT_TRUE(TextFit_Check("nothing new"));
}

// A field drawn once with a value whose text fits is still found when another value of its range
// would be cut: every value of the range is measured, in the face the painter would use.
TEST(TextFit, FindsAValueOfTheRangeThatTheScreenDoesNotShow)
{
    paneltest::UseEmbedded();
    static const char* const kTexts[] = {"Short", "Mid", "A text that no face of the panel holds", nullptr};
    static const ParamDescriptor kDescriptors[] = {{0x7F00, 0, 0, 2, 0, {}}, {-1, 0, 0, 0, 0, {}}};
    static const LayoutRow kRows[] = {{0x7F00, 20, 20, 60, 14, kTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
                                      {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr}};
    static FrameStyle style{0, 3, 0, 0xFFFE, 0, 0, 0, 0, 0};
    ParamModel model;
    ParamModel_Create(&model, nullptr, nullptr, nullptr);
    Ui_SetDescriptors(&model.head, 0x7F00, kDescriptors);
    ValueField field;
    ValueField_Create(&field, nullptr, nullptr, nullptr);
    Ui_SetPointer(&field.head, UiProp_Binding, &model.head);
    Ui_SetLayout(&field.head, 0x7F00, kRows);
    Ui_SetPointer(&field.head, UiProp_Style, &style);
    TextFit_Check("before");
    Ui_Send(&field.head, UiMsg_Paint, 0, 0, 0);  // shows "Short"
    const ::testing::AssertionResult found = TextFit_Check("a field at its first value");
    EXPECT_FALSE(found);
    EXPECT_NE(std::string(found.message()).find("no face of the panel holds"), std::string::npos) << found.message();
    EXPECT_EQ(std::string(found.message()).find("\"Short\""), std::string::npos);
    Ui_Send(&field.head, UiMsg_Paint, 0, 0, 0);  // the same field again: measured once
    EXPECT_TRUE(TextFit_Check("the same field again"));
}

// Every top-level page of the real build drawn once: every value of every field it shows, all
// values of the field's range and not only the one on the screen, fits the field.
TEST(TextFit, EveryValueOfEveryFieldOnEveryPageFitsItsField)
{
    paneltest::UseEmbedded();
    ScratchFolder root;
    PageSheet sheet;
    std::string error;
    ASSERT_TRUE(PageSheet_Draw(root.Path(), &sheet, &error)) << error;
    EXPECT_TRUE(TextFit_Check("every page"));
}

void Key(int code) { Ui_Send(UiRoot_Object(), UiMsg_Key, code, 0, 0); }
void Turn(intptr_t steps) { Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_Value, steps, 0); }
void Page(int page)
{
    Key(page < 6 ? PanelKey_Page0 + page : (page < 10 ? PanelKey_Page6 + page - 6 : PanelKey_Page10 + page - 10));
}
void UtilityRow(int row)
{
    Page(UiPage_Utility);
    for (int i = 0; i < 12; ++i) {
        Key(PanelKey_Up);
    }
    for (int i = 0; i < row; ++i) {
        Key(PanelKey_Down);
    }
}
void EnterKey(const std::array<int, 4>& digits)
{
    for (int d : digits) {
        Turn(d);
        Key(PanelKey_Right);
    }
    Key(PanelKey_Down);
    Key(PanelKey_Ok);
}
int32_t NoReset(int32_t) { return 0; }
UiObject* Shown()
{
    UiObject* page = nullptr;
    Ui_ShownPage(UiRoot_Object(), &page);
    return page;
}

// Every box in each of its states and every menu, played with the keys on the real build: their
// lines and items fit. The resets themselves are left out (their texts are what is measured).
TEST(TextFit, EveryBoxAndEveryMenuFits)
{
    paneltest::UseEmbedded();
    ScratchFolder root;
    PageSheet sheet;
    std::string error;
    ASSERT_TRUE(PageSheet_Draw(root.Path(), &sheet, &error)) << error;
    TextFit_Check("the pages");
    EqResetDialogHooks resets;
    resets.flatParam = resets.resetFullEq = resets.resetDyn = resets.flatGraph = &NoReset;
    EqResetDialog_SetHooks(resets);
    const int resetPages[] = {UiPage_ParEq, UiPage_GraEq, UiPage_DynEq, UiPage_AllChannels, UiPage_Group};
    auto everyReset = [&](bool locked) {
        for (int page : resetPages) {
            Page(page);
            Key(PanelKey_Reset);  // "Please confirm" and the section's words
            EXPECT_EQ(Ui_PageModal(Shown()), &EqResetDialog.box.head) << page;
            Key(PanelKey_Reset);  // the progress text, or the refusal
            if (locked) {
                EXPECT_EQ(Ui_PageModal(Shown()), &EqResetDialog.box.head) << page;  // the refusal waits
                Key(PanelKey_Ok);
            }
            EXPECT_EQ(Ui_PageModal(Shown()), nullptr) << page;
        }
        // The 2-band dynamic page shows after the 3-band one's group key.
        Page(UiPage_DynEq);
        Page(UiPage_DynEq);
        Key(PanelKey_Reset);
        Key(PanelKey_Reset);
        if (locked) {
            Key(PanelKey_Ok);
        }
    };
    everyReset(false);
    UtilityRow(5);
    Turn(4);  // "Lock unit"
    everyReset(true);
    UtilityRow(5);
    Turn(-4);

    // The lock key: old, new, its outcome; then a wrong key and its refusal.
    UtilityRow(6);
    Key(PanelKey_Ok);
    EnterKey({0, 0, 0, 0});
    EnterKey({1, 2, 3, 4});
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "New key set");
    Key(PanelKey_Ok);
    UtilityRow(5);
    Key(PanelKey_Ok);
    EnterKey({4, 3, 2, 1});
    EXPECT_STREQ(LockKeyPanelObject.lines[0], "Key not accepted");
    Key(PanelKey_Ok);

    // The Utility page's questions and their work.
    for (int row : {7, 8}) {
        UtilityRow(row);
        Key(PanelKey_Ok);
        Key(PanelKey_Right);
        Key(PanelKey_Ok);
    }

    // The Store page's two menus, every item drawn.
    Page(UiPage_Store);
    Key(PanelKey_Ok);
    Key(PanelKey_Left);
    Key(PanelKey_Ok);
    EXPECT_TRUE(TextFit_Check("every box and menu"));
}

}  // namespace
