/*
 * Supplies the UI build with its set-up and status-model callbacks and the panel with its
 * meter-data entry; the fill functions write just those slots and leave a null record alone.
 */
#include "pages/PagesBuild.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"
#include "panel/object/UiHooks.h"

void Pages_Setup() { EqGraphs_Setup(); }

void Pages_BuildStatusModel(UiObject* root)
{
    ChannelStatus_Build(root);
    EqParamStore_Build(root);
    // The channel sections read the EQ on/off states through these functions, so the store behind
    // them is built first.
    const ChannelSectionHooks sections{&EqParamStore_ParEqOn, &EqParamStore_GraEqOn, &EqParamStore_DynEqOn};
    ChannelSection_SetHooks(sections);
    const UiMeterHubHooks meterHub{&MeterHub_Proc};
    UiMeterHub_SetHooks(meterHub);
}

void Pages_FillBuildHooks(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->setup = &Pages_Setup;
    hooks->statusModel = &Pages_BuildStatusModel;
}

void Pages_FillPanelHooks(UiPanelHooks* hooks)
{
    if (hooks != nullptr) {
        hooks->meterData = &MeterUi_ApplyMeterData;
    }
}
