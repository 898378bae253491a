/*
 * Gives the container objects their message procedures: a framed panel, a popup box, a switcher
 * and a page. A procedure first answers what concerns its own state, sends activation and painting
 * to its children or parts, and lets most of the rest fall through to the selected child, so a
 * message sinks through nested containers until something handles it. A page opens a popup box by
 * appending it to its own child list and selecting it; the box closes by asking its owner to
 * remove it again. The hit tests at the end turn a point into a child position and report the hit
 * through the same messages.
 */
#include "panel/widgets/Containers.h"

#include "panel/object/UiHooks.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

// Saturates instead of wrapping. A plain cast would turn the index 0x100000000 into 0 and quietly
// select the first child.
int32_t Clamp32(int64_t v) { return v < INT32_MIN ? INT32_MIN : (v > INT32_MAX ? INT32_MAX : static_cast<int32_t>(v)); }

// Hands the current child out through c (when given) and answers its index.
intptr_t CurrentIndexOut(ChildList* list, intptr_t c)
{
    int32_t index = 0;
    UiObject* child = ChildList_Current(list, &index);
    if (c != 0) {
        *Ui_Ptr<UiObject*>(c) = child;
    }
    // Without a current child the caller's pointer receives null and the answer falls back to the
    // index the list itself holds.
    return child != nullptr ? index : ChildList_CurrentIndex(list);
}

// ---- Panel ------------------------------------------------------------------------------------

Panel* AsPanel(UiObject* o) { return UiObject_AsClass<Panel>(o, &Panel_Proc); }

// True means the frame answers the get. UiProp_Hidden belongs here for reading, while Panel_Proc
// handles its setting separately because the children must hear of it too.
bool PanelFrameGet(intptr_t a)
{
    switch (a) {
    case UiProp_Style:
    case UiProp_MarginX:
    case UiProp_MarginY:
    case UiProp_ColourA:
    case UiProp_ColourB:
    case UiProp_Rect:
    case UiProp_X:
    case UiProp_Y:
    case UiProp_Width:
    case UiProp_Height:
    case UiProp_Hidden: return true;
    default: return false;
    }
}

// UiProp_Margins is routed to the frame for setting but not for getting; the margins are read back
// one at a time through UiProp_MarginX and UiProp_MarginY.
bool PanelFrameSet(intptr_t a) { return a == UiProp_Margins || (a != UiProp_Hidden && PanelFrameGet(a)); }

// A get or set the panel does not answer itself: its frame's property goes to the frame, the
// head's to the head, anything else to the focused child.
intptr_t PassOn(Panel* p, bool frameProperty, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The frame is tested before the head, so a property that both would claim goes to the frame.
    if (frameProperty) {
        return Ui_Send(&p->frame.head, msg, a, b, c);
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(&p->head, msg, a, b, c);
    }
    return ChildList_SendCurrent(&p->children, msg, a, b, c);
}

// What a panel does not handle goes to its frame's base procedure, called with the frame.
intptr_t PanelOther(Panel* p, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* frame = &p->frame.head;
    const UiProc base = frame->baseProc;
    // Panel_Proc expects a whole panel, not the frame part inside one. A frame whose base is
    // Panel_Proc, or which has no base, therefore gets the message in the ordinary way.
    if (base == nullptr || base == &Panel_Proc) {
        return Ui_Send(frame, msg, a, b, c);
    }
    return base(frame, msg, a, b, c);
}

