#include "pages/views/ViewsBuildHooks.h"

#include "pages/channel/ChannelPage.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/setup/SetupPage.h"
#include "pages/global/GlobalView.h"
#include "pages/local/LocalView.h"
#include "pages/views/EqResetDialog.h"
#include "pages/views/UtilityPage.h"

void ViewsBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_Channel] = &ChannelPage_Create;
    hooks->page[UiPage_Setup] = &SetupPage_Create;
    hooks->page[UiPage_Utility] = &UtilityPage_Create;
    hooks->page[UiPage_GlobalView] = &GlobalViewGroup_Create;
    hooks->page[UiPage_LocalView] = &LocalViewGroup_Create;
    hooks->eqResetDialog = &EqResetDialog_Create;
    hooks->copyPasteBox = &CopyPasteBox_Create;
}
