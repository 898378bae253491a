// The Channel page, the copy and paste box, the EQ reset dialog, the lock key panel and the
// Utility page drawn in a built panel with the real images and fonts, compared pixel for pixel with
// the pictures under tests/pages/golden. On a mismatch the actual picture and a difference picture
// go to build/test-artifacts; UPDATE_GOLDENS=1 rewrites them.
#include "ViewsFixture.h"

#include "device/model/FsPort.h"
#include "device/model/Setting.h"
#include "pages/channel/ChannelPage.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/eq/EqParamStore.h"
#include "pages/eq/engine/MeterScale.h"
#include "panel/draw/Lcd.h"

#include "support/Golden.h"
#include "support/ScratchFolder.h"
#include "panel/root/Keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace viewstest {
namespace {

// ---- Scenes -----------------------------------------------------------------------------------

UiObject* Shown()
{
    UiObject* page = nullptr;
    Ui_ShownPage(UiRoot_Object(), &page);
    return page;
}

// A channel fed by a unit, named, in the device and in the status model as a refresh leaves them.
void Present(int ch, const char* name)
{
    Glob_SetValue(ch, MODEL_CLASS_PRESENT, 1);
    Glob_SetString(ch, MODEL_CLASS_NAME, name);
    ChannelPresent.elements[ch].value = 1;
    std::snprintf(ChannelName.elements[ch].text, kStatusNameSize, "%s", name);
}

void Link(int even)
{
    Glob_SetValue(even, MODEL_CLASS_LINK, 1);
    ::PairLink.elements[even].value = 1;
    ::PairLink.elements[even + 1].value = 1;
}

void Set(int32_t id, int32_t value) { ParamBridge_Set(static_cast<uint32_t>(id), value); }

void Key(int code) { Ui_Send(UiRoot_Object(), UiMsg_Key, code, 0, 0); }
void Turn(intptr_t steps) { Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_Value, steps, 0); }

// Shows the Channel page of channel ch, refreshed from the device.
void ChannelPageOf(int ch)
{
    Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Set, UiProp_Value, ch, 0);
    Key(PanelKey_Page0);
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
}

void ShowUtilityRow(int row)
{
    Key(PanelKey_Page6 + 3);
    for (int i = 0; i < row; ++i) {
        Key(PanelKey_Down);
    }
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
}

void OpenKeyPanel(int32_t mode)
{
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 1234);
    ShowUtilityRow(mode == LockKeyMode_Enter ? 5 : 6);
    Key(PanelKey_Ok);
    if (mode == LockKeyMode_New) {
        for (int d : {1, 2, 3, 4}) {
            Turn(d);
            Key(PanelKey_Right);
        }
        Key(PanelKey_Down);
        Key(PanelKey_Ok);
    }
    Turn(5);
    Key(PanelKey_Right);
    Turn(3);
    if (mode == LockKeyMode_Outcome) {
        Key(PanelKey_Down);
        Key(PanelKey_Ok);
    }
}

struct Scene {
    const char* name;
    std::function<void()> draw;
};

// The graphic-EQ page's reset dialog with the unit locked, confirmed by the reset key again: the
// refusal.
void OpenLockedReset()
{
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 4);
    Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
    Key(PanelKey_Page0 + 4);
    Ui_Send(&EqResetDialog.box.head, UiMsg_Activate, 0x4000, 0, Ui_Word(Shown()));
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
    Ui_Send(&EqResetDialog.box.head, UiMsg_Reset, 0x4000, 0, Ui_Word(Shown()));
}

// The graphic EQ of channel 3 pasted into channel 1 at a lock level that keeps the graphic EQ.
void OpenLockedPaste()
{
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 3);
    Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
    Key(PanelKey_Page0 + 4);
    CopyPasteBox_Copy(kSectionGraEq, 2);
    Ui_Send(&CopyPasteBox.box.head, UiMsg_Activate, kSectionGraEq, 0, Ui_Word(Shown()));
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
    Ui_Send(&CopyPasteBox.box.head, UiMsg_Paste, kSectionGraEq, 0, Ui_Word(Shown()));
}