// Places the children one after another inside the frame's margins, with b as their common size
// along the run, or 0 to keep each child's own. With frame y 10, margin 4 and b 20, a vertical run
// puts them at y 14, 34 and 54. For any other a this is no placement at all: property a is simply
// set on the children.
void PanelLayout(Panel* p, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* frame = &p->frame.head;
    const int32_t mx = static_cast<int32_t>(Ui_Send(frame, UiMsg_Get, UiProp_MarginX));
    const int32_t my = static_cast<int32_t>(Ui_Send(frame, UiMsg_Get, UiProp_MarginY));
    // The sums run in 64 bits so that a long run of children cannot overflow before Clamp32 cuts
    // the result to range.
    int64_t x = int64_t{p->frame.x} + mx;
    int64_t y = int64_t{p->frame.y} + my;
    for (int32_t i = 0; i < ChildList_Count(&p->children); ++i) {
        UiObject* child = ChildList_At(&p->children, i);
        if (child == nullptr) {
            break;
        }
        if (a == kLayoutVertical) {
            Ui_Send(child, UiMsg_Set, UiProp_X, Clamp32(x));
            Ui_Send(child, UiMsg_Set, UiProp_Y, Clamp32(y));
            Ui_Send(child, UiMsg_Set, UiProp_Width, Clamp32(int64_t{p->frame.width} - 2 * int64_t{mx}));
            if (b != 0) {
                Ui_Send(child, UiMsg_Set, UiProp_Height, b);
            }
            // The child's height is asked for after its position and width have been set, so the
            // next child starts below the height that holds with the new width.
            y += b != 0 ? b : Ui_Send(child, UiMsg_Get, UiProp_Height);
        } else if (a == kLayoutHorizontal) {
            Ui_Send(child, UiMsg_Set, UiProp_X, Clamp32(x));
            Ui_Send(child, UiMsg_Set, UiProp_Y, Clamp32(y));
            Ui_Send(child, UiMsg_Set, UiProp_Height, Clamp32(int64_t{p->frame.height} - 2 * int64_t{my}));
            if (b != 0) {
                Ui_Send(child, UiMsg_Set, UiProp_Width, b);
            }
            // A horizontal run leaves one unit between neighbours, which a vertical run does not:
            // from x 14 with b 30 the next child stands at x 45.
            x += (b != 0 ? b : Ui_Send(child, UiMsg_Get, UiProp_Width)) + 1;
        } else {
            Ui_Send(child, UiMsg_Set, a, b, c);
        }
    }
}

// ---- PopupBox ---------------------------------------------------------------------------------

PopupBox* AsBox(UiObject* o) { return UiObject_AsClass<PopupBox>(o, &PopupBox_Proc); }

// Unfocuses and repaints the old child while it is still the selected one, then selects and
// repaints the new. The focus flag is changed before the paint in both cases, so each child is
// drawn in its new state.
void MoveFocus(ChildList* list, int32_t to)
{
    UiObject* old = ChildList_Current(list, nullptr);
    Ui_Send(old, UiMsg_Set, UiProp_Focus, 0, 0);
    Ui_Send(old, UiMsg_Paint, 0, 0, 0);
    UiObject* now = nullptr;
    ChildList_Select(list, to, &now);
    Ui_Send(now, UiMsg_Set, UiProp_Focus, 1, 0);
    Ui_Send(now, UiMsg_Paint, 0, 0, 0);
}

// Steps the selection by b and wraps at the far end: with three buttons and the last one selected,
// +1 gives 3 % 3 = 0. The answer tells whether a button is selected afterwards, not whether the
// selection moved. The empty list must leave early, since the remainder would divide by zero.
intptr_t BoxCycle(PopupBox* box, intptr_t b)
{
    const int32_t count = ChildList_Count(&box->children);
    if (count <= 0) {
        return 0;
    }
    const int64_t current = ChildList_CurrentIndex(&box->children);
    // The remainder keeps the sign of the dividend: back from 0 gives -1, which selects child 0.
    const int64_t next = (current + b) % count;
    // A step that comes back to the same button, such as 3 among three buttons, sends no focus or
    // paint messages.
    if (next != current) {
        MoveFocus(&box->children, static_cast<int32_t>(next));
    }
    return ChildList_Current(&box->children, nullptr) != nullptr ? 1 : 0;
}

