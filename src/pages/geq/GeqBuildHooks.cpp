/*
 * Connects the three graphic-EQ pages to the UI build and to pointer input. The build takes their
 * create functions from the hook table, and pointer calls are switched on the top-level page index
 * to the matching page's own function. Nothing is stored here, and a page outside the family gets
 * 0 or no action.
 */
#include "pages/geq/GeqBuildHooks.h"

#include "pages/geq/AllChannelsPage.h"
#include "pages/geq/GraEqPage.h"
#include "pages/geq/GroupPage.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/WidgetSupport.h"

void GeqBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    // Just these three slots are written; the table's other entries keep what the caller put
    // there.
    hooks->page[UiPage_GraEq] = &GraEqPage_Create;
    hooks->page[UiPage_AllChannels] = &AllChannelsPage_Create;
    hooks->page[UiPage_Group] = &GroupPage_Create;
}

bool GeqPages_Owns(int page) { return page == UiPage_GraEq || page == UiPage_AllChannels || page == UiPage_Group; }

int GeqPages_HitTest(int page, int x, int y)
{
    switch (page) {
    case UiPage_GraEq: return GraEqPage_HitTest(x, y);
    case UiPage_AllChannels: return AllChannelsPage_HitTest(x, y);
    case UiPage_Group: return GroupPage_HitTest(x, y);
    default: return 0;
    }
}

int32_t GeqPages_FocusedId(int page)
{
    switch (page) {
    case UiPage_GraEq: return GraEqPage_FocusedId();
    case UiPage_AllChannels: return AllChannelsPage_FocusedId();
    case UiPage_Group: return GroupPage_FocusedId();
    default: return 0;
    }
}

// The cursor message must go first: the Encoder4 message that follows carries a gain but no band,
// so it depends on the cursor already being there. The graphic-EQ page is handed the band
// explicitly instead.
void GeqPages_Drag(int page, int32_t band, int32_t gain)
{
    switch (page) {
    case UiPage_GraEq:
        Ui_Send(&GraEqPage.page.head, UiMsg_Set, UiProp_Encoder2, band);
        GraEqPage_DragBand(band, gain);
        break;
    case UiPage_AllChannels:
        Ui_Send(&AllChannelsPage.page.head, UiMsg_Set, UiProp_Encoder2, band);
        Ui_Send(&AllChannelsPage.page.head, UiMsg_Set, UiProp_Encoder4, gain);
        break;
    case UiPage_Group:
        Ui_Send(&GroupPage.page.head, UiMsg_Set, UiProp_Encoder2, band);
        Ui_Send(&GroupPage.page.head, UiMsg_Set, UiProp_Encoder4, gain);
        break;
    default: break;
    }
}
