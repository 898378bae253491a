// The Recall and Store pages drawn in a built panel with the real images and fonts, compared
// pixel for pixel with the pictures under tests/pages/golden (UPDATE_GOLDENS=1 rewrites them).
#include "PresetPagesFixture.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

namespace presettest {
namespace {

// What the screen showed while an info message waited.
GoldenPicture g_duringInfo;
void SnapDuringInfo(uint32_t) { g_duringInfo = Golden_Screen(); }

class PresetGoldenTest : public PresetPagesTest {
protected:
    static void Check(const std::string& name)
    {
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
        EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_Screen()));
    }
};

TEST_F(PresetGoldenTest, RecallWithAProtectedPresetInAScrolledList)
{
    MakePresets(10);
    Write("default", "^P04 Lead.pch", "x");
    ShowRecall();
    Turn(9);
    ASSERT_STREQ(State().preset, "P08");
    Check("presets-recall-scrolled");
}

TEST_F(PresetGoldenTest, StoreWithThePresetMenuOpen)
{
    MakePresets(3);
    Write("default", "^Vocal.pch", "x");
    ShowStore();
    Turn(3);
    Key(PanelKey_Ok);
    Turn(4);
    Check("presets-store-menu");
}

TEST_F(PresetGoldenTest, StoreWithTheKeyboardNamingAPreset)
{
    MakePresets(3);
    g_channelPresetText = "default | Vocal";
    ShowStore();
    Key(PanelKey_Ok);
    Turn(1);
    Key(PanelKey_Ok);
    TypeOnKeyboard(" take");
    ASSERT_TRUE(KeyboardShown());
    Check("presets-store-keyboard");
}

TEST_F(PresetGoldenTest, ARefusalInTheMessageBox)
{
    Write("default", "^Vocal.pch", "x");
    ShowStore();
    PresetMsgBox_SetSleepForTest(&SnapDuringInfo);
    Key(PanelKey_Ok);
    Turn(5);  // "Delete"
    Key(PanelKey_Ok);
    ASSERT_EQ(Shown(), "Preset is protected!");
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, "presets-refusal", g_duringInfo));
}

}  // namespace
}  // namespace presettest
