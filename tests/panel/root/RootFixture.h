// A built front panel over recording pages: every top-level page (and the shown sub-page of each
// page group) logs the messages it receives, then behaves as a plain page.
#pragma once

#include "device/bridge/ParamBridge.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"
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

#include <vector>

namespace roottest {

struct Event {
    int page;  // top-level index; sub-pages of groups log their group's index
    int msg;
    intptr_t a;
    intptr_t b;
    bool operator==(const Event& o) const { return page == o.page && msg == o.msg && a == o.a && b == o.b; }
};

inline std::vector<Event>& Log()
{
    static std::vector<Event> log;
    return log;
}

inline PageRecord g_pages[UiPage_Count];
inline Switcher g_groups[UiPage_Count];
inline int g_pageChannel = 0;  // what pages 1 and 11 answer to get 0x7000

// Finds the page by address. A group and its sub-page share one slot, so both give the same index;
// any other object gives -1.
inline int IndexOf(UiObject* o)
{
    for (int i = 0; i < UiPage_Count; ++i) {
        if (o == &g_pages[i].head || o == &g_groups[i].head) {
            return i;
        }
    }
    return -1;
}

// Get and Set are left out of the log, so reading or setting a property in a test doesn't disturb
// the expected events. The argument c isn't recorded.
inline intptr_t PageProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_PageChannel) {
        return g_pageChannel;
    }
    if (msg != UiMsg_Get && msg != UiMsg_Set) {
        Log().push_back({IndexOf(o), msg, a, b});
    }
    return PageBase_Proc(o, msg, a, b, c);
}

// Logs nothing itself, so a message the group passes on to its sub-page is recorded once, by
// PageProc.
inline intptr_t GroupProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_PageChannel) {
        return g_pageChannel;
    }
    return Switcher_Proc(o, msg, a, b, c);
}

// A build hook is handed only the root, so the page index has to be a template argument. For a
// group the page's parent is the switcher, and the switcher is what the root gets.
template <int I>
UiObject* MakePage(UiObject* root)
{
    if (!UiPage_IsGroup(I)) {
        PageRecord_InitStatic(&g_pages[I], &PageProc, root, UiBuild_PlainBackground(I));
        return &g_pages[I].head;
    }
    Switcher_InitStatic(&g_groups[I], &GroupProc, root);
    PageRecord_InitStatic(&g_pages[I], &PageProc, &g_groups[I].head, UiBuild_PlainBackground(I));
    Ui_Send(&g_groups[I].head, UiMsg_Append, 0, 0, reinterpret_cast<intptr_t>(&g_pages[I].head));
    return &g_groups[I].head;
}

inline int32_t g_lockLevel = 0;
// Reads the variable at each call, so a test can change the lock level after the panel is built.
inline int32_t LockLevel() { return g_lockLevel; }

class RootTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        Model_Clear();
        Model_SetHooks({});
        NotifyHub_ResetForTest();
        ScreenPainter_ResetForTest();
        UiBuild_ResetForTest();
        UiPanel_ResetForTest();
        Log().clear();
        g_pageChannel = 0;
        g_lockLevel = 0;
        UiStateHooks lock;
        lock.lockLevel = &LockLevel;
        UiState_SetHooks(lock);
        UiBuildHooks hooks;
        hooks.page[0] = &MakePage<0>;
        hooks.page[1] = &MakePage<1>;
        hooks.page[2] = &MakePage<2>;
        hooks.page[3] = &MakePage<3>;
        hooks.page[4] = &MakePage<4>;
        hooks.page[5] = &MakePage<5>;
        hooks.page[6] = &MakePage<6>;
        hooks.page[7] = &MakePage<7>;
        hooks.page[8] = &MakePage<8>;
        hooks.page[9] = &MakePage<9>;
        hooks.page[10] = &MakePage<10>;
        hooks.page[11] = &MakePage<11>;
        // Comes after the default pages are filled in and before the hooks are installed, so an
        // override can replace single entries. The rest of a derived SetUp hasn't run yet at this
        // point.
        Customise(hooks);
        UiBuild_SetHooks(hooks);
        Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
        Ui_Send(Root(), UiMsg_Activate, 0, 0, 0);
        // Building and activating already send messages to pages; a test should see only its own.
        Log().clear();
    }
    void TearDown() override
    {
        paneltest::SnapIfFailed();
        UiHooks_Reset();
        UiBuild_ResetForTest();
        UiPanel_ResetForTest();
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
    virtual void Customise(UiBuildHooks&) {}

    static UiObject* Root() { return UiRoot_Object(); }
    static intptr_t Key(int code) { return Ui_Send(Root(), UiMsg_Key, code, 0, 0); }
    static intptr_t Turn(int encoder, intptr_t steps) { return Ui_Send(Root(), UiMsg_Encoder, encoder, steps, 0); }
    // Drops the messages caused by the page switch itself, along with all earlier ones.
    static void Show(int index)
    {
        Ui_Send(Root(), UiMsg_Set, UiProp_ChildIndex, index, 0);
        Log().clear();
    }
    // Returns a copy in order of arrival, which later messages don't change.
    static std::vector<Event> Received(int page)
    {
        std::vector<Event> out;
        for (const Event& e : Log()) {
            if (e.page == page) {
                out.push_back(e);
            }
        }
        return out;
    }
    static int32_t Device(uint32_t id)
    {
        // Stays -1 if the bridge writes no value.
        int32_t v = -1;
        ParamBridge_Get(id, &v);
        return v;
    }
};

}  // namespace roottest
