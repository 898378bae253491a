// A built front panel with the Utility page, the EQ reset dialog and the copy and paste box
// registered, over the real device model (cleared for each test), the embedded images and fonts
// and the real painter. Recording objects stand in for the graphic-EQ editors and the group.
#pragma once

#include "pages/PagesFixture.h"
#include "device/bridge/ParamBridge.h"
#include "device/model/GlobValue.h"
#include "device/model/Model.h"
#include "device/model/Sys.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/channel/GeqEditors.h"
#include "pages/views/LockKeyPanel.h"
#include "pages/channel/UiSettings.h"
#include "pages/views/UtilityPage.h"
#include "pages/PagesProgram.h"
#include "panel/PanelTestSupport.h"
#include "panel/draw/Lcd.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace viewstest {

// One recorded event. What a and b hold depends on the recorder: the editors store the message in
// a and the sum of its first two arguments in b, while most channel recorders store the channel in
// a and 0 in b.
struct Call {
    std::string what;
    intptr_t a;
    intptr_t b;
    bool operator==(const Call& o) const { return what == o.what && a == o.a && b == o.b; }
};

// The log is a local static of an inline function, so every source file that includes this header
// shares one list, in call order. SetUp() empties it.
inline std::vector<Call>& Calls()
{
    static std::vector<Call> calls;
    return calls;
}

// The two arguments are folded into one sum, so 3 and 2 are recorded as 5, just as 2 and 3 would
// be. The last argument is dropped.
inline intptr_t AllEditorProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t)
{
    Calls().push_back({"all-editor", msg, a + b});
    return 1;
}
inline intptr_t GroupEditorProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t)
{
    Calls().push_back({"group-editor", msg, a + b});
    return 1;
}
inline intptr_t GraEditorProc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t)
{
    Calls().push_back({"gra-editor", msg, a + b});
    return 1;
}

inline UiObject g_allEditor{&AllEditorProc, 0, nullptr, nullptr, 0, 0, {0, 0}, 1, nullptr, nullptr};
inline UiObject g_groupEditor{&GroupEditorProc, 0, nullptr, nullptr, 0, 0, {0, 0}, 1, nullptr, nullptr};
inline UiObject g_graEditor{&GraEditorProc, 0, nullptr, nullptr, 0, 0, {0, 0}, 1, nullptr, nullptr};
inline bool g_group[64] = {};
// ch must be 0 to 63, since it indexes the array directly.
inline int32_t GroupFlag(int32_t ch) { return g_group[ch] ? 1 : 0; }
inline bool g_linked[64] = {};
inline std::vector<int> g_linkReads;
// Logs the channel before the range check, so a query outside 0 to 63 is still recorded and
// answers 0. Inside this namespace the name hides the global status model, which has to be written
// ::PairLink.
inline int PairLink(int ch)
{
    g_linkReads.push_back(ch);
    return ch >= 0 && ch < 64 && g_linked[ch] ? 1 : 0;
}

inline int32_t RecordFlatParam(int32_t ch)
{
    Calls().push_back({"flat-param", ch, 0});
    return 0;
}
inline int32_t RecordResetFullEq(int32_t ch)
{
    Calls().push_back({"reset-full-eq", ch, 0});
    return 0;
}
inline int32_t RecordResetDyn(int32_t ch)
{
    Calls().push_back({"reset-dyn", ch, 0});
    return 0;
}
inline int32_t RecordFlatGraph(int32_t ch)
{
    Calls().push_back({"flat-graph", ch, 0});
    return 0;
}
inline int32_t RecordCopy(int32_t destination, int32_t source, uint32_t cls)
{
    // Source and class share one number: source 2 and class 5 give 2 * 65536 + 5 = 131077.
    // Widening the source first keeps the product out of 32-bit arithmetic, and a class below
    // 0x10000 keeps the two parts distinct.
    Calls().push_back({"copy", destination, int64_t{source} * 0x10000 + cls});
    return 0;
}

// A page that records the updates it gets, as the graphic-EQ pages take them after a reset.
inline PageRecord g_ownerPage;
// Updates are logged and then passed on like every other message, so the page still behaves as a
// base page.
inline intptr_t OwnerPageProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Update) {
        Calls().push_back({"page-update", a, 0});
    }
    return PageBase_Proc(o, msg, a, b, c);
}