std::vector<Scene> Scenes()
{
    std::vector<Scene> scenes = {
        {"channel-default",
         [] {
             Present(0, "Lead vocal");
             ChannelPageOf(0);
         }},
        {"channel-linked-pair",
         [] {
             Present(2, "Keys L");
             Present(3, "Keys R");
             Link(2);
             ChannelPageOf(2);
         }},
        {"channel-absent", [] { ChannelPageOf(5); }},
        {"channel-busy",
         [] {
             Present(0, "Kick");
             Present(1, "Snare");
             Set(ChannelId_Delay(0), 1234);  // 123.4 ms
             Set(ChannelId_Mute(0), 1);
             Set(ChannelId_InLevel(0), 650);
             Set(ChannelId_OutLevel(0), 700);
             Set(ChannelId_Threshold(0), 40);
             Set(ChannelId_Release(0), 6);
             for (int b = 0; b < 29; ++b) {
                 Set(GraEqId_Gain(0, b), (b % 7) * 8 - 24);
             }
             Set(ParEqId_Type(0, 2), 2);
             Set(ParEqId_Freq(0, 2), 300);
             Set(ParEqId_Gain(0, 2), 24);
             Set(ParEqId_Q(0, 2), 10);
             ChannelPageOf(0);
             const uint8_t meters0[9] = {uint8_t(-6), uint8_t(-12), 0, uint8_t(-3), 0, 0, 0, 0, 0};
             const uint8_t meters1[9] = {uint8_t(-20), uint8_t(-30), 0, 0, 0, 0, 0, 0, 0};
             MeterUi_ApplyMeterData(0, meters0);
             MeterUi_ApplyMeterData(1, meters1);
         }},
        {"copy-paste-prompt",
         [] {
             Present(0, "Lead vocal");
             Present(4, "Choir");
             ChannelPageOf(0);
             Key(PanelKey_Copy);
             ChannelPageOf(4);
             Key(PanelKey_Paste);
         }},
        {"copy-paste-prompt-three-lines",
         [] {
             Present(0, "Lead vocal");
             ChannelPageOf(0);
             CopyPasteBox_Copy(kSectionGraEq, 0);
             Ui_Send(&CopyPasteBox.box.head, UiMsg_Activate, kSectionGraEq, kTargetAllChannels, Ui_Word(Shown()));
             Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
         }},
        {"eq-reset-dialog",
         [] {
             Key(PanelKey_Page0 + 4);
             Ui_Send(&EqResetDialog.box.head, UiMsg_Activate, 0x4000, 0, Ui_Word(Shown()));
             Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
         }},
        {"lock-key-enter", [] { OpenKeyPanel(LockKeyMode_Enter); }},
        {"lock-key-old", [] { OpenKeyPanel(LockKeyMode_Old); }},
        {"lock-key-new", [] { OpenKeyPanel(LockKeyMode_New); }},
        {"lock-key-outcome", [] { OpenKeyPanel(LockKeyMode_Outcome); }},
        {"eq-reset-locked", [] { OpenLockedReset(); }},
        {"copy-paste-locked", [] { OpenLockedPaste(); }},
    };
    for (int row = 0; row < kUtilityMenuRows; ++row) {
        static const char* const kNames[kUtilityMenuRows] = {
            "utility-channel-sync", "utility-preset-name",    "utility-graph-mode",
            "utility-framerate",    "utility-edit-mode",      "utility-lock-level",
            "utility-lock-key",     "utility-clear-settings", "utility-delete-presets"};
        scenes.push_back({kNames[row], [row] {
                              if (row == 5) {
                                  // The longest level text, and the hint of a level that a key guards.
                                  Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 1);
                                  Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 99);
                              }
                              ShowUtilityRow(row);
                          }});
    }
    for (int32_t action : {kUiIdClearSettings, kUiIdDeletePresets}) {
        scenes.push_back({action == kUiIdClearSettings ? "utility-confirm-clear" : "utility-confirm-delete", [action] {
                              Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Set, UiProp_Value, 9, 0);
                              ShowUtilityRow(action == kUiIdClearSettings ? 7 : 8);
                              Key(PanelKey_Ok);
                          }});
    }
    scenes.push_back({"setup-top", [] {
                          Key(PanelKey_Page6 + 2);
                          Key(PanelKey_Right);  // I/O configuration opens
                      }});
    scenes.push_back({"setup-scrolled", [] {
                          Key(PanelKey_Page6 + 2);
                          Key(PanelKey_Right);
                          Key(PanelKey_Down);
                          Key(PanelKey_Down);
                          Key(PanelKey_Down);
                          Key(PanelKey_Right);  // ADA I/O settings: sixteen rows more than fit
                          for (int i = 0; i < 12; ++i) {
                              Key(PanelKey_Down);
                          }
                      }});
    scenes.push_back({"setup-keyboard-address", [] {
                          Key(PanelKey_Page6 + 2);
                          for (int i = 0; i < 2; ++i) {
                              Key(PanelKey_Down);
                          }
                          Key(PanelKey_Right);  // Network and device
                          for (int i = 0; i < 6; ++i) {
                              Key(PanelKey_Down);
                          }
                          Key(PanelKey_Ok);  // IP address: the keyboard opens on it
                          Keyboard* k = Keyboard_Instance();
                          for (int i = 0; i < 7; ++i) {
                              Ui_Send(&k->head, UiMsg_Remove, UiProp_Char, 1, 0);
                          }
                          for (const char c : std::string("192.168.1.")) {
                              Ui_Send(&k->field.head, UiMsg_InsertAt, UiProp_Char, 0, Ui_Word(&c));
                          }
                          Ui_Send(&k->head, UiMsg_Paint, 0, 0, 0);
                      }});
    scenes.push_back({"setup-backup-confirm", [] {
                          // A backup to overwrite, so that the store asks first.
                          static ScratchFolder root{"views-golden-backup"};
                          FsPort_SetRoot(root.Path());
                          std::ofstream(root.Path() + "/Setup.pss") << "backup";
                          Key(PanelKey_Page6 + 2);
                          for (int i = 0; i < 3; ++i) {
                              Key(PanelKey_Down);
                          }
                          Key(PanelKey_Right);  // System backup
                          Key(PanelKey_Down);
                          Key(PanelKey_Ok);  // Store asks first
                          FsPort_ResetForTest();
                      }});
    return scenes;
}

