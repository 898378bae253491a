/*
 * Shows a tree of items through a fixed set of row widgets and handles the messages that open,
 * browse and paint it. The first activation opens the root, makes its first child current and
 * lends out rows; from then on the current item and the panel's focus row together fix which
 * stretch of the visible list is on screen. Vertical moves change the current item, horizontal
 * ones expand or collapse it, and both may lend the rows again before repainting. Items find their
 * tree by asking up through their owners, while messages the tree doesn't handle itself go down to
 * the root item.
 */
#include "panel/widgets/TreeView.h"

#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/TextWidgets.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <vector>

namespace {

// Trees are small (a settings menu): the deepest walk stays far below this.
constexpr int kMaxDepth = 64;

// An item may have a procedure of its own as long as its base is the list item procedure, so both
// slots are compared.
bool IsItem(const UiObject* o) { return o != nullptr && (o->proc == &ListItem_Proc || o->baseProc == &ListItem_Proc); }

// Answers null for a null object or one of another class, so callers can pass whatever a child
// list returns.
ListItem* AsItem(UiObject* o) { return IsItem(o) ? UiObject_AsClass<ListItem>(o, &ListItem_Proc) : nullptr; }

// Calls fn for the children in list order, which is also their order on screen. Children that are
// not list items are skipped, so a position in this walk can differ from the index in the child
// list.
template <typename Fn>
void EachChild(ListItem* item, Fn&& fn)
{
    for (int32_t i = 0; i < ChildList_Count(&item->children); ++i) {
        ListItem* child = AsItem(ChildList_At(&item->children, i));
        if (child != nullptr) {
            fn(child);
        }
    }
}

// Adds each child before its own children, so with A open over A1 and A2, and B after it, the
// order is A, A1, A2, B. The item passed in is not added, which keeps the root out of the list.
void CollectVisible(ListItem* item, std::vector<ListItem*>* out, int depth)
{
    if (depth > kMaxDepth) {
        return;
    }
    EachChild(item, [&](ListItem* child) {
        out->push_back(child);
        if (child->expanded != 0) {
            CollectVisible(child, out, depth + 1);
        }
    });
}

// Built anew on each call and not cached. A list taken before an expand or collapse is out of date
// afterwards and must be fetched again.
std::vector<ListItem*> Visible(TreeView* tree)
{
    std::vector<ListItem*> v;
    CollectVisible(&tree->root, &v, 0);
    return v;
}

int32_t IndexIn(const std::vector<ListItem*>& v, const ListItem* item)
{
    const auto it = std::find(v.begin(), v.end(), item);
    return it == v.end() ? -1 : static_cast<int32_t>(it - v.begin());
}

// Unlike CollectVisible, this also enters collapsed items, so it reaches items that have no place
// on screen.
void EachItemDeep(ListItem* item, int depth, void (*fn)(ListItem*, intptr_t), intptr_t arg)
{
    if (depth > kMaxDepth) {
        return;
    }
    EachChild(item, [&](ListItem* child) {
        fn(child, arg);
        EachItemDeep(child, depth + 1, fn, arg);
    });
}

// The request climbs from owner to owner until the tree writes its own address through the
// pointer. The result stays null if nothing on the way answers, so callers check it.
TreeView* TreeOf(ListItem* item)
{
    TreeView* tree = nullptr;
    UiObject_Send(item->head.owner, UiMsg_Get, UiProp_Tree, 0, Ui_Word(&tree));
    return tree;
}

// ---- ListItem -----------------------------------------------------------------------------------

intptr_t ModelId(ListItem* item) { return item->model != nullptr ? Ui_Send(item->model, UiMsg_Get, UiProp_Id) : 0; }

// Takes whatever the item doesn't handle itself. A base procedure other than ListItem_Proc is
// called directly; if the base is ListItem_Proc, calling it would come straight back here without
// end. Otherwise the current child gets the message, and an item without one falls back to the
// default procedure.
intptr_t ItemOther(ListItem* item, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &item->head;
    if (self->proc != &ListItem_Proc && self->baseProc != &ListItem_Proc && self->baseProc != nullptr) {
        return self->baseProc(self, msg, a, b, c);
    }
    UiObject* current = ChildList_Current(&item->children, nullptr);
    return current != nullptr ? Ui_Send(current, msg, a, b, c) : UiObject_DefaultProc(self, msg, a, b, c);
}

intptr_t SetExpanded(ListItem* item, intptr_t b, intptr_t c);

// Needs a model, a layout row and a lent row widget; without one of them nothing is drawn. The
// left edge is set to the layout row's x, so values line up in one column however deep the item
// is.
void PaintItemValue(ListItem* item, int msg)
{
    if (item->model == nullptr || item->row == nullptr || item->rowWidget == nullptr) {
        return;
    }
    Ui_Send(item->rowWidget, UiMsg_Set, UiProp_Left, item->row->x);
    Ui_PaintWidget(msg, item->row->style, 0, item);
}

// An item with a procedure of its own paints itself (greyed items, fields with their own text);
// it comes back to the class's paint through its base, which paints its children in turn. Trees
// are shallow and loop-free (a list refuses to append an item twice), so the sends stay bounded.
bool OwnPaint(const ListItem* item) { return item->head.proc != &ListItem_Proc; }

// Draws this item if it has a row, then its children if it is open. An item without a row still
// passes the paint on, because the root never gets a row and an open item scrolled off the top may
// have children on screen.
void PaintItem(ListItem* item, int msg, intptr_t a, intptr_t b, intptr_t c, int depth)
{
    UiObject* w = item->rowWidget;
    if (w != nullptr) {
        // The row widget is painted first, so that the arrow, picture and text are drawn over it.
        Ui_Send(w, UiMsg_Paint, 0, 0, 0);
        UiRect panel{};
        TreeView* tree = TreeOf(item);
        if (tree != nullptr) {
            panel = Frame_Rect(tree->panel.frame);
        }
        // Each level indents by 18: level 1 starts at panel.x and level 3 at panel.x + 36. The sum
        // is made in 64 bits so that it can't overflow an int32_t.
        Ui_Send(w, UiMsg_Set, UiProp_Left, int64_t{panel.x} - 18 + int64_t{18} * item->level);
        Ui_SetText(w, item->label);
        // Only an item that opens carries the expander; a leaf (a value or an action) has
        // nothing to open, and the same mark on it would promise a folder.
        if (item->children.count > 0) {
            Ui_PaintWidget(UiMsg_Paint, PaintReq_Arrow, item->expanded != 0 ? 1 : 3, item);
        }
        // The steps of 20 and 24 are taken whether or not an arrow or picture was drawn, so labels
        // of one level start at the same x, 44 right of the indent.
        Ui_Send(w, UiMsg_Adjust, UiProp_Left, 20);
        if (item->image != 0) {
            Ui_PaintWidget(UiMsg_Paint, PaintReq_Image, item->image, item);
        }
        Ui_Send(w, UiMsg_Adjust, UiProp_Left, 24);
        Ui_PaintWidget(UiMsg_Paint, PaintReq_TextPtr, 0, w);
        PaintItemValue(item, UiMsg_Paint);
    }
    if (item->expanded != 0 && depth < kMaxDepth) {
        EachChild(item, [&](ListItem* child) {
            if (OwnPaint(child)) {
                Ui_Send(&child->head, msg, a, b, c);
            } else {
                PaintItem(child, msg, a, b, c, depth + 1);
            }
        });
    }
}

// The focus paint walks the same open branches as the paint but draws only each row's widget and
// value, never its picture or label again.
void FocusPaintItem(ListItem* item, intptr_t a, intptr_t b, intptr_t c, int depth)
{
    // Rows without a model are passed over here, but their open children are still visited.
    if (item->model != nullptr && item->rowWidget != nullptr) {
        Ui_Send(item->rowWidget, UiMsg_Paint, 0, 0, 0);
        PaintItemValue(item, UiMsg_Paint);
    }
    if (item->expanded != 0 && depth < kMaxDepth) {
        EachChild(item, [&](ListItem* child) {
            if (OwnPaint(child)) {
                Ui_Send(&child->head, UiMsg_PaintFocus, a, b, c);
            } else {
                FocusPaintItem(child, a, b, c, depth + 1);
            }
        });
    }
}

// Tells the old model's notify target to swap the old id for the new one, with 0 as the new id
// when the item is being unbound. This must happen before item->model changes, because ModelId
// reads the old id from it.
void BindItem(ListItem* item, UiObject* model)
{
    if (item->model != nullptr) {
        UiObject* target = Ui_ModelNotifyTarget(item->model);
        if (target != nullptr) {
            const intptr_t newId = model != nullptr ? Ui_Send(model, UiMsg_Get, UiProp_Id) : 0;
            Ui_SendPointer(target, UiMsg_Rebind, ModelId(item), newId, item);
        }
    }
    item->model = model;
}

intptr_t ItemGet(ListItem* item, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &item->head;
    switch (a) {
    // One step of the climb that TreeOf starts: each item hands the request to its owner, and the
    // tree ends it.
    case UiProp_Tree: return Ui_Send(self->owner, UiMsg_Get, a, b, c);
    case UiProp_Level: return item->level;
    case UiProp_Expanded: return item->expanded;
    case UiProp_Record:
    case UiProp_Layout:
        if (c == 0) {
            return 0;
        }
        *Ui_Ptr<const LayoutRow*>(c) = item->row;
        return 1;
    // Unlike a value field, an item hands out its model whatever id is asked and answers whether
    // it matched.
    case UiProp_Binding:
        if (c != 0) {
            *Ui_Ptr<UiObject*>(c) = item->model;
        }
        // The null check matters because ModelId answers 0 for an unbound item, which would
        // otherwise match a request for id 0.
        return item->model != nullptr && ModelId(item) == b ? 1 : 0;
    case UiProp_Value:
    case UiProp_Offset:
    case UiProp_Text:
    case UiProp_TextBuffer:
    case UiProp_TextPtr: return item->model != nullptr ? Ui_Send(item->model, UiMsg_Get, a, b, c) : 1;
    case UiProp_Style:
    case UiProp_MarginX:
    case UiProp_MarginY:
    case UiProp_Font:
    case UiProp_TextColour:
    case UiProp_Rect:
    case UiProp_Align: return Ui_Send(item->rowWidget, UiMsg_Get, a, b, c);
    case UiProp_Image: return item->image;
    case UiProp_NoFocus: return 0;
    case UiProp_RowWidget:
        if (c != 0) {
            *Ui_Ptr<UiObject*>(c) = item->rowWidget;
        }
        return 1;
    default: break;
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(self, UiMsg_Get, a, b, c);
    }
    return ItemOther(item, UiMsg_Get, a, b, c);
}

intptr_t ItemSet(ListItem* item, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &item->head;
    switch (a) {
    case UiProp_Level: item->level = static_cast<int32_t>(b); return 1;
    case UiProp_Expanded: return SetExpanded(item, b, c);
    case UiProp_Record:
    case UiProp_Layout: {
        // The row is looked up before anything is stored, so a failed search answers 0 and leaves
        // the earlier layout row in place.
        const LayoutRow* row = LayoutRow_Find(Ui_Ptr<const LayoutRow>(c), static_cast<int32_t>(b));
        if (row == nullptr) {
            return 0;
        }
        item->row = row;
        return 1;
    }
    case UiProp_Binding: BindItem(item, Ui_Ptr<UiObject>(c)); return 1;
    case UiProp_Value:
    case UiProp_Text:
    case UiProp_TextBuffer: return item->model != nullptr ? Ui_Send(item->model, UiMsg_Set, a, b, c) : b;
    case UiProp_Image: item->image = static_cast<int32_t>(b); return 1;
    case UiProp_TextPtr: Ui_CopyText(item->label, sizeof item->label, Ui_Ptr<const char>(c)); return 1;
    // The widget is borrowed from the tree's panel. LendRows sets and clears it, and null means
    // the item is not on screen.
    case UiProp_RowWidget: item->rowWidget = Ui_Ptr<UiObject>(c); return 1;
    default: break;
    }
    if (Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(self, UiMsg_Set, a, b, c);
    }
    return ItemOther(item, UiMsg_Set, a, b, c);
}

// An open item passes the activation to its children and leaves its own model alone. A closed item
// updates its model and subscribes for its changes, so items below a closed branch wait until that
// branch is opened.
intptr_t ItemActivate(ListItem* item, intptr_t a, intptr_t b, intptr_t c)
{
    if (item->expanded != 0) {
        ChildList_SendAll(&item->children, UiMsg_Activate, a, b, c);
        return 1;
    }
    if (item->model != nullptr) {
        Ui_Send(item->model, UiMsg_Update, a, b, c);
        Ui_Subscribe(Ui_ModelNotifyTarget(item->model), ModelId(item), &item->head);
    }
    return 1;
}

// ---- TreeView -----------------------------------------------------------------------------------

TreeView* AsTree(UiObject* o) { return UiObject_AsClass<TreeView>(o, &TreeView_Proc); }

int32_t RowCount(TreeView* tree) { return ChildList_Count(&tree->panel.children); }
int32_t FocusRow(TreeView* tree) { return ChildList_CurrentIndex(&tree->panel.children); }

// Moves only the panel's focus. The current item and the lent rows stay as they were, so callers
// that shift the window follow this with LendRows.
void SetFocusRow(TreeView* tree, int64_t row) { Panel_FocusChild(&tree->panel, row, false, nullptr); }

// The unused second parameter is there to fit the callback type of EachItemDeep.
void ClearRowWidget(ListItem* item, intptr_t) { Ui_Send(&item->head, UiMsg_Set, UiProp_RowWidget, 0, 0); }

// Gives the panel's rows to the visible items from the one the focused row must show.
void LendRows(TreeView* tree)
{
    // Rows are taken back from the whole tree, collapsed branches included. An item that has just
    // been hidden would otherwise keep a widget that now belongs to another item and could paint
    // over it.
    EachItemDeep(&tree->root, 0, &ClearRowWidget, 0);
    tree->rowsLent = 0;
    const std::vector<ListItem*> visible = Visible(tree);
    // A current item that is null or not visible counts as index 0, and so does a missing focus in
    // the next line.
    const int32_t k = std::max(IndexIn(visible, tree->current), 0);
    int32_t r = std::max(FocusRow(tree), 0);
    if (k < r) {
        // Fewer items above the current one than rows above the focus: start at the first item.
        r = k;
        SetFocusRow(tree, r);
    }
    // The window starts so that the current item falls on the focus row: with the current item at
    // index 5 and the focus on row 2, row 0 shows item 3.
    const int32_t start = k - r;
    const int32_t rows = RowCount(tree);
    // Stops at the last row or the last visible item, whichever comes first. rowsLent then tells
    // how many rows from the top are in use.
    for (int32_t i = 0; i < rows && start + i < static_cast<int32_t>(visible.size()); ++i) {
        UiObject* rowWidget = ChildList_At(&tree->panel.children, i);
        Ui_SetPointer(&visible[size_t(start + i)]->head, UiProp_RowWidget, rowWidget);
        ++tree->rowsLent;
    }
}

void Open(TreeView* tree)
{
    // Expanding fails while the root has no children, so root.expanded stays 0 and the next
    // activation tries to open the tree again.
    SetExpanded(&tree->root, 1, 0);
    tree->current = AsItem(ChildList_At(&tree->root.children, 0));
    LendRows(tree);
}

void UpdateScrollBar(TreeView* tree)
{
    if (tree->scrollBar != nullptr) {
        ScrollBar_Update(tree->scrollBar, tree);
    }
}

// Moves the current item by d places in the visible list, held within its ends, and answers the
// focus row. Going up from the first top-level item returns early without a repaint.
intptr_t MoveVertical(TreeView* tree, int64_t d)
{
    const std::vector<ListItem*> visible = Visible(tree);
    if (visible.empty() || tree->current == nullptr) {
        return FocusRow(tree);
    }
    if (d < 0 && tree->current == AsItem(ChildList_At(&tree->root.children, 0))) {
        return FocusRow(tree);
    }
    const int64_t from = std::max(IndexIn(visible, tree->current), 0);
    const int64_t to = std::clamp<int64_t>(from + d, 0, static_cast<int64_t>(visible.size()) - 1);
    tree->current = visible[size_t(to)];
    const int64_t r = FocusRow(tree);
    const int64_t n = RowCount(tree);
    // With 8 rows, the focus on row 7 and d = 1, row 8 doesn't exist. The focus stays on row 7 and
    // the rows are lent again one item further down.
    if (r + d < 0 || r + d > n - 1) {
        LendRows(tree);  // the window scrolls; the focus row stays
    } else if (r + d < tree->rowsLent) {
        // Sent to the panel and not to the tree, because the tree answers the same adjustment by
        // calling this function. The check before it keeps the focus off rows that show no item,
        // as when going down from the last item of a short list.
        Ui_Send(&tree->panel.head, UiMsg_Adjust, UiProp_FocusRow, d, 0);
    }
    UpdateScrollBar(tree);
    Ui_Send(&tree->head, UiMsg_Paint, 0, 0, 0);
    return FocusRow(tree);
}

intptr_t MoveHorizontal(TreeView* tree, intptr_t d)
{
    if (tree->current == nullptr) {
        return 0;
    }
    const int32_t n = RowCount(tree);
    // Both states are read before the change, since the code below compares them with what the
    // expand or collapse leaves behind.
    const bool allLent = tree->rowsLent >= n;
    const bool wasExpanded = tree->current->expanded != 0;
    // Collapsing an item that is already closed can move tree->current to its parent during this
    // call, so the current item must be read again afterwards.
    const intptr_t answer = Ui_Send(&tree->current->head, UiMsg_Set, UiProp_Expanded, d > 0 ? 1 : 0, 0);
    if (d > 0 && !wasExpanded && tree->current->expanded != 0 && FocusRow(tree) == n - 1) {
        SetFocusRow(tree, std::max(FocusRow(tree) - 3, 0));  // room below for the new children
    }
    LendRows(tree);
    // A collapse can leave empty rows at the bottom of a panel that was full. The focus is then
    // moved so that the window fills up again, and the rows are lent a second time.
    if (d < 0 && allLent) {
        const std::vector<ListItem*> visible = Visible(tree);
        const int32_t k = std::max(IndexIn(visible, tree->current), 0);
        const int32_t total = static_cast<int32_t>(visible.size());
        int32_t focus = FocusRow(tree);
        if (tree->rowsLent < n && total >= n) {
            // With 8 rows, 9 items left, the current item at 5 and the focus on row 2, the window
            // starts at 3 and fills only 6 rows. The focus becomes 5 - 9 + 8 = 4, so the window
            // starts at 1 and ends with item 8 in the last row.
            focus = k - total + n;  // the last visible item in the last row
        } else if (tree->rowsLent < n) {
            // The whole list fits, so the focus row equals the item's index and the list starts in
            // the top row.
            focus = k;
        } else {
            focus = std::min(focus, k);
        }
        SetFocusRow(tree, focus);
        LendRows(tree);
    }
    UpdateScrollBar(tree);
    Ui_Send(&tree->head, UiMsg_Paint, 0, 0, 0);
    return answer;
}

// Unpacks a message stored by the tree's update and sends it to one item, because EachItemDeep can
// carry only a single argument.
void PollItem(ListItem* item, intptr_t record)
{
    const UiMessage* m = Ui_Ptr<const UiMessage>(record);
    Ui_Send(&item->head, static_cast<int>(m->msg), m->a, m->b, m->c);
}

// The panel's frame is drawn only for a full paint; a focus paint skips it. The root comes last,
// so the items are drawn over the panel, and it passes the message to its children.
intptr_t PaintTree(TreeView* tree, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Paint) {
        Ui_SendPointer(&tree->panel.frame.head, UiMsg_Paint, a, b, &tree->panel);
    }
    Ui_Send(&tree->panel.head, UiMsg_Layout, UiProp_X, tree->panel.frame.x);
    Ui_Send(&tree->panel.head, UiMsg_Layout, UiProp_Width, tree->panel.frame.width);
    if (tree->scrollBar != nullptr) {
        ScrollBar_Update(tree->scrollBar, tree);
    }
    Ui_Send(&tree->root.head, msg, a, b, c);
    return 1;
}

