// The panel as the programs build it, for the page benchmarks: every page family on the device
// software's model, with the frame buffer flushed to `flush` (none: no window) and meter
// selections kept from the device. Built once per benchmark binary; later calls do nothing.
#pragma once

#include "pages/PagesProgram.h"
#include "pages/channel/MeterBars.h"
#include "panel/draw/Lcd.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

// True the first time, when the caller goes on to set up its data.
inline bool BenchPanel_Build(LcdFlushProc flush = nullptr)
{
    static bool built = false;
    if (built) {
        return false;
    }
    built = true;
    Lcd_Init(flush);
    MeterUi_SetSelectForTest([](int32_t, int32_t) {});
    UiBuildHooks hooks;
    PagesProgram_FillBuildHooks(&hooks);
    UiBuild_SetHooks(hooks);
    Ui_Send(UiRoot_Object(), UiMsg_Build, 0, 0, 0);
    Ui_Send(UiRoot_Object(), UiMsg_Activate, 0, 0, 0);
    return true;
}
