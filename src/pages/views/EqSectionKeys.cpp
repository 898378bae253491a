/*
 * Routes OK, copy, paste and reset for an EQ page by looking at the page's open modal first. With
 * none open, OK goes to the page's own procedure and the other keys go to their box; with one
 * open, OK answers it, and paste or reset gets through only when that box is its own.
 */
#include "pages/views/EqSectionKeys.h"

#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/EqResetDialog.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

// Paste and reset: open their box when none is open, else pass the key again to their own box.
intptr_t OpenOrAnswer(PageRecord* page, int msg, UiObject* own, const EqSectionKeys& keys)
{
    UiObject* object = &page->head;
    if (page->modal == nullptr) {
        Ui_SendPointer(own, UiMsg_Activate, keys.section, keys.target, object);
        Ui_Send(page->modal, UiMsg_Paint, 0, 0, 0);
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
        return 0;
    }
    // The same key answers its own open box; under a different box it is dropped with 0.
    return page->modal == own ? Ui_SendPointer(own, msg, keys.section, keys.target, object) : 0;
}

}  // namespace

intptr_t EqSectionKeys_Route(PageRecord* page, int msg, intptr_t a, intptr_t b, intptr_t c, const EqSectionKeys& keys)
{
    UiObject* object = &page->head;
    UiObject* box = &CopyPasteBox.box.head;
    UiObject* modal = page->modal;
    switch (msg) {
    case UiMsg_Ok:
        if (modal == nullptr) {
            return keys.okOwn(object, msg, a, b, c);
        }
        if (modal == box) {
            return Ui_SendPointer(box, UiMsg_Ok, keys.section, keys.target, object);
        }
        // A modal other than the copy and paste box gets the caller's own arguments, not the
        // section and target.
        return Ui_SendPointer(modal, msg, a, b, object);
    case UiMsg_Copy:
        return keys.copies && modal == nullptr ? Ui_SendPointer(box, UiMsg_Copy, keys.section, keys.target, object) : 0;
    case UiMsg_Paste: return OpenOrAnswer(page, msg, box, keys);
    case UiMsg_Reset: return OpenOrAnswer(page, msg, &EqResetDialog.box.head, keys);
    default: return 0;
    }
}