// Collapsing an item that is collapsed already closes its parent: the tree moves up to the
// parent (counting the visible rows between them, so expanded siblings above do not mislead the
// move) and the parent collapses. Top-level items have no parent to close.
intptr_t SetExpanded(ListItem* item, intptr_t b, intptr_t c)
{
    if (b != 0) {
        if (ChildList_Count(&item->children) <= 0) {
            return 0;
        }
        item->expanded = 1;
        // Must follow the change of expanded, because ItemActivate goes to the children only when
        // the item is open. This is how newly shown items update their models and subscribe.
        Ui_Send(&item->head, UiMsg_Activate, 0, 0, 0);
        return 1;
    }
    if (item->expanded != 0) {
        item->expanded = 0;
        return 1;
    }
    TreeView* tree = TreeOf(item);
    UiObject* owner = item->head.owner;
    // Only an item whose owner is an ordinary list item goes on. The root and the top-level items
    // stop here, so the root itself can't be closed this way.
    if (tree == nullptr || owner == &tree->head || owner == &tree->root.head || !IsItem(owner)) {
        return 0;
    }
    ListItem* parent = AsItem(owner);
    const std::vector<ListItem*> visible = Visible(tree);
    const int32_t at = IndexIn(visible, item);
    const int32_t up = IndexIn(visible, parent);
    if (at < 0 || up < 0 || up >= at) {
        return 0;
    }
    // With the parent at index 2 and the item at 6, this moves by -4. The move starts from the
    // tree's current item, so the parent is reached only if this item was current; the check below
    // stops the collapse otherwise.
    Ui_Send(&tree->head, UiMsg_Adjust, UiProp_FocusRow, up - at, 0);
    if (tree->current != parent) {
        return 0;
    }
    return Ui_Send(&parent->head, UiMsg_Set, UiProp_Expanded, 0, c);
}

}  // namespace

