/*
 * Enters the creators of both preset pages in the build's hook table and routes a click to the hit
 * test of the page with the given index.
 */
#include "pages/presets/PresetPagesBuild.h"

#include "pages/presets/RecallPage.h"
#include "pages/presets/StorePage.h"

void PresetPages_FillBuildHooks(UiBuildHooks* hooks)
{
    // A null table is accepted and nothing is filled in.
    if (hooks == nullptr) {
        return;
    }
    hooks->page[UiPage_Recall] = &RecallPageGroup_Create;
    hooks->page[UiPage_Store] = &StorePageGroup_Create;
}

int PresetPages_HitTest(int index, int x, int y)
{
    switch (index) {
    case UiPage_Recall: return RecallPage_HitTest(x, y) ? 1 : 0;
    case UiPage_Store: return StorePage_HitTest(x, y) ? 1 : 0;
    default: return -1;
    }
}
