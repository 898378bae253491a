// The front panel as the programs build it (status model, EQ store, the Channel and Utility
// pages, the dialogs and the graphic-EQ family) over the real device model, cleared for each
// test, with the embedded images and fonts and the real painter.
#pragma once

#include "pages/views/ViewsFixture.h"
#include "pages/geq/AllChannelsPage.h"
#include "pages/geq/GeqBars.h"
#include "pages/geq/GeqBuildHooks.h"
#include "pages/geq/GraEqPage.h"
#include "pages/geq/GroupModel.h"
#include "pages/geq/GroupPage.h"

namespace geqtest {

class GeqTest : public viewstest::ViewsTest {
protected:
    void SetUp() override
    {
        ResetGeq();
        viewstest::ViewsTest::SetUp();
        GeqEditors_SetHooks({});
        // The build registered the real editors and group; the fixture's recorders are not wanted.
        Build();
        Ui_Send(Root(), UiMsg_Activate, 0, 0, 0);
    }
    void TearDown() override
    {
        viewstest::ViewsTest::TearDown();
        ResetGeq();
    }
    static void ResetGeq()
    {
        GeqShared_ResetForTest();
        GraEqPage_ResetForTest();
        GroupModel_ResetForTest();
        GroupPage_ResetForTest();
        AllChannelsPage_ResetForTest();
    }

public:
    static void Build()
    {
        UiBuild_ResetForTest();
        pagestest::ResetPages();
        ResetGeq();
        UiBuildHooks hooks;
        Pages_FillBuildHooks(&hooks);
        PagesProgram_FillViewPages(&hooks);
        GeqBuildHooks_Fill(&hooks);
        UiBuild_SetHooks(hooks);
        Ui_Send(Root(), UiMsg_Build, 0, 0, 0);
    }
    static intptr_t Enc(int encoder, intptr_t steps) { return Ui_Send(Root(), UiMsg_Encoder, encoder, steps, 0); }
    static void ShowGraEq() { Key(PanelKey_Page0 + UiPage_GraEq); }
    static void SetMode(int32_t mode) { UiSettings_Write(kUiIdGeqEditMode, mode); }
    static void SetGraphMode(int32_t mode) { UiSettings_Write(kUiIdGeqGraphMode, mode); }
    // A channel band as the device model holds it.
    static int32_t DeviceGain(int ch, int b)
    {
        int32_t v = -999;
        ParamBridge_Get(static_cast<uint32_t>(GraEqId_Gain(ch, b)), &v);
        return v;
    }
    static void SetDeviceGain(int ch, int b, int32_t v)
    {
        ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(ch, b)), v);
    }
    static int32_t ShownGain(int ch, int b) { return EqParams.graEqGain[GraEqIndex(ch, b)].value; }
    // A channel present in the device model (as a unit's channel is) and in the panel's status.
    static void SetPresent(int ch, int v)
    {
        Glob_SetValue(ch, MODEL_CLASS_PRESENT, v);
        ChannelPresent.elements[ch].value = v;
    }
    static void SetLink(int e, int v)
    {
        PairLink.elements[e].value = v;
        PairLink.elements[e + 1].value = v;
    }
    static int ShownIndex() { return Ui_ShownPage(Root(), nullptr); }
    static UiObject* ShownPageObject()
    {
        UiObject* page = nullptr;
        Ui_ShownPage(Root(), &page);
        return page;
    }
};

}  // namespace geqtest