// ---- ListItem -----------------------------------------------------------------------------------

void ListItem_Create(ListItem* item, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(item, &ListItem_Proc, procedure, baseProcedure, owner);
    ChildList_Create(&item->children, nullptr, nullptr, &item->head);
}

intptr_t ListItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ListItem* item = UiObject_AsClass<ListItem>(object, &ListItem_Proc);
    switch (msg) {
    case UiMsg_Get: return ItemGet(item, a, b, c);
    case UiMsg_Set: return ItemSet(item, a, b, c);
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            return item->model != nullptr ? Ui_Send(item->model, msg, a, b, c) : 0;
        }
        return ItemOther(item, msg, a, b, c);
    case UiMsg_Activate: return ItemActivate(item, a, b, c);
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            if (item->rowWidget != nullptr) {
                // Passing kMaxDepth as the depth keeps the walk from entering the children, so a
                // changed model redraws this one row and no others.
                FocusPaintItem(item, 0, 0, 0, kMaxDepth);
            }
            return 1;
        }
        ItemOther(item, msg, a, b, c);
        return 1;
    case UiMsg_Update:
        if (item->model != nullptr) {
            Ui_Send(item->model, msg, a, b, c);
        }
        return 1;
    case UiMsg_Paint: PaintItem(item, msg, a, b, c, 0); return 1;
    case UiMsg_PaintFocus: FocusPaintItem(item, a, b, c, 0); return 1;
    case UiMsg_Append: {
        UiObject* child = Ui_Ptr<UiObject>(c);
        if (ChildList_Append(&item->children, child) < 0) {
            return 0;
        }
        // An owner given at creation is kept. TreeOf and the collapse to the parent both follow
        // the owner, so it should be the item that holds the child.
        if (child->owner == nullptr) {
            child->owner = object;
        }
        // Only the child's own level is set, not the levels below it. Append a parent before its
        // children, or they keep a level counted from the parent's old one.
        Ui_Send(child, UiMsg_Set, UiProp_Level, int64_t{item->level} + 1);
        return 1;
    }
    case UiMsg_Ok:
        // An item with a model passes the key to its current child. One without a model toggles,
        // and since an open item is always closed here, this path never reaches the step that
        // closes the parent.
        if (item->model != nullptr) {
            return ChildList_SendCurrent(&item->children, msg, a, b, c);
        }
        return SetExpanded(item, item->expanded == 0 ? 1 : 0, c);
    default: return ItemOther(item, msg, a, b, c);
    }
}

