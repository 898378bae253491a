// What the pages give the UI build: the set-ups every page relies on (the EQ engine's grid and
// graphic shapes, the three graphs) and the channel status model with the EQ parameter store and
// the meter hub's procedure. A program fills its build hooks with these before UiRoot_Build, and
// hands meter data of the panel queue to MeterUi_ApplyMeterData (UiPanelHooks::meterData).
#pragma once

#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"

void Pages_Setup();
void Pages_BuildStatusModel(UiObject* root);
// Fills hooks->setup and hooks->statusModel; the page slots are left as they are.
void Pages_FillBuildHooks(UiBuildHooks* hooks);
// Fills hooks->meterData with the meter widgets' window-thread entry; wake and context are kept.
void Pages_FillPanelHooks(UiPanelHooks* hooks);
