#include "pages/peq/DynGraph.h"

#include "pages/channel/MeterBars.h"
#include "panel/object/NotifyHub.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstddef>

void DynGrBars_Build(Panel* panel, UiProc proc, const FrameStyle* panelStyle, UiRect frame, std::span<BarMeter> bars,
                     std::span<const UiRect> rects, const FrameStyle* barStyle, UiObject* page)
{
    Panel_Create(panel, proc, &Panel_Proc, page);
    Ui_SetPointer(&panel->head, UiProp_Style, panelStyle);
    Ui_SetPointer(&panel->head, UiProp_Rect, &frame);
    for (size_t i = 0; i < bars.size() && i < rects.size(); ++i) {
        BarMeter* bar = &bars[i];
        BarMeter_Create(bar, nullptr, nullptr, &panel->head);
        Ui_SetPointer(&bar->head, UiProp_Style, barStyle);
        UiRect r = rects[i];
        Ui_SetPointer(&bar->head, UiProp_Rect, &r);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Min, -kDynGrBarRange, 0);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Max, 0, 0);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Scale, 0, 0);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Direction, 1, 0);
        Ui_Append(&panel->head, &bar->head);
    }
    Ui_Send(&panel->head, UiMsg_Set, UiProp_NoFocus, 1, 0);
    Ui_Append(page, &panel->head);
}

intptr_t DynGrBars_Activate(UiObject* panel, std::span<BarMeter> bars, int ch, int firstKind, intptr_t a, intptr_t b,
                            intptr_t c)
{
    for (size_t i = 0; i < bars.size(); ++i) {
        Ui_Subscribe(&MeterNotifyHub.head, MeterUi_Id(ch, firstKind + static_cast<int>(i)), &bars[i].head);
    }
    const intptr_t answer = Panel_Proc(panel, UiMsg_Activate, a, b, c);
    for (BarMeter& bar : bars) {
        DynGrBar_Empty(&bar);
    }
    return answer;
}

void DynGraph_DrawBack(DynGraphDrawPart draw)
{
    draw(kImageDynGraphBack, kDynGraphArea, UiRect{0, 0, kDynGraphWidth, kDynGraphRows});
}

void DynGraph_DrawScale(DynGraphDrawPart draw)
{
    const UiRect& a = kDynGraphArea;
    for (int k = 0; k < kDynScaleMarks; ++k) {
        const UiRect p = DynScale_Patch(k);
        draw(kImageDynGraphBack, UiRect{a.x + p.x, a.y + p.y, p.w, p.h}, p);
    }
}
