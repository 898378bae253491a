#include "pages/peq/PeqBuildHooks.h"

#include "pages/peq/DynEqPage.h"
#include "pages/peq/FullEqPage.h"
#include "pages/peq/ParEqPage.h"
#include "panel/root/UiRoot.h"

void PeqBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_ParEq] = &ParEqPage_Create;
    hooks->page[UiPage_DynEq] = &DynEqPageGroup_Create;
}

int PeqPages_HitTest(int index, int x, int y)
{
    switch (index) {
    case UiPage_ParEq: return ParEqPage_HitTest(x, y);
    case UiPage_DynEq:
        // The page of the group that is shown (the channel's dynamic-EQ type).
        return ChildList_CurrentIndex(&DynEqPageGroup.children) == 1 ? FullEqPage_HitTest(x, y)
                                                                     : DynEqPage_HitTest(x, y);
    default: return 0;
    }
}