// ---- ScrollBar ----------------------------------------------------------------------------------

void ScrollBar_Init(ScrollBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    *bar = ScrollBar{};
    UiObject_Init(&bar->head, procedure, baseProcedure, owner);
    // Both frames are owned by the bar. Their place must be set elsewhere: ScrollBar_Update reads
    // the track's y and height and writes only the thumb's y, height and hidden flag.
    Frame_CreatePart(&bar->track, &bar->head);
    Frame_CreatePart(&bar->thumb, &bar->head);
}

void ScrollBar_Update(ScrollBar* bar, TreeView* tree)
{
    const std::vector<ListItem*> visible = Visible(tree);
    const int64_t total = static_cast<int64_t>(visible.size());
    const int64_t before = std::max(IndexIn(visible, tree->current), 0);
    const int64_t rows = RowCount(tree);
    const int64_t focus = std::max(FocusRow(tree), 0);
    const int64_t trackY = bar->track.y;
    const int64_t trackH = bar->track.height;
    // The thumb covers the share of the list that is on screen: a track of 200 with 8 rows and 20
    // items gives 80. When everything fits, the division is skipped, which also covers an empty
    // list.
    int64_t thumbH = total <= rows ? trackH : trackH * rows / total;
    // before - focus is the index of the item in the top row. If it is 7 of 20 on a track of 200,
    // the thumb starts 70 below the track's top.
    int64_t thumbY = before - focus < 1 ? trackY : trackH * (before - focus) / total + trackY;
    thumbH = std::min(thumbH, trackH);
    thumbY = std::max(thumbY, trackY);
    // Rounding down can leave a gap of one at the end: a track of 100 from y 0, 8 rows and 13
    // items give height 61 and, at the last window, y 38. The sum with 1 reaches 100, so y becomes
    // 39 and the thumb touches the bottom.
    if (trackY + trackH <= thumbY + 1 + thumbH) {
        thumbY = trackY + trackH - thumbH;
    }
    bar->thumb.y = static_cast<int32_t>(thumbY);
    bar->thumb.height = static_cast<int32_t>(thumbH);
    // A list that does not scroll shows no bar: its track alone is the list's well, and a thumb
    // as long as the track would be a slab that says nothing.
    bar->thumb.hidden = total <= rows ? 1 : 0;
    Ui_Send(&bar->track.head, UiMsg_Paint, 0, 0, 0);
    Ui_Send(&bar->thumb.head, UiMsg_Paint, 0, 0, 0);
}