// The order matters. The owner must drop the box before it paints, because a page paints its whole
// child list and would draw the box again. The flush comes last, after the owner's picture is
// complete.
void BoxClose(PopupBox* box)
{
    UiObject* owner = box->head.owner;
    Ui_Paint(UiMsg_Restore, 0, 0, 0);
    Ui_Send(owner, UiMsg_Remove, UiProp_Modal, 0, 0);
    Ui_Send(owner, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// ---- PageRecord -------------------------------------------------------------------------------

PageRecord* AsPage(UiObject* o) { return UiObject_AsClass<PageRecord>(o, &PageBase_Proc); }

int32_t IndexOf(ChildList* list, UiObject* child)
{
    for (int32_t i = 0; i < ChildList_Count(list); ++i) {
        UiObject* at = ChildList_At(list, i);
        if (at == nullptr) {
            break;
        }
        if (at == child) {
            return i;
        }
    }
    return -1;
}

// The modal box leaves the page's list wherever it stands, so no closed box stays behind as a
// child that still receives paints and input.
void CloseModal(PageRecord* page)
{
    UiObject* modal = page->modal;
    // The field is cleared before the list is touched, so a repeated close finds null and returns
    // at once.
    page->modal = nullptr;
    if (modal == nullptr) {
        return;
    }
    // The earlier selection is brought back while the box is still in the list, and only if the
    // box holds the selection. If something else was selected in the meantime, that choice is not
    // overridden here.
    if (ChildList_Current(&page->children, nullptr) == modal) {
        ChildList_RestorePrevious(&page->children);
    }
    const int32_t at = IndexOf(&page->children, modal);
    if (at >= 0) {
        ChildList_Remove(&page->children, at);
    }
}

// A page holds one modal box at a time, so an open one is removed first. That also lets the same
// box be opened again: it leaves the list and is appended anew. On a page with three children the
// box becomes child 3, and 3 is the answer.
intptr_t OpenModal(PageRecord* page, UiObject* box)
{
    if (page->modal != nullptr) {
        // Sent as a message rather than calling CloseModal, so that a page with its own procedure
        // sees the removal too.
        Ui_Send(&page->head, UiMsg_Remove, UiProp_Modal, 0, 0);
    }
    if (ChildList_Append(&page->children, box) < 0) {
        return ChildList_Count(&page->children) - 1;  // already a child: nothing opens
    }
    // Selecting the box steers the gets and sets that the page passes to its selected child into
    // the box.
    ChildList_Select(&page->children, ChildList_Count(&page->children) - 1, nullptr);
    page->modal = box;
    return ChildList_Count(&page->children) - 1;
}

// A box left open from an earlier visit is closed first, so the page starts without it. Then c, if
// not null, is taken as the head of a chain linked by next, whose objects are cleared before the
// children are activated. The guard stops after 64 objects, so a chain that loops cannot hang the
// panel.
void Activate(PageRecord* page, intptr_t a, intptr_t b, intptr_t c)
{
    if (page->modal != nullptr) {
        CloseModal(page);
    }
    int guard = 0;
    for (UiObject* hub = Ui_Ptr<UiObject>(c); hub != nullptr && guard < 64; hub = hub->next, ++guard) {
        Ui_Send(hub, UiMsg_Clear, 0, 0, 0);
    }
    ChildList_SendAll(&page->children, UiMsg_Activate, a, b, c);
}

// The hit tests rely on this: the first child of a page is taken as the body whose children carry
// the row ids.
UiObject* BodyPanel(UiObject* page) { return page != nullptr ? page->firstChild : nullptr; }

// The page's whole picture: its background, then every part over it.
void PaintWholePage(UiObject* object, intptr_t a, intptr_t b)
{
    PageRecord* page = AsPage(object);
    Ui_Paint(UiMsg_Paint, PaintReq_PageBackground, page->background, 0);
    // An open modal box is among these children, so repainting the page also repaints the box.
    ChildList_SendAll(&page->children, UiMsg_Paint, a, b, 0);
}

}  // namespace

// ---- Panel ------------------------------------------------------------------------------------

void Panel_Create(Panel* panel, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    // The head is constructed first because the frame and the child list are given it as their
    // owner.
    UiObject_Construct(panel, &Panel_Proc, procedure, baseProcedure, owner);
    Frame_CreatePart(&panel->frame, &panel->head);
    ChildList_Create(&panel->children, nullptr, nullptr, &panel->head);
}

// Moves the focus to child n, limited to the existing range, and answers the index selected
// afterwards. Children that refuse focus are skipped in the direction of travel: from 1 to 2, with
// 2 refusing, it goes on to 3. If the search runs off either end, the focus stays where it was. An
// empty list answers 0, just like the first child; the null in out tells them apart.
intptr_t Panel_FocusChild(Panel* panel, int64_t n, bool repaint, UiObject** out)
{
    ChildList* list = &panel->children;
    const int32_t count = ChildList_Count(list);
    if (count <= 0) {
        if (out != nullptr) {
            *out = nullptr;
        }
        return 0;
    }
    const int32_t current = ChildList_CurrentIndex(list);
    int64_t target = n < 0 ? 0 : (n >= count ? count - 1 : n);
    while (target != current) {
        if (Ui_Send(ChildList_At(list, static_cast<int32_t>(target)), UiMsg_Get, UiProp_NoFocus) == 0) {
            break;
        }
        target += target > current ? 1 : -1;
        if (target < 0 || target >= count) {
            // Setting the target back to the current index ends the loop and also skips the focus
            // change below.
            target = current;
        }
    }
    if (target != current) {
        UiObject* old = ChildList_Current(list, nullptr);
        Ui_Send(old, UiMsg_Set, UiProp_Focus, 0, 0);
        if (repaint) {
            Ui_Send(old, UiMsg_Paint, 0, 0, 0);
        }
        UiObject* now = nullptr;
        ChildList_Select(list, static_cast<int32_t>(target), &now);
        Ui_Send(now, UiMsg_Set, UiProp_Focus, 1, 0);
        if (repaint) {
            Ui_Send(now, UiMsg_Paint, 0, 0, 0);
        }
    }
    int32_t index = 0;
    UiObject* child = ChildList_Current(list, &index);
    if (out != nullptr) {
        *out = child;
    }
    return index;
}

// Requests are sorted by who owns the answer: the child list, the frame, the head or the selected
// child. Messages with no case of their own go to the frame's side through PanelOther, not to the
// selected child as in the other containers.
intptr_t Panel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Panel* p = AsPanel(object);
    ChildList* list = &p->children;
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_ChildIndex:
        case UiProp_Focus: return CurrentIndexOut(list, c);
        case UiProp_ChildCount: return ChildList_Count(list);
        case UiProp_Binding: return ChildList_SendUntil(list, msg, a, b, c);
        default: break;
        }
        return PassOn(p, PanelFrameGet(a), msg, a, b, c);
    case UiMsg_Set:
        switch (a) {
        // Moves the selection alone: no focus or paint message is sent and UiProp_NoFocus is not
        // asked, unlike the focus properties below.
        case UiProp_ChildIndex: {
            UiObject* child = nullptr;
            const int32_t index = ChildList_Select(list, Clamp32(b), &child);
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = child;
            }
            return index;
        }
        case UiProp_Hidden: {
            // The children are told as well as the frame, but the answer is the frame's.
            const intptr_t answer = Ui_Send(&p->frame.head, msg, a, b, c);
            ChildList_SendAll(list, msg, a, b, c);
            return answer;
        }
        case UiProp_Focus:
        case UiProp_FocusRow:
        case UiProp_FocusColumn: return Panel_FocusChild(p, b, true, Ui_Ptr<UiObject*>(c));
        case UiProp_TakeFocus: {
            UiObject* child = nullptr;
            ChildList_Select(list, Clamp32(b), &child);
            // Here b names the child; the child itself is sent 1 in its place, with c passed
            // along.
            return Ui_Send(child, UiMsg_Set, UiProp_TakeFocus, 1, c);
        }
        default: break;
        }
        return PassOn(p, PanelFrameSet(a), msg, a, b, c);
    case UiMsg_Adjust:
        if (a == UiProp_Focus || a == UiProp_FocusRow || a == UiProp_FocusColumn) {
            // The sum is limited by Panel_FocusChild, so a panel stops at its ends where a popup
            // box wraps: from the last of four children, +1 asks for 4, is cut to 3 and changes
            // nothing.
            return Panel_FocusChild(p, int64_t{ChildList_CurrentIndex(list)} + b, true, Ui_Ptr<UiObject*>(c));
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Activate: ChildList_SendAll(list, msg, a, b, c); return 1;
    case UiMsg_Update: return 0;
    case UiMsg_Paint: {
        const intptr_t answer = Ui_SendPointer(&p->frame.head, msg, a, b, object);
        // The frame decides for the whole panel: when it answers 0, the children are not painted
        // either.
        if (answer != 0) {
            ChildList_SendAll(list, msg, a, b, Ui_Word(object));
        }
        return answer;
    }
    case UiMsg_PaintFocus:
        Ui_SendPointer(&p->frame.head, msg, a, b, object);
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Append: return ChildList_Append(list, Ui_Ptr<UiObject>(c));
    case UiMsg_BroadcastLevel: Ui_Send(&list->head, msg, a, b, c); return 1;
    case UiMsg_Ok: return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Layout: PanelLayout(p, a, b, c); return 1;
    default: return PanelOther(p, msg, a, b, c);
    }
}