class ViewsGoldenTest : public ViewsTest, public ::testing::WithParamInterface<int> {};

// The dB marks drawn into the Channel page's art between the large meters sit on the rows the
// input bar's top reaches at those levels (0, -6, -12, -20 and -36 dB).
TEST_F(ViewsTest, ChannelMeterMarksSitWhereTheInputBarReachesTheirLevels)
{
    Present(0, "Kick");
    ChannelPageOf(0);
    constexpr int kTickColumn = 86;  // left of the scale, right of the input bars
    constexpr int kBarColumn = 77;   // inside the input bar of an unlinked channel
    const uint32_t body = Lcd_GetPixel(kTickColumn, kMeterLargeTop - 1);
    std::vector<int> ticks;  // top to bottom: 0 dB first
    for (int y = kMeterLargeTop; y < kMeterLargeTop + kMeterLargeHeight; ++y) {
        if (Lcd_GetPixel(kTickColumn, y) != body) {
            ticks.push_back(y);
        }
    }
    const int levels[] = {0, -6, -12, -20, -36};
    ASSERT_EQ(ticks.size(), std::size(levels));
    // Rising levels, so the bar's fall rule never holds it back.
    for (int i = int(std::size(levels)) - 1; i >= 0; --i) {
        const uint8_t meters[9] = {uint8_t(levels[i]), uint8_t(-60), 0, 0, 0, 0, 0, 0, 0};
        MeterUi_ApplyMeterData(0, meters);
        int top = -1;
        for (int y = kMeterLargeTop; y < kMeterLargeTop + kMeterLargeHeight && top < 0; ++y) {
            top = Lcd_GetPixel(kBarColumn, y) == 0x07E0 ? y : -1;
        }
        EXPECT_EQ(top, ticks[size_t(i)]) << levels[i] << " dB";
    }
}

