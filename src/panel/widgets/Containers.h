// Containers of the front panel: the panel (a frame with children, a focus that moves between
// them and two automatic layouts), the popup box (a modal box with a title and buttons), the
// switcher (shows one of its children) and the page (background, body, at most one modal child),
// with the pointer hit test of a page.
#pragma once

#include "panel/object/ChildList.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/LayoutRow.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

// Layout directions of message 43.
inline constexpr intptr_t kLayoutVertical = 68;
inline constexpr intptr_t kLayoutHorizontal = 69;

struct Panel {
    UiObject head;
    Frame frame;
    ChildList children;
};

struct PopupBox {
    UiObject head;
    ChildList children;
    Frame frame;
    LabelBox title;
    intptr_t word;  // 99
};

struct Switcher {
    UiObject head;
    ChildList children;
};

struct PageRecord {
    UiObject head;
    int32_t background;  // 80, ImageNumber
    ChildList children;  // the first child is the page's body panel
    UiObject* modal;     // 98, the open modal box or null
};

void Panel_Create(Panel* panel, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t Panel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The panel record behind a head; debug builds check that the object is a panel.
inline Panel* Panel_Of(UiObject* object) { return UiObject_AsClass<Panel>(object, &Panel_Proc); }
// Moves the focus to child n (skipping children that refuse the focus); answers the new current
// index and, with c, the child in *c.
intptr_t Panel_FocusChild(Panel* panel, int64_t n, bool repaint, UiObject** child);

void PopupBox_Create(PopupBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t PopupBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Switchers and pages are static records; these write their heads as the builders do.
void Switcher_InitStatic(Switcher* switcher, UiProc procedure, UiObject* owner);
intptr_t Switcher_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
inline Switcher* Switcher_Of(UiObject* object) { return UiObject_AsClass<Switcher>(object, &Switcher_Proc); }
intptr_t Switcher_ShowChild(Switcher* switcher, intptr_t index, UiObject** child);

void PageRecord_InitStatic(PageRecord* page, UiProc procedure, UiObject* owner, int32_t background);
intptr_t PageBase_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
inline PageRecord* PageRecord_Of(UiObject* object) { return UiObject_AsClass<PageRecord>(object, &PageBase_Proc); }
// A page's own activation handing on to the page class with the hub its fields subscribe to.
inline intptr_t PageBase_Activate(UiObject* page, intptr_t a, intptr_t b, UiObject* hub)
{
    return PageBase_Proc(page, UiMsg_Activate, a, b, reinterpret_cast<intptr_t>(hub));
}

// Pointer hit tests of a page (far edges count as inside). Page_HitTest answers 1 when it moved
// the focus, or, while a box is open, when the point is on one of the box's buttons (its "Press
// OK" while it shows a notice); the others answer an index or -1.
int Page_HitTest(int x, int y, UiObject* page, const LayoutRow* rows);
int Page_ChildAtPoint(int x, int y, UiObject* page, const LayoutRow* rows);
int Page_ChildIndexOfId(UiObject* page, int32_t id);