// ---- PopupBox ---------------------------------------------------------------------------------

void PopupBox_Create(PopupBox* box, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(box, &PopupBox_Proc, procedure, baseProcedure, owner);
    ChildList_Create(&box->children, nullptr, nullptr, &box->head);
    Frame_CreatePart(&box->frame, &box->head);
    LabelBox_Create(&box->title, nullptr, nullptr, &box->head);
}

// A box cycles its buttons and closes itself, a page holds the box: containers of one shape that
// stay apart in what they do.
intptr_t PopupBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    PopupBox* box = AsBox(object);
    ChildList* list = &box->children;
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_ChildIndex:
        case UiProp_Focus: return CurrentIndexOut(list, c);
        case UiProp_Binding: return ChildList_SendUntil(list, msg, a, b, c);
        case UiProp_Modal:
            // The box hands itself out through c, so a caller whose question is passed down to the
            // selected child learns which box is open.
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = object;
            }
            return 1;
        case UiProp_BoxWord: return box->word;
        case UiProp_Style:
        case UiProp_Rect:
        case UiProp_Background: return Ui_Send(&box->frame.head, msg, a, b, c);
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Set:
        switch (a) {
        case UiProp_ChildIndex:
        case UiProp_FocusRow:
        case UiProp_FocusColumn:
            // These sets move the selection without repainting. The answer is 1 for a box with
            // children and 0 for an empty one, not the index.
            if (ChildList_Count(list) <= 0) {
                return 0;
            }
            ChildList_Select(list, Clamp32(b), nullptr);
            return 1;
        case UiProp_BoxWord: box->word = b; return b;
        case UiProp_Style:
        case UiProp_Rect:
        case UiProp_Background: return Ui_Send(&box->frame.head, msg, a, b, c);
        case UiProp_Modal:
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = object;
            }
            return 1;
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Adjust:
        if (a == UiProp_FocusRow || a == UiProp_FocusColumn) {
            return BoxCycle(box, b);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Activate: ChildList_SendAll(list, msg, a, b, c); return 1;
    case UiMsg_Paint:
        Ui_Send(&box->frame.head, msg, a, b, 0);
        // A title without a style is left out, so a box can do without one. The order puts the
        // frame underneath, then the title, then the buttons.
        if (box->title.frame.style != nullptr) {
            Ui_Send(&box->title.head, msg, a, b, 0);
        }
        ChildList_SendAll(list, msg, a, b, 0);
        return 1;
    case UiMsg_PaintFocus: ChildList_SendAll(list, msg, a, b, 0); return 1;
    case UiMsg_Append: return ChildList_Append(list, Ui_Ptr<UiObject>(c));
    case UiMsg_Ok:
        // The first button means cancel; any other button, or no selection at all, means done. The
        // verdict goes to the owner, not straight to the box. A page record without its own
        // handling passes it back to its modal box, where the cases below close it, so a page's
        // own procedure can act on the answer first.
        return Ui_Send(object->owner,
                       ChildList_Current(list, nullptr) != nullptr && ChildList_CurrentIndex(list) == 0 ? UiMsg_Cancel
                                                                                                        : UiMsg_Done,
                       a, b, c);
    case UiMsg_Cancel: BoxClose(box); return 1;
    case UiMsg_Done:
        // The owner is updated before the box closes because BoxClose paints the owner, which
        // should then show the new values.
        Ui_Send(object->owner, UiMsg_Update, 0, 0, 0);
        BoxClose(box);
        return 1;
    default: return ChildList_SendCurrent(list, msg, a, b, c);
    }
}

