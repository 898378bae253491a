// The built front panel with the pages' status model and the Recall and Store pages, over a
// preset root of its own (PresetLibFiles), the embedded images and fonts and the real painter.
#pragma once

#include "PresetTestSupport.h"
#include "pages/PagesFixture.h"
#include "pages/presets/PresetPagesBuild.h"
#include "pages/presets/RecallPage.h"
#include "pages/presets/StorePage.h"
#include "panel/PanelTestSupport.h"
#include "panel/draw/Lcd.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/root/Keyboard.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

namespace presettest {

// Builds the whole panel in the test process and drives it by messages to the root object, as keys
// and the encoder would. SetUp clears state left by earlier tests, puts the build hooks in place,
// and only then sends Build and Activate. The helpers act on whichever page is shown, so a test
// picks its page first.
class PresetPagesTest : public PresetLibFiles {
protected:
    void SetUp() override
    {
        PresetLibFiles::SetUp();
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        NotifyHub_ResetForTest();
        ScreenPainter_ResetForTest();
        UiBuild_ResetForTest();
        UiPanel_ResetForTest();
        UiHooks_Reset();
        pagestest::ResetPages();
        UiBuildHooks hooks;
        Pages_FillBuildHooks(&hooks);
        // Works on the struct the first call has already filled, so the order matters wherever
        // both set the same hook.
        PresetPages_FillBuildHooks(&hooks);
        UiBuild_SetHooks(hooks);
        Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
        Ui_Send(Root(), UiMsg_Activate, 0, 0, 0);
        Lcd_Init(nullptr);
    }
    void TearDown() override
    {
        paneltest::SnapIfFailed();
        UiHooks_Reset();
        UiBuild_ResetForTest();
        UiPanel_ResetForTest();
        ScreenPainter_ResetForTest();
        pagestest::ResetPages();
        MeterUi_SetSelectForTest(nullptr);
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
        // The base goes last, the reverse of SetUp.
        PresetLibFiles::TearDown();
    }

    static UiObject* Root() { return UiRoot_Object(); }
    static intptr_t Key(int code) { return Ui_Send(Root(), UiMsg_Key, code, 0, 0); }
    // All the steps travel in one message; negative steps move up a list.
    static intptr_t Turn(intptr_t steps) { return Ui_Send(Root(), UiMsg_Encoder, PanelEncoder_Value, steps, 0); }
    static void ShowRecall() { Key(PanelKey_Page6); }
    // Relies on the page keys having consecutive codes.
    static void ShowStore() { Key(PanelKey_Page6 + 1); }
    static bool KeyboardShown() { return Ui_Send(UiBuild_Keyboard(), UiMsg_Get, UiProp_Hidden) == 0; }
    static void TypeOnKeyboard(const std::string& text)
    {
        Keyboard* k = Keyboard_Instance();
        for (char c : text) {
            // Passes the address of the loop's own copy, valid only during this call. The text
            // goes straight to the field, without clicks on the drawn keys.
            Ui_Send(&k->field.head, UiMsg_InsertAt, UiProp_Char, 0, Ui_Word(&c));
        }
    }
    static void KeyboardDone() { Ui_Send(UiBuild_Keyboard(), UiMsg_Done, 0, 0, 0); }
    // Looks only at the shown page: a box left open on a hidden page is not reported.
    static UiObject* ShownModal()
    {
        UiObject* page = nullptr;
        Ui_ShownPage(Root(), &page);
        return Ui_PageModal(page);
    }
    // n presets "P00".."P<n-1>" in the default folder, the lists read afresh.
    void MakePresets(int n) const
    {
        for (int i = 0; i < n; ++i) {
            char name[16];
            // Two digits keep text order equal to number order up to 100 presets; "P100" would
            // sort before "P11".
            std::snprintf(name, sizeof name, "P%02d.pch", i);
            Write("default", name, "x");
        }
    }
};

}  // namespace presettest
