// The browser lists of the Setup and Utility pages: a tree view shown through ten stacked rows
// with a scroll bar beside them, built item by item. Items are plain list items (folders, actions)
// or value items bound to a parameter object of their own.
#pragma once

#include "panel/draw/Palette.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/TreeView.h"

#include <cstdint>

inline constexpr int kBrowserRows = 10;
inline constexpr int kBrowserRowHeight = 18;
inline constexpr UiRect kBrowserRowsRect{7, 22, 289, 188};
inline constexpr UiRect kBrowserBarRect{298, 22, 13, 188};
inline constexpr int32_t kBrowserFont = 3;
inline constexpr int32_t kBrowserFocusFont = 4;
inline constexpr int32_t kImageFolder = 41;

// The list item of a label (and an image when not 0), appended to parent (a list item or the
// tree's root item); its layout row is the default row that only draws the label.
void BrowserList_AddItem(ListItem* item, UiObject* parent, const char* label, int32_t image);
// A list item with a value: the object is created (owner the item) with the descriptor row of
// id and ParamNotifyHub as its notify target, bound to the item, and the item placed by the
// layout row of id.
void BrowserList_AddValueItem(ListItem* item, UiObject* parent, const char* label, ParamModel* model, int32_t id,
                              const ParamDescriptor* descriptors, const LayoutRow* layout);
// The scroll bar beside the rows.
void BrowserList_AddScrollbar(ScrollBar* bar, UiObject* owner);
// The row panel with its ten rows stacked top-down; the focus starts on the first row.
void BrowserList_AddRows(Panel* panel, UiObject* owner, ListRow (&rows)[kBrowserRows]);
// Both of the above for a tree: rows, scroll bar, and the bar given to the tree.
void BrowserList_Build(TreeView* tree, ListRow (&rows)[kBrowserRows], ScrollBar* bar);

// What a value item shows: its value and, for a text value, the first bytes of its text.
inline constexpr int kBrowserShownText = 32;
struct BrowserListShown {
    intptr_t value;
    char text[kBrowserShownText];
};
// Takes what each of the count items shows into shown[0..count).
void BrowserList_KeepShown(ListItem* items, int count, BrowserListShown* shown);
// Paints again, whole, each row on screen whose item shows something else than it did when
// shown[] was taken: a value changed by another station or the unit appears on the open page
// as it arrives. True when a row was painted (the caller flushes).
bool BrowserList_PaintChanged(ListItem* items, int count, const BrowserListShown* shown);