// ---- Switcher ---------------------------------------------------------------------------------

void Switcher_InitStatic(Switcher* switcher, UiProc procedure, UiObject* owner)
{
    *switcher = Switcher{};
    // The record has just been reset, so this must run before children are appended. A null
    // procedure selects the class's own.
    UiObject_InitStatic(&switcher->head, procedure != nullptr ? procedure : &Switcher_Proc, &Switcher_Proc, owner);
    ChildList_Create(&switcher->children, nullptr, nullptr, &switcher->head);
}

// With two or more children, selects one, activates it and then paints it, even if it was already
// the selected one. Activation comes first because a page closes a leftover modal box there, which
// would otherwise be painted. With a single child there is nothing to switch, so the index becomes
// a focus position inside that child.
intptr_t Switcher_ShowChild(Switcher* s, intptr_t index, UiObject** out)
{
    ChildList* list = &s->children;
    if (ChildList_Count(list) > 1) {
        UiObject* child = nullptr;
        const int32_t at = ChildList_Select(list, Clamp32(index), &child);
        Ui_Send(child, UiMsg_Activate, 0, 0, 0);
        Ui_Send(child, UiMsg_Paint, 0, 0, 0);
        if (out != nullptr) {
            *out = child;
        }
        return at;
    }
    return ChildList_SendCurrent(list, UiMsg_Set, UiProp_Focus, index, Ui_Word(out));
}