// ---- TreeView -----------------------------------------------------------------------------------

void TreeView_Create(TreeView* tree, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(tree, &TreeView_Proc, procedure, baseProcedure, owner);
    // The root is owned by the tree, so a request that climbs from any depth of owners ends at
    // TreeView_Proc.
    ListItem_Create(&tree->root, nullptr, nullptr, &tree->head);
    Panel_Create(&tree->panel, nullptr, nullptr, &tree->head);
}

void TreeView_SetScrollBar(TreeView* tree, ScrollBar* bar) { tree->scrollBar = bar; }

int32_t TreeView_VisibleCount(TreeView* tree) { return static_cast<int32_t>(Visible(tree).size()); }

int32_t TreeView_VisibleIndex(TreeView* tree, const ListItem* item) { return IndexIn(Visible(tree), item); }

intptr_t TreeView_SelectRowAt(TreeView* tree, int y)
{
    for (int32_t i = 0; i < RowCount(tree); ++i) {
        UiObject* row = ChildList_At(&tree->panel.children, i);
        UiRect r{};
        Ui_SendPointer(row, UiMsg_Get, UiProp_Rect, 0, &r);
        // Both edges count as inside, so where one row ends at the y at which the next begins, the
        // earlier row is chosen.
        if (r.y <= y && int64_t{y} <= int64_t{r.y} + r.h) {
            return MoveVertical(tree, int64_t{i} - FocusRow(tree));
        }
    }
    return -1;
}

