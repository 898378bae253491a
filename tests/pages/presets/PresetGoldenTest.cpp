// The Recall and Store pages drawn in a built panel with the real images and fonts, compared
// pixel for pixel with the pictures under tests/pages/golden (UPDATE_GOLDENS=1 rewrites them).
#include "PresetPagesFixture.h"
#include "panel/root/Keyboard.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <array>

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

// An error waits for OK with the box's "Press OK" button, its words whole (the text-fit check of
// the comparison measures them).
TEST_F(PresetGoldenTest, AnErrorWaitsWithItsPressOkButton)
{
    MakePresets(2);
    ShowStore();
    PresetMsgBox_Error("Vocal take\nwas not stored.\nFAILED!");
    Check("presets-error");
    // The button lies wholly inside the box: on its right and below it the box's own shading runs
    // at least 3 pixels wide before the box's edge (the shading changes from row to row only: the
    // plain column inside the box's left edge gives each row's colour).
    const UiRect button{160, 153, 66, 19};
    const GoldenPicture screen = Golden_Screen();
    auto pixel = [&](int x, int y) {
        const size_t i = 3 * static_cast<size_t>(y * screen.width + x);
        return std::array<uint8_t, 3>{screen.rgb[i], screen.rgb[i + 1], screen.rgb[i + 2]};
    };
    const int plainX = 85;
    for (int y = button.y - 3; y < button.y + button.h + 3; ++y) {
        for (int x = button.x + button.w; x < button.x + button.w + 3; ++x) {
            EXPECT_EQ(pixel(x, y), pixel(plainX, y)) << x << "," << y;
        }
    }
    for (int x = button.x; x < button.x + button.w; ++x) {
        for (int d = 1; d <= 3; ++d) {
            EXPECT_EQ(pixel(x, button.y + button.h - 1 + d), pixel(plainX, button.y + button.h - 1 + d)) << x;
        }
    }
}

// The pixels of the preset menu's area that lie outside `over` and differ from `plain`.
int MenuPixelsLeft(const GoldenPicture& plain, const GoldenPicture& now, const UiRect& over)
{
    const UiRect menu{135, 56, 118, 15 * 8};
    int left = 0;
    for (int y = menu.y; y < menu.y + menu.h; ++y) {
        for (int x = menu.x; x < menu.x + menu.w; ++x) {
            if (x >= over.x && x < over.x + over.w && y >= over.y && y < over.y + over.h) {
                continue;
            }
            const size_t i = 3 * static_cast<size_t>(y * plain.width + x);
            if (plain.rgb[i] != now.rgb[i] || plain.rgb[i + 1] != now.rgb[i + 1] ||
                plain.rgb[i + 2] != now.rgb[i + 2]) {
                ++left;
            }
        }
    }
    return left;
}

TEST_F(PresetGoldenTest, TheMenuIsErasedBeforeTheKeyboardOrABoxOpensOverItAndComesBackAfter)
{
    Write("default", "^Vocal.pch", "x");
    g_channelPresetText = "default | Vocal";
    ShowStore();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    const GoldenPicture plain = Golden_Screen();
    Key(PanelKey_Ok);
    const GoldenPicture withMenu = Golden_Screen();
    EXPECT_GT(MenuPixelsLeft(plain, withMenu, kKeyboardRect), 0);  // the menu is drawn where it opens

    // "New...": the keyboard opens over the page without the menu, and stays so when the page
    // is drawn again under it.
    Turn(1);
    Key(PanelKey_Ok);
    ASSERT_TRUE(KeyboardShown());
    EXPECT_EQ(MenuPixelsLeft(plain, Golden_Screen(), kKeyboardRect), 0);
    Ui_Send(&StorePage.page.head, UiMsg_Update, 0, 0, 0);
    EXPECT_EQ(MenuPixelsLeft(plain, Golden_Screen(), kKeyboardRect), 0);
    // Cancelled, the menu shows again where it was.
    Ui_Send(&StorePage.page.head, UiMsg_Cancel, 0, 0, 0);
    ASSERT_FALSE(KeyboardShown());
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_PresetMenu);
    EXPECT_GT(MenuPixelsLeft(plain, Golden_Screen(), kKeyboardRect), 0);

    // A refused choice: its message box opens over the page without the menu.
    PresetMsgBox_SetSleepForTest(&SnapDuringInfo);
    Turn(4);  // "Delete" of a protected preset
    Key(PanelKey_Ok);
    ASSERT_EQ(Shown(), "Preset is protected!");
    EXPECT_EQ(MenuPixelsLeft(plain, g_duringInfo, UiRect{80, 80, 150, 100}), 0);
    EXPECT_EQ(StorePage_OpenMenu(), StoreChild_PresetMenu);
}

}  // namespace
}  // namespace presettest
