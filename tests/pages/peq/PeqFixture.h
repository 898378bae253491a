// A built front panel with the parametric-EQ page and the dynamic-EQ page group registered beside
// the Channel and Utility pages, over the real device model (cleared for each test), the embedded
// images and fonts and the real painter.
#pragma once

#include "pages/views/ViewsFixture.h"
#include "pages/eq/EqParamStore.h"
#include "pages/peq/PeqBuildHooks.h"

namespace peqtest {

class PeqTest : public viewstest::ViewsTest {
protected:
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
        viewstest::Calls().clear();
        EqResetDialogHooks actions{&viewstest::RecordFlatParam, &viewstest::RecordResetFullEq,
                                   &viewstest::RecordResetDyn, &viewstest::RecordFlatGraph};
        EqResetDialog_SetHooks(actions);
        CopyPasteBox_SetCopyForTest(&viewstest::RecordCopy);
        UiBuildHooks hooks;
        Pages_FillBuildHooks(&hooks);
        PagesProgram_FillViewPages(&hooks);
        PeqBuildHooks_Fill(&hooks);
        UiBuild_SetHooks(hooks);
        Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
        Ui_Send(Root(), UiMsg_Activate, 0, 0, 0);
        Lcd_Init(nullptr);
    }

public:
    // Writes the device's value as a unit would (no notification).
    static void Device(int32_t id, int32_t value) { ParamBridge_Set(static_cast<uint32_t>(id), value); }
    static int32_t Device(int32_t id)
    {
        int32_t v = -12345;
        ParamBridge_Get(static_cast<uint32_t>(id), &v);
        return v;
    }
    static UiObject* Shown()
    {
        UiObject* page = nullptr;
        Ui_ShownPage(Root(), &page);
        return page;
    }
    static void Paint() { Ui_Send(Shown(), UiMsg_Paint, 0, 0, 0); }
};

}  // namespace peqtest
