// A tree of list items shown through a fixed number of row widgets: the tree lends its panel's
// rows to the items that are visible now, scrolls when the focus would leave them, expands and
// collapses items, and keeps an optional scroll bar in step.
#pragma once

#include "panel/object/ChildList.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/LayoutRow.h"

#include <cstdint>

inline constexpr int kListItemLabelSize = 20;  // 19 characters and a terminating zero

struct ListItem {
    UiObject head;
    UiObject* rowWidget;   // 830: the panel row that shows the item now
    UiObject* model;       // 26
    const LayoutRow* row;  // 25, 38: value column and paint style of the value
    ChildList children;    // the sub-items
    int32_t image;         // 63
    char label[kListItemLabelSize];
    int32_t level;     // 23
    int32_t expanded;  // 24
};

struct ScrollBar {
    UiObject head;
    Frame track;
    Frame thumb;
};

struct TreeView {
    UiObject head;
    ListItem root;  // its children are the top-level items
    Panel panel;    // its children are the row widgets
    int32_t rowsLent;
    ListItem* current;
    ScrollBar* scrollBar;  // set by the owning page, or null
};

void ListItem_Create(ListItem* item, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ListItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
inline ListItem* ListItem_Of(UiObject* object) { return UiObject_AsClass<ListItem>(object, &ListItem_Proc); }

void ScrollBar_Init(ScrollBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
// Places the thumb for the tree's window and paints track and thumb.
void ScrollBar_Update(ScrollBar* bar, TreeView* tree);

void TreeView_Create(TreeView* tree, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t TreeView_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
void TreeView_SetScrollBar(TreeView* tree, ScrollBar* bar);
// The row that spans y becomes the focused one (a vertical move); -1 when no row spans y.
intptr_t TreeView_SelectRowAt(TreeView* tree, int y);

// Visible items (top-level items, each followed by its visible items when expanded).
int32_t TreeView_VisibleCount(TreeView* tree);
// Index of the item among the visible items, -1 when it is not visible.
int32_t TreeView_VisibleIndex(TreeView* tree, const ListItem* item);