// The refusals that wait for OK (the lock key's outcome, the EQ reset's and the paste's "is
// locked.") are whole boxes: the row of the question's buttons shows the box's own shading and one
// "Press OK" button, the same pixels in each, and no yellow over the rest of the row; the two
// "is locked." notices read the same on the same lines.
TEST_F(ViewsTest, TheLockNoticesAreWholeBoxesWithTheirOwnButton)
{
    const UiRect row{132, 151, 94, 21};
    const UiRect ok = kNoticeButtonRect;
    auto yellowBesideTheButton = [&] {
        int n = 0;
        for (int y = row.y; y < row.y + row.h; ++y) {
            for (int x = row.x; x < row.x + row.w; ++x) {
                const bool inButton = x >= ok.x && x < ok.x + ok.w && y >= ok.y && y < ok.y + ok.h;
                n += !inButton && Lcd_GetPixel(x, y) == 0xFFE0 ? 1 : 0;
            }
        }
        return n;
    };
    OpenKeyPanel(LockKeyMode_Outcome);
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    ASSERT_STREQ(LockKeyPanelObject.lines[0], "Key not accepted");
    EXPECT_EQ(yellowBesideTheButton(), 0);
    EXPECT_EQ(Lcd_GetPixel(ok.x, ok.y), 0x001Fu);  // the button's edge
    const GoldenPicture keyRow = Golden_ScreenArea(row.x, row.y, row.w, row.h);
    Key(PanelKey_Ok);
    EXPECT_EQ(Ui_PageModal(Shown()), nullptr);

    OpenLockedReset();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    ASSERT_STREQ(EqResetDialog.lines[1], "is locked.");
    EXPECT_EQ(Ui_PageModal(Shown()), &EqResetDialog.box.head);  // it waits for OK
    EXPECT_EQ(yellowBesideTheButton(), 0);
    EXPECT_EQ(Golden_ScreenArea(row.x, row.y, row.w, row.h).rgb, keyRow.rgb);
    const GoldenPicture resetBox = Golden_ScreenArea(80, 80, 150, 100);
    Key(PanelKey_Ok);
    EXPECT_EQ(Ui_PageModal(Shown()), nullptr);

    OpenLockedPaste();
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    ASSERT_STREQ(CopyPasteBox.lines[0], "Graphic EQ");
    ASSERT_STREQ(CopyPasteBox.lines[1], "is locked.");
    EXPECT_EQ(Ui_PageModal(Shown()), &CopyPasteBox.box.head);  // it waits for OK
    EXPECT_EQ(yellowBesideTheButton(), 0);
    EXPECT_EQ(Golden_ScreenArea(80, 80, 150, 100).rgb, resetBox.rgb);
    Turn(1);  // no buttons to move between
    EXPECT_EQ(Golden_ScreenArea(80, 80, 150, 100).rgb, resetBox.rgb);
    Key(PanelKey_Ok);
    EXPECT_EQ(Ui_PageModal(Shown()), nullptr);
}

// A box draws only inside its own rectangle: opening one over a page, in each of its states,
// leaves every pixel of the page outside the box as it was.
TEST_F(ViewsTest, BoxesDrawNothingOutsideTheirOwnRectangle)
{
    const UiRect box{80, 80, 150, 100};
    GoldenPicture before;
    auto snap = [&] {
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
        before = Golden_Screen();
    };
    auto outside = [&] {
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
        const GoldenPicture now = Golden_Screen();
        int n = 0;
        for (int y = 0; y < now.height; ++y) {
            for (int x = 0; x < now.width; ++x) {
                if (x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h) {
                    continue;
                }
                const size_t i = 3 * size_t(y * now.width + x);
                n += std::equal(now.rgb.begin() + long(i), now.rgb.begin() + long(i) + 3, before.rgb.begin() + long(i))
                         ? 0
                         : 1;
            }
        }
        return n;
    };
    // The lock key panel: the old key, a wrong one, its outcome.
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_KEY), 1234);
    ShowUtilityRow(6);
    snap();
    Key(PanelKey_Ok);
    EXPECT_EQ(outside(), 0) << "old key";
    Turn(5);
    Key(PanelKey_Down);
    EXPECT_EQ(outside(), 0) << "on the buttons";
    Key(PanelKey_Ok);
    ASSERT_STREQ(LockKeyPanelObject.lines[0], "Key not accepted");
    EXPECT_EQ(outside(), 0) << "outcome";
    Key(PanelKey_Ok);
    // A Utility question.
    Key(PanelKey_Down);
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
    snap();
    Key(PanelKey_Ok);
    EXPECT_EQ(outside(), 0) << "question";
    Key(PanelKey_Ok);
    // The EQ reset: its question, then its refusal.
    Key(PanelKey_Page0 + 4);
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
    snap();
    Ui_Send(&EqResetDialog.box.head, UiMsg_Activate, 0x4000, 0, Ui_Word(Shown()));
    Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0);
    EXPECT_EQ(outside(), 0) << "reset question";
    Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), 4);
    Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
    Ui_Send(&EqResetDialog.box.head, UiMsg_Reset, 0x4000, 0, Ui_Word(Shown()));
    EXPECT_EQ(outside(), 0) << "reset refusal";
}

TEST_P(ViewsGoldenTest, ScreenMatchesItsGoldenPicture)
{
    const Scene scene = Scenes()[size_t(GetParam())];
    const std::string name = std::string("views-") + scene.name;
    scene.draw();
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_Screen()));
}

INSTANTIATE_TEST_SUITE_P(Screens, ViewsGoldenTest, ::testing::Range(0, int(Scenes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = Scenes()[size_t(info.param)].name;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
}  // namespace viewstest
