#include "pages/geq/GeqBuildHooks.h"

#include "pages/geq/GraEqPage.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

void GeqBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_GraEq] = &GraEqPage_Create;
}

bool GeqPages_Owns(int page) { return page == UiPage_GraEq; }

int GeqPages_HitTest(int page, int x, int y)
{
    switch (page) {
    case UiPage_GraEq: return GraEqPage_HitTest(x, y);
    default: return 0;
    }
}

int32_t GeqPages_FocusedId(int page)
{
    switch (page) {
    case UiPage_GraEq: return GraEqPage_FocusedId();
    default: return 0;
    }
}

void GeqPages_Drag(int page, int32_t band, int32_t gain)
{
    switch (page) {
    case UiPage_GraEq:
        Ui_Send(&GraEqPage.page.head, UiMsg_Set, UiProp_Encoder2, band);
        GraEqPage_DragBand(band, gain);
        break;
    default:
        break;
    }
}
