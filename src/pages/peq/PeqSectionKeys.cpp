/*
 * Picks the receiver of a key from the page's modal at the moment of the press, so the same paste
 * or reset key first opens its dialog and then, pressed again, answers it.
 */
#include "pages/peq/PeqSectionKeys.h"

#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/EqResetDialog.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

intptr_t PeqSectionKeys_Route(PageRecord* page, int msg, intptr_t a, intptr_t b, intptr_t c, int32_t section,
                              int32_t ch)
{
    UiObject* object = &page->head;
    UiObject* box = &CopyPasteBox.box.head;
    UiObject* reset = &EqResetDialog.box.head;
    const auto open = [&](UiObject* which) {
        Ui_SendPointer(which, UiMsg_Activate, section, ch, object);
        // Read only after the activation: callers come here with no modal open, so an earlier copy
        // of the pointer would be null.
        Ui_Send(page->modal, UiMsg_Paint, 0, 0, 0);
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
        return intptr_t{0};
    };
    UiObject* modal = page->modal;
    switch (msg) {
    case UiMsg_Ok:
        if (modal == nullptr) {
            return PageBase_Proc(object, msg, a, b, c);
        }
        // The copy box needs the section and channel in place of a and b; other modals get the
        // message's own arguments.
        if (modal == box) {
            return Ui_SendPointer(box, UiMsg_Ok, section, ch, object);
        }
        return Ui_SendPointer(modal, msg, a, b, object);
    // Copy opens nothing, and is dropped while any modal is up, even the copy box itself.
    case UiMsg_Copy: return modal == nullptr ? Ui_SendPointer(box, UiMsg_Copy, section, ch, object) : 0;
    case UiMsg_Paste:
        if (modal == nullptr) {
            return open(box);
        }
        return modal == box ? Ui_SendPointer(box, UiMsg_Paste, section, ch, object) : 0;
    case UiMsg_Reset:
        if (modal == nullptr) {
            return open(reset);
        }
        return modal == reset ? Ui_SendPointer(reset, UiMsg_Reset, section, ch, object) : 0;
    default: return 0;
    }
}