intptr_t TreeView_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    TreeView* tree = AsTree(object);
    UiObject* root = &tree->root.head;
    UiObject* current = tree->current != nullptr ? &tree->current->head : nullptr;
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_Tree:
            if (c != 0) {
                *Ui_Ptr<TreeView*>(c) = tree;
            }
            return 1;
        case UiProp_ChildIndex:
            if (c != 0) {
                *Ui_Ptr<ListItem*>(c) = tree->current;
            }
            return 1;
        case UiProp_Value: return Ui_Send(current, msg, a, b, c);
        case UiProp_ColourA:
        case UiProp_Rect: return Ui_Send(&tree->panel.head, msg, a, b, c);
        // Reading the focus row asks the panel, while adjusting it on the tree runs a whole
        // vertical move that also changes the current item.
        case UiProp_FocusRow: return Ui_Send(&tree->panel.head, UiMsg_Get, UiProp_Focus, 0, 0);
        case UiProp_Proc:
        case UiProp_BaseProc: return UiObject_DefaultProc(object, msg, a, b, c);
        default: return Ui_Send(root, msg, a, b, c);
        }
    case UiMsg_Set:
        switch (a) {
        case UiProp_Value: return Ui_Send(current, msg, a, b, c);
        case UiProp_ColourA:
        case UiProp_Rect: return Ui_Send(&tree->panel.head, msg, a, b, c);
        case UiProp_Proc:
        case UiProp_BaseProc: return UiObject_DefaultProc(object, msg, a, b, c);
        default: return Ui_Send(root, msg, a, b, c);
        }
    case UiMsg_Adjust:
        switch (a) {
        case UiProp_Value: return Ui_Send(current, msg, a, b, c);
        case UiProp_FocusRow: return MoveVertical(tree, b);
        case UiProp_FocusColumn: return MoveHorizontal(tree, b);
        default: return Ui_Send(root, msg, a, b, c);
        }
    case UiMsg_Activate:
        if (tree->root.expanded == 0) {
            Open(tree);
        }
        ChildList_SendAll(&tree->root.children, UiMsg_Activate, a, b, 0);
        return 1;
    case UiMsg_Update: {
        // The record lives on the stack, which is enough because the walk finishes before this
        // case returns. Hidden items get the update too.
        const UiMessage record{msg, a, b, c};
        EachItemDeep(&tree->root, 0, &PollItem, Ui_Word(&record));
        return 1;
    }
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return PaintTree(tree, msg, a, b, c);
    case UiMsg_Ok: return Ui_Send(current, msg, a, b, c);
    // An append sent to the tree lands here and goes to the root, so the new child becomes a
    // top-level item.
    default: return Ui_Send(root, msg, a, b, c);
    }
}