class ViewsTest : public ::testing::Test {
protected:
    // The panel, models and flags are globals that outlive a test, so they are reset first. The
    // recorders are installed next, and only then is the panel built and activated.
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        Model_Clear();
        NotifyHub_ResetForTest();
        ScreenPainter_ResetForTest();
        UiBuild_ResetForTest();
        UiPanel_ResetForTest();
        UiHooks_Reset();
        UiSettings_ResetForTest();
        CopyPasteBox_ResetForTest();
        pagestest::ResetPages();
        Calls().clear();
        g_linkReads.clear();
        for (int i = 0; i < 64; ++i) {
            g_group[i] = false;
            g_linked[i] = false;
        }
        GeqEditorsHooks editors{&g_allEditor, &g_groupEditor, &g_graEditor, &GroupFlag};
        GeqEditors_SetHooks(editors);
        EqResetDialogHooks actions{&RecordFlatParam, &RecordResetFullEq, &RecordResetDyn, &RecordFlatGraph};
        EqResetDialog_SetHooks(actions);
        CopyPasteBox_SetCopyForTest(&RecordCopy);
        Build();
        Ui_Send(Root(), UiMsg_Activate, 0, 0, 0);
        PageRecord_InitStatic(&g_ownerPage, &OwnerPageProc, nullptr, 3);
        Lcd_Init(nullptr);
    }
    void TearDown() override
    {
        // Comes before the resets below, which would clear the state that a picture of the failure
        // needs.
        paneltest::SnapIfFailed();
        GeqEditors_SetHooks({});
        EqResetDialog_SetHooks({});
        CopyPasteBox_ResetForTest();
        UiHooks_Reset();
        UiBuild_ResetForTest();
        UiPanel_ResetForTest();
        ScreenPainter_ResetForTest();
        UiSettings_ResetForTest();
        pagestest::ResetPages();
        MeterUi_SetSelectForTest(nullptr);
        // Runs after the resets, so it covers drawing during the whole test. A failure here comes
        // too late for the picture taken above.
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }

public:
    // The panel as a program builds it: the pages' status model and EQ store, and our pages.
    static void Build()
    {
        UiBuildHooks hooks;
        // Both fillers write into the same hooks, so the view pages go in second, and the build
        // message is sent once the hooks are set.
        Pages_FillBuildHooks(&hooks);
        PagesProgram_FillViewPages(&hooks);
        UiBuild_SetHooks(hooks);
        Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
    }

    static UiObject* Root() { return UiRoot_Object(); }
    static UiObject* Owner() { return &g_ownerPage.head; }
    static intptr_t Key(int code) { return Ui_Send(Root(), UiMsg_Key, code, 0, 0); }
    static intptr_t Turn(intptr_t steps) { return Ui_Send(Root(), UiMsg_Encoder, PanelEncoder_Value, steps, 0); }
    static void ShowUtility() { Key(PanelKey_Page6 + 3); }
    static void SetCurrentChannel(int ch)
    {
        Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Set, UiProp_Value, ch, 0);
    }
    // Moves the Utility list's focus to menu row `row` (from the first).
    static void FocusRow(int row)
    {
        // With the loop this makes one Up more than there are rows, which reaches the first row
        // from any start as long as Up stops there. Row 2 then takes two Downs.
        Key(PanelKey_Up);
        for (int i = 0; i < kUtilityMenuRows; ++i) {
            Key(PanelKey_Up);
        }
        for (int i = 0; i < row; ++i) {
            Key(PanelKey_Down);
        }
    }
    static int32_t Stored(int index)
    {
        // Stays -1 if the read leaves it untouched, which tells that case apart from a stored 0.
        int32_t v = -1;
        Sys_GetC00(ModelId_Make(MODEL_CLASS_SYSTEM, static_cast<uint32_t>(index)), &v);
        return v;
    }
    static void SetLockLevel(int32_t level)
    {
        // The level is stored before the update message goes out, so that whoever handles the
        // message finds the new value.
        Sys_SetC00(ModelId_Make(MODEL_CLASS_SYSTEM, SYS_LOCK_LEVEL), level);
        Ui_Send(&UiSettings_Model(kUiIdLockLevel)->head, UiMsg_Update, 1, 0, 0);
    }
    static UiObject* ShownModal()
    {
        UiObject* page = nullptr;
        Ui_ShownPage(Root(), &page);
        return Ui_PageModal(page);
    }
    static std::vector<Call> Only(const std::string& prefix)
    {
        std::vector<Call> out;
        for (const Call& c : Calls()) {
            // Matches only at the start of the name: "flat-" picks both "flat-param" and
            // "flat-graph", in call order, and an empty prefix picks everything.
            if (c.what.rfind(prefix, 0) == 0) {
                out.push_back(c);
            }
        }
        return out;
    }
};

}  // namespace viewstest
