/*
 * Puts the creation functions of two pages and two boxes into the caller's hook record; its other
 * entries stay untouched, and null is ignored.
 */
#include "pages/views/ViewsBuildHooks.h"

#include "pages/channel/ChannelPage.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/views/UtilityPage.h"

void ViewsBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_Channel] = &ChannelPage_Create;
    hooks->page[UiPage_Utility] = &UtilityPage_Create;
    hooks->eqResetDialog = &EqResetDialog_Create;
    hooks->copyPasteBox = &CopyPasteBox_Create;
}
