#include "pages/peq/PeqBuildHooks.h"

#include "pages/peq/ParEqPage.h"

void PeqBuildHooks_Fill(UiBuildHooks* hooks)
{
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_ParEq] = &ParEqPage_Create;
}

int PeqPages_HitTest(int index, int x, int y)
{
    switch (index) {
    case UiPage_ParEq:
        return ParEqPage_HitTest(x, y);
    default:
        return 0;
    }
}
