/*
 * Draws the band graph by cutting strips out of prepared images, and assembles the reduction
 * meters and closing objects of a dynamic page. Each strip's two rectangles are parked in the
 * view, a paint request is sent, and the painter reads them back through the view's get handler. A
 * page draws the back first, its bands next and the scale last.
 */
#include "pages/peq/DynGraph.h"

#include "pages/channel/MeterBars.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstddef>

void DynGrBars_Build(Panel* panel, UiProc proc, const FrameStyle* panelStyle, UiRect frame, std::span<BarMeter> bars,
                     std::span<const UiRect> rects, const FrameStyle* barStyle, UiObject* page)
{
    Panel_Create(panel, proc, &Panel_Proc, page);
    Ui_SetPointer(&panel->head, UiProp_Style, panelStyle);
    Ui_SetPointer(&panel->head, UiProp_Rect, &frame);
    // The shorter of the two spans sets how many bars are built.
    for (size_t i = 0; i < bars.size() && i < rects.size(); ++i) {
        BarMeter* bar = &bars[i];
        BarMeter_Create(bar, nullptr, nullptr, &panel->head);
        Ui_SetPointer(&bar->head, UiProp_Style, barStyle);
        UiRect r = rects[i];
        Ui_SetPointer(&bar->head, UiProp_Rect, &r);
        // The range is -9 to 0, so an empty bar holds its maximum, 0.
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
    // Activation comes before the emptying, which would otherwise be undone when the bars return
    // to their minimum.
    const intptr_t answer = Panel_Proc(panel, UiMsg_Activate, a, b, c);
    for (BarMeter& bar : bars) {
        DynGrBar_Empty(&bar);
    }
    return answer;
}

void DynGraph_DrawPart(DynGraphView* view, int image, const UiRect& place, const UiRect& part)
{
    // Both rectangles must be stored before the request, since the painter asks for them while
    // serving it; the next strip overwrites them.
    view->place = place;
    view->part = part;
    Ui_PaintWidget(UiMsg_Paint, PaintReq_ImagePart, image, view);
}

intptr_t DynGraphView_Get(const DynGraphView* view, intptr_t a, intptr_t c)
{
    // With a null destination nothing is written and the answer is 0.
    if ((a == UiProp_PlaceRect || a == UiProp_Rect) && c != 0) {
        *Ui_Ptr<UiRect>(c) = a == UiProp_PlaceRect ? view->place : view->part;
        return 1;
    }
    return 0;
}

void DynGraph_DrawBack(DynGraphView* view)
{
    DynGraph_DrawPart(view, kImageDynGraphBack, kDynGraphArea, UiRect{0, 0, kDynGraphWidth, kDynGraphRows});
}

void DynGraph_DrawScale(DynGraphView* view)
{
    const UiRect& a = kDynGraphArea;
    for (int k = 0; k < kDynScaleMarks; ++k) {
        // The last mark, k = 3, has its line at row 31, so its patch covers rows 24 to 30 and
        // lands at screen y 51.
        const UiRect p = DynScale_Patch(k);
        DynGraph_DrawPart(view, kImageDynGraphBack, UiRect{a.x + p.x, a.y + p.y, p.w, p.h}, p);
    }
}

void DynPage_BuildRest(PageRecord* page, UiObject* link, UiProc linkProc, void (*buildMeters)(), ChannelBar* bar)
{
    UiObject_InitStatic(link, linkProc, &ParamBound_Proc, &page->head);
    Ui_Append(&page->head, link);
    buildMeters();
    ChannelBar_Create(bar, nullptr, nullptr, &page->head);
    // Child 0 has to be the body, so the page must append it before calling this.
    ChildList_Select(&page->children, 0, nullptr);
}
