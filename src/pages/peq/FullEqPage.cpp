#include "pages/peq/FullEqPage.h"

#include "panel/root/UiRoot.h"

FullEqPageRecord FullEqPage;

UiObject* FullEqPage_Create(UiObject* group)
{
    FullEqPage = FullEqPageRecord{};
    PageRecord_InitStatic(&FullEqPage.page, &FullEqPage_Proc, group, kImageFullEq);
    return &FullEqPage.page.head;
}

intptr_t FullEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == kUiPropPageChannel) {
        return Ui_CurrentChannel();
    }
    return PageBase_Proc(object, msg, a, b, c);
}

int FullEqPage_HitTest(int, int) { return 0; }
