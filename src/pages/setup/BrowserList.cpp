/*
 * Builds a tree list shown through ten stacked rows with a scroll bar, and repaints just the rows
 * whose shown value has changed. A page calls BrowserList_Build once for a tree, then adds its
 * items one by one, a parent before its children, since an item is appended to its parent at once.
 * To follow outside changes, the caller takes a snapshot with BrowserList_KeepShown, lets the
 * items refresh, and hands the same snapshot to BrowserList_PaintChanged. Nothing here flushes the
 * screen; that is left to the caller.
 */
#include "pages/setup/BrowserList.h"

#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstring>

namespace {

// Shared by every browser list: a set of a style property changes all of them.
const FrameStyle g_rowsStyle{.marginX = 5, .marginY = 3, .colourA = kColourWell};
const FrameStyle g_rowStyle{.marginX = 5, .marginY = 2, .colourA = kColourWell, .focusColour = kColourWell};
const FrameStyle g_trackStyle{.colourA = kColourWell};
const FrameStyle g_thumbStyle{.colourA = kColourSelect};

// An item without a value draws its label only.
const LayoutRow kLabelRows[] = {
    {0, 0, 0, 0, 0, nullptr, nullptr, 0, 0, PaintReq_TextPtr, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

void Place(UiObject* o, UiRect r) { Ui_SetPointer(o, UiProp_Rect, &r); }

}  // namespace

void BrowserList_AddItem(ListItem* item, UiObject* parent, const char* label, int32_t image)
{
    ListItem_Create(item, nullptr, nullptr, parent);
    Ui_Append(parent, &item->head);
    if (label != nullptr) {
        Ui_SetText(&item->head, label);
    }
    if (image != 0) {
        Ui_Send(&item->head, UiMsg_Set, UiProp_Image, image);
    }
    // The label-only table holds one row, with id 0. BrowserList_AddValueItem calls this function
    // first and then replaces this layout by the row of its own id.
    Ui_SetLayout(&item->head, 0, kLabelRows);
}

void BrowserList_AddValueItem(ListItem* item, UiObject* parent, const char* label, ParamModel* model, int32_t id,
                              const ParamDescriptor* descriptors, const LayoutRow* layout)
{
    BrowserList_AddItem(item, parent, label, 0);
    ParamModel_Create(model, nullptr, nullptr, &item->head);
    Ui_SetDescriptors(&model->head, id, descriptors);
    Ui_SetPointer(&model->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
    Ui_SendPointer(&item->head, UiMsg_Set, UiProp_Binding, id, &model->head);
    Ui_SetLayout(&item->head, id, layout);
}

void BrowserList_AddScrollbar(ScrollBar* bar, UiObject* owner)
{
    ScrollBar_Init(bar, nullptr, nullptr, owner);
    Ui_SetPointer(&bar->track.head, UiProp_Style, &g_trackStyle);
    Ui_SetPointer(&bar->thumb.head, UiProp_Style, &g_thumbStyle);
    Place(&bar->track.head, kBrowserBarRect);
    Place(&bar->thumb.head, kBrowserBarRect);
}

void BrowserList_AddRows(Panel* panel, UiObject* owner, ListRow (&rows)[kBrowserRows])
{
    (void)owner;  // the panel is the tree's own part; its owner is set when the tree is made
    Ui_SetPointer(&panel->head, UiProp_Style, &g_rowsStyle);
    Place(&panel->head, kBrowserRowsRect);
    for (ListRow& row : rows) {
        ListRow_Create(&row, nullptr, nullptr, &panel->head);
        Ui_SetPointer(&row.head, UiProp_Style, &g_rowStyle);
        Ui_Append(&panel->head, &row.head);
        Ui_Send(&row.head, UiMsg_Set, UiProp_Font, kBrowserFont);
        row.normalFont = kBrowserFont;
        row.focusFont = kBrowserFocusFont;
        Ui_Send(&row.head, UiMsg_Set, UiProp_TextColour, kColourInk);
        Ui_Send(&row.head, UiMsg_Set, UiProp_FocusColour, kColourAlert);
        Ui_Send(&row.head, UiMsg_Set, UiProp_Focus, 0);
    }
    // Ten rows of 18 take 180 of the panel's height of 188, so a change of the row height or count
    // has to be checked against kBrowserRowsRect.
    Ui_Send(&panel->head, UiMsg_Layout, kLayoutVertical, kBrowserRowHeight);
    // The list opens on its first row, so that row shows the focus before any key.
    Panel_FocusChild(panel, 0, false, nullptr);
    Ui_Send(&rows[0].head, UiMsg_Set, UiProp_Focus, 1);
}

void BrowserList_Build(TreeView* tree, ListRow (&rows)[kBrowserRows], ScrollBar* bar)
{
    BrowserList_AddRows(&tree->panel, &tree->head, rows);
    BrowserList_AddScrollbar(bar, &tree->head);
    TreeView_SetScrollBar(tree, bar);
}

// Entries of items without a model are cleared to 0 and empty text, so shown[] never holds
// leftovers of an earlier snapshot.
void BrowserList_KeepShown(ListItem* items, int count, BrowserListShown* shown)
{
    for (int i = 0; i < count; ++i) {
        BrowserListShown& s = shown[i];
        s = BrowserListShown{};
        ListItem& item = items[i];
        if (item.model == nullptr) {
            continue;
        }
        // The item's own answer: a pair item gives both of its words here, not just the upper.
        s.value = Ui_Send(&item.head, UiMsg_Get, UiProp_Value);
        const ParamModel* m = ParamModel_Of(item.model);
        if (m != nullptr && m->text != nullptr && m->textSize > 0) {
            Ui_CopyText(s.text, sizeof s.text, m->text);
        }
    }
}

// The snapshot must come from the same items in the same order, because entry i is compared with
// item i.
bool BrowserList_PaintChanged(ListItem* items, int count, const BrowserListShown* shown)
{
    BrowserListShown now{};
    bool painted = false;
    for (int i = 0; i < count; ++i) {
        ListItem& item = items[i];
        // An item without a row widget is not on screen, so there is nothing to paint for it even
        // when its value has changed.
        if (item.model == nullptr || item.rowWidget == nullptr) {
            continue;
        }
        // Reading the present state through the same function keeps both sides alike: the same
        // source for the value and the same cut of the text. It also clears what the previous item
        // left in now.
        BrowserList_KeepShown(&item, 1, &now);
        if (now.value == shown[i].value && std::strncmp(now.text, shown[i].text, sizeof now.text) == 0) {
            continue;
        }
        Ui_Send(&item.head, UiMsg_Paint);
        painted = true;
    }
    return painted;
}