intptr_t Switcher_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Switcher* s = UiObject_AsClass<Switcher>(object, &Switcher_Proc);
    ChildList* list = &s->children;
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_ChildIndex || a == UiProp_Current) {
            return CurrentIndexOut(list, c);
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Set:
        if (a == UiProp_ChildIndex) {
            return Switcher_ShowChild(s, b, Ui_Ptr<UiObject*>(c));
        }
        // Unlike UiProp_ChildIndex, this changes the selection silently: the child is neither
        // activated nor painted.
        if (a == UiProp_Current) {
            UiObject* child = nullptr;
            const int32_t at = ChildList_Select(list, Clamp32(b), &child);
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = child;
            }
            return at;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    // The answer is the last index in the list, whether or not the append was accepted, so it
    // names the given object only if that was newly added.
    case UiMsg_Append: ChildList_Append(list, Ui_Ptr<UiObject>(c)); return ChildList_Count(list) - 1;
    case UiMsg_SendToChild: return Ui_Send(&list->head, msg, a, b, c);
    case UiMsg_BroadcastLevel: Ui_Send(&list->head, msg, a, b, c); return 1;
    case UiMsg_Build: {
        int guard = 0;
        // Building must reach the hidden children as well, so this walks the sibling chain instead
        // of passing the message to the selected child. The guard ends a chain that loops.
        for (UiObject* o = object->firstChild; o != nullptr && guard < 4096; o = o->next, ++guard) {
            Ui_Send(o, msg, a, b, c);
        }
        return 1;
    }
    default: return ChildList_SendCurrent(list, msg, a, b, c);
    }
}

// ---- PageRecord -------------------------------------------------------------------------------

void PageRecord_InitStatic(PageRecord* page, UiProc procedure, UiObject* owner, int32_t background)
{
    *page = PageRecord{};
    UiObject_InitStatic(&page->head, procedure != nullptr ? procedure : &PageBase_Proc, &PageBase_Proc, owner);
    page->background = background;
    ChildList_Create(&page->children, nullptr, nullptr, &page->head);
}

// An open modal box takes precedence: index sets and messages without a case of their own go to it
// directly, while other gets and sets reach it as the selected child. Activation, painting and
// updates still concern the whole page.
intptr_t PageBase_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    PageRecord* page = AsPage(object);
    ChildList* list = &page->children;
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Binding) {
            return ChildList_SendUntil(list, msg, a, b, c);
        }
        // A page edits the current channel unless its own procedure answers another.
        if (a == UiProp_PageChannel) {
            return UiHooks_CurrentChannel();
        }
        if (a == UiProp_Background) {
            return page->background;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Set:
        switch (a) {
        case UiProp_ChildIndex:
            if (page->modal != nullptr) {
                Ui_Send(page->modal, msg, a, b, c);
                return 1;
            }
            if (ChildList_Count(list) <= 0) {
                return 0;
            }
            ChildList_Select(list, Clamp32(b), nullptr);
            return 1;
        case UiProp_Background: page->background = static_cast<int32_t>(b); return 1;
        case UiProp_Modal:
            // A null box opens nothing and closes nothing; an open box leaves through
            // UiMsg_Remove.
            if (c == 0) {
                return 1;
            }
            return OpenModal(page, Ui_Ptr<UiObject>(c));
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    case UiMsg_Activate: Activate(page, a, b, c); return 1;
    case UiMsg_Update: {
        const UiMessage record{msg, a, b, c};
        // An update goes out as a broadcast from the first child, so it is not limited to the
        // selected one. A page without children has nothing to start from.
        if (object->firstChild != nullptr) {
            UiObject_Broadcast(object->firstChild, msg, &record);
        }
        return 1;
    }
    // The drawing is handed to the screen painter as a callback, which then produces the whole
    // picture through PaintWholePage.
    case UiMsg_Paint: ScreenPainter_PaintPage(object, &PaintWholePage, object, a, b); return 1;
    case UiMsg_PaintFocus: ChildList_SendAll(list, msg, a, b, 0); return 1;
    case UiMsg_Append: ChildList_Append(list, Ui_Ptr<UiObject>(c)); return ChildList_Count(list) - 1;
    case UiMsg_Remove:
        if (a == UiProp_Modal) {
            CloseModal(page);
        }
        return 1;
    default:
        if (page->modal != nullptr) {
            // The box receives the page in c, in place of the c that was sent.
            return Ui_SendPointer(page->modal, msg, a, b, object);
        }
        return ChildList_SendCurrent(list, msg, a, b, c);
    }
}

// ---- Hit tests --------------------------------------------------------------------------------

int Page_ChildIndexOfId(UiObject* page, int32_t id)
{
    // The result is a position among the body's children, not among the page's own. The first
    // child that answers the id wins; -1 stands for no body or no match.
    UiObject* body = BodyPanel(page);
    if (body == nullptr) {
        return -1;
    }
    int index = 0;
    for (UiObject* child = body->firstChild; child != nullptr && index < 4096; child = child->next, ++index) {
        if (Ui_Send(child, UiMsg_Get, UiProp_RowId) == id) {
            return index;
        }
    }
    return -1;
}

// Goes from point to row to id to child, because a row's place in the table need not be the
// child's place in the body: if the point lies in rows[4] with id 7 and body child 2 answers 7,
// the result is 2.
int Page_ChildAtPoint(int x, int y, UiObject* page, const LayoutRow* rows)
{
    const int row = LayoutRow_AtPoint(x, y, rows);
    return row < 0 ? -1 : Page_ChildIndexOfId(page, rows[row].id);
}

// Answers 1 when the point hits something and 0 otherwise. While a modal box is open the page's
// rows are not consulted, so a point beside the box has no effect on the page behind it.
int Page_HitTest(int x, int y, UiObject* page, const LayoutRow* rows)
{
    if (page == nullptr) {
        return 0;
    }
    UiObject* modal = PageRecord_Of(page)->modal;
    if (modal != nullptr) {
        // A notice that waits for OK has one button, which the hidden buttons' places do not match.
        UiRect pressOk{};
        if (Ui_SendPointer(modal, UiMsg_Get, UiProp_PressOkRect, 0, &pressOk) != 0) {
            const LayoutRow button{0, pressOk.x, pressOk.y, pressOk.w, pressOk.h, nullptr, nullptr, 0, 0, 0, nullptr};
            // A hit here answers 1 without sending any focus message, as there is no choice
            // between buttons.
            return LayoutRow_Holds(button, x, y) ? 1 : 0;
        }
        UiObject* first = nullptr;
        Ui_SendPointer(modal, UiMsg_Get, UiProp_FirstItem, 0, &first);
        int count = 0;
        for (UiObject* o = first; o != nullptr && count < 4096; o = o->next, ++count) {
            // Skipped items still advance count, so the index stays the item's place in the full
            // chain: after a label that refuses focus, the second button is 2, not 1.
            if (Ui_Send(o, UiMsg_Get, UiProp_NoFocus) != 0) {
                continue;
            }
            UiRect r{};
            Ui_SendPointer(o, UiMsg_Get, UiProp_Rect, 0, &r);
            const LayoutRow box{0, r.x, r.y, r.w, r.h, nullptr, nullptr, 0, 0, 0, nullptr};
            if (LayoutRow_Holds(box, x, y)) {
                Ui_Send(modal, UiMsg_Set, UiProp_Focus, count, 0);
                Ui_Send(modal, UiMsg_PaintFocus, 0, 0, 0);
                return 1;
            }
        }
        return 0;
    }
    const int child = Page_ChildAtPoint(x, y, page, rows);
    if (child < 0) {
        return 0;  // outside every row, or a row no child shows: nothing moves
    }
    // If this reaches a Panel, Panel_FocusChild may settle on a neighbour or leave the focus alone
    // when the child refuses it; the answer is 1 all the same.
    Ui_Send(page, UiMsg_Set, UiProp_Focus, child, 0);
    return 1;
}
