/*
 * Runs the page that edits the preset library: storing, renaming, deleting and protecting. OK on
 * the folder or preset field opens that field's menu, and OK in the menu hands the focused row's
 * code to the library, which may finish at once or leave the operation waiting for a typed name.
 * The name's arrival is a Set message to the page, which then runs the operation held in the
 * library state. Cancel goes to the keyboard first, then to a box, then to the open menu. Closing
 * a menu makes the header the page's current child again.
 */
#include "pages/presets/StorePage.h"

#include "device/notify/UiNotify.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/presets/PresetLib.h"
#include "pages/presets/PresetMsgBox.h"
#include "pages/presets/RecallPage.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/Keyboard.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

StorePageRecord StorePage;

// The row with null text ends the table, so new rows go before it. BuildMenu also stops at
// kStoreMenuMax rows, and a row beyond that would not appear. Items are built in table order, so
// an item's index is also its row's index.
const StoreMenuRow StoreFolderMenuRows[] = {
    {"New folder...", PresetOp_NewFolder},
    {"Rename folder...", PresetOp_RenameFolder},
    {"Delete folder...", PresetOp_DeleteFolder},
    {"Protection", PresetOp_Protection},
    {"<Exit>", PresetOp_None},
    {nullptr, 0},
};

// Rows can be reordered without other changes, as MenuCode looks the code up at the focused
// position. PresetOp_Protection stands in both tables, so the code alone does not tell which menu
// it came from.
const StoreMenuRow StorePresetMenuRows[] = {
    {"Quick store", PresetOp_QuickStore},
    {"New...", PresetOp_StoreNew},
    {"New auto-name...", PresetOp_StoreAutoName},
    {"Rename...", PresetOp_Rename},
    {"Overwrite", PresetOp_Overwrite},
    {"Delete", PresetOp_Delete},
    {"Protection", PresetOp_Protection},
    {"<Exit>", PresetOp_None},
    {nullptr, 0},
};

namespace {

// Set on each row at every paint of the menu, in place of the colour given when it was built.
constexpr uint32_t kMenuAllowed = kColourWhite;
constexpr uint32_t kMenuRefused = kColourBody;
constexpr uint32_t kHeaderInk = kColourInk;
constexpr uint32_t kFocusedInk = kColourWhite;

const FrameStyle g_menuItemStyle{.marginX = 3, .colourA = kColourDark, .focusColour = kColourInk};

UiObject* Self() { return &StorePage.page.head; }
UiObject* Header() { return &StorePage.header.panel.head; }
UiObject* List() { return &StorePage.list.panel.head; }
UiObject* Modal() { return StorePage.page.modal; }
UiObject* KeyboardObject()
{
    Keyboard* k = Keyboard_Instance();
    return k != nullptr ? &k->head : nullptr;
}
// Being visible is not enough: the keyboard counts as this page's only while the page owns it. No
// keyboard instance at all counts as not shown.
bool KeyboardShown()
{
    UiObject* k = KeyboardObject();
    return k != nullptr && k->owner == Self() && Ui_Send(k, UiMsg_Get, UiProp_Hidden) == 0;
}

static_assert(offsetof(StoreMenu, panel) == 0);
StoreMenu* MenuOf(UiObject* object) { return UiObject_AsClassOf<StoreMenu, Panel>(object, &StoreMenu_Proc); }
// Any value other than the folder menu's answers the preset menu, so a caller must rule out -1
// first.
UiObject* MenuObject(int child)
{
    return child == StoreChild_FolderMenu ? &StorePage.folderMenu.panel.head : &StorePage.presetMenu.panel.head;
}
int32_t CurrentChild() { return ChildList_CurrentIndex(&StorePage.page.children); }

// Both menus get the paint unconditionally, since a hidden or covered one answers 0 without
// drawing.
void Repaint()
{
    Ui_Send(Header(), UiMsg_Paint, 0, 0, 0);
    Ui_Send(List(), UiMsg_Paint, 0, 0, 0);
    Ui_Send(&StorePage.folderMenu.panel.head, UiMsg_Paint, 0, 0, 0);
    Ui_Send(&StorePage.presetMenu.panel.head, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

void ShowBar(bool repaint) { PresetPage_ShowBar(&StorePage.bar, repaint); }
void ShowBarQuietly() { ShowBar(false); }

// Called after the page or its bar was painted, so that the keyboard ends up on top of them.
void PaintKeyboardWhenShown()
{
    if (KeyboardShown()) {
        Ui_Send(KeyboardObject(), UiMsg_Paint, 0, 0, 0);
    }
}

// The open menu, also under a box that opened over it (the box is the page's current child
// then): -1 when none is open.
int32_t OpenMenuChild()
{
    const int32_t current = CurrentChild();
    if (current == StoreChild_FolderMenu || current == StoreChild_PresetMenu) {
        return current;
    }
    // Without a box an open menu is the current child, so the hidden flags matter only when a box
    // has taken that place.
    if (Modal() == nullptr) {
        return -1;
    }
    for (const int32_t child : {StoreChild_FolderMenu, StoreChild_PresetMenu}) {
        if (Ui_Send(MenuObject(child), UiMsg_Get, UiProp_Hidden, 0, 0) == 0) {
            return child;
        }
    }
    return -1;
}

void CloseMenu(bool repaint)
{
    // A box that an operation opened over the menu (its busy box) is the page's current child:
    // the menu closes under it all the same, and the header has the focus once the box closes.
    const int32_t current = OpenMenuChild();
    // With no menu open nothing is painted even when `repaint` is set, so callers need not check
    // first.
    if (current < 0) {
        return;
    }
    Ui_Send(MenuObject(current), UiMsg_Set, UiProp_Hidden, 1, 0);
    ChildList_Select(&StorePage.page.children, StoreChild_Header, nullptr);
    if (repaint) {
        Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
    }
}

// The menu's own focus is not touched here or in CloseMenu, so it opens again on the row it was
// left on.
void OpenMenu(int child)
{
    UiObject* menu = MenuObject(child);
    ChildList_Select(&StorePage.page.children, child, nullptr);
    Ui_Send(menu, UiMsg_Set, UiProp_Hidden, 0, 0);
    Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// `rect` is the place of the first row, and item i lies i row heights below it: with y = 56, item
// 3 starts at 56 + 3 * kStoreMenuRowHeight. The panel keeps the one-row rectangle while its items
// reach below it.
void BuildMenu(StoreMenu* menu, const StoreMenuRow* rows, UiRect rect)
{
    Panel_Create(&menu->panel, &StoreMenu_Proc, &Panel_Proc, Self());
    UiObject* p = &menu->panel.head;
    Ui_SetPointer(p, UiProp_Style, &kDarkStyle);
    Ui_SetPointer(p, UiProp_Rect, &rect);
    menu->rows = rows;
    menu->count = 0;
    for (int i = 0; i < kStoreMenuMax && rows[i].text != nullptr; ++i) {
        LabelBox* item = &menu->items[i];
        LabelBox_Create(item, nullptr, nullptr, p);
        UiRect r{rect.x, rect.y + kStoreMenuRowHeight * i, rect.w, kStoreMenuRowHeight};
        Ui_SetPointer(&item->frame.head, UiProp_Style, &g_menuItemStyle);
        Ui_SetPointer(&item->frame.head, UiProp_Rect, &r);
        Ui_Send(&item->text.head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&item->text.head, UiMsg_Set, UiProp_TextColour, kColourWell, 0);
        Ui_SetText(&item->text.head, rows[i].text);
        Ui_Append(p, &item->head);
        menu->count = i + 1;
    }
    // Row 0 becomes the current child and its frame is marked focused, so the first opening
    // already shows a selected row.
    Panel_FocusChild(&menu->panel, 0, false, nullptr);
    menu->items[0].frame.focused = 1;
    // Hidden before it joins the page, so that a paint of the page does not show a menu nobody
    // opened.
    Ui_Send(p, UiMsg_Set, UiProp_Hidden, 1, 0);
    Ui_Append(Self(), p);
}

// The StoreChild_ values serve as child indexes of the page, so the order of these builds has to
// agree with them: list, header, folder menu, preset menu.
void Build()
{
    PresetListPanel_Build(&StorePage.list, Self(), &RecallList_Proc, &StorePage_ListCell, kColourAlert);
    PresetHeader_Build(&StorePage.header, Self(), &StoreHeader_Proc, kColourAlert);
    BuildMenu(&StorePage.folderMenu, StoreFolderMenuRows, UiRect{23, 56, 102, kStoreMenuRowHeight});
    BuildMenu(&StorePage.presetMenu, StorePresetMenuRows, UiRect{135, 56, 118, kStoreMenuRowHeight});
    ChannelBar_Create(&StorePage.bar, nullptr, nullptr, Self());
    ChildList_Select(&StorePage.page.children, StoreChild_Header, nullptr);
    PresetLib_State().entry[0] = '\0';
}

intptr_t Activate(intptr_t a, intptr_t b)
{
    PresetPage_BeginActivate(&StorePage.page, &StorePage.header);
    // A keyboard or menu left open on the last visit is closed, which brings the page back to its
    // header. CloseMenu does not repaint here, as the activation is still under way.
    if (KeyboardShown()) {
        Ui_Send(KeyboardObject(), UiMsg_Set, UiProp_Hidden, 1, 0);
    }
    CloseMenu(false);
    return PresetPage_EndActivate(&StorePage.page, &StorePage.bar, a, b);
}

// An index outside the built rows, such as -1, gives PresetOp_None instead of reading past the
// table.
int32_t MenuCode(StoreMenu* menu, int32_t item)
{
    return item >= 0 && item < menu->count ? menu->rows[item].op : PresetOp_None;
}

}  // namespace

// Looks at the current child alone, so it answers -1 while a box lies over an open menu;
// OpenMenuChild finds the menu in that case too.
int StorePage_OpenMenu()
{
    const int32_t current = CurrentChild();
    return current == StoreChild_FolderMenu || current == StoreChild_PresetMenu ? current : -1;
}

// The operation runs before the menu closes, and the menu closes whatever the result.
// PresetOp_None and PresetOp_Recall execute nothing and answer 0.
int32_t StorePage_RunOperation(int32_t op)
{
    int32_t result = 0;
    if (op != PresetOp_None && op != PresetOp_Recall) {
        result = PresetLib_Execute(op);
    }
    CloseMenu(true);
    return result;
}

UiObject* StorePageGroup_Create(UiObject* root)
{
    StorePage = StorePageRecord{};
    return PresetPage_CreateGroup(&StorePage.group, &StorePageGroup_Proc, &StorePage.page, &StorePage_Proc, root,
                                  kImageStore);
}

intptr_t StorePageGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Build) {
        Ui_Append(object, Self());
    }
    return Switcher_Proc(object, msg, a, b, c);
}

intptr_t StorePage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    PresetLibState& s = PresetLib_State();
    switch (msg) {
    case UiMsg_Set:
        // The operation is taken out of the state before it runs, so a paint or a second text on
        // the way finds nothing pending. Text that arrives with nothing pending is taken and
        // ignored.
        if (a == UiProp_EnteredText) {
            const int32_t pending = s.op;
            s.op = PresetOp_None;
            if (pending != PresetOp_None) {
                StorePage_RunOperation(pending);
            }
            return 1;
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Adjust:
        if (KeyboardShown()) {
            return Ui_Send(KeyboardObject(), msg, a, b, c);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Activate: return Activate(a, b);
    // The bar is painted again here, so a shown keyboard has to be painted after it.
    case UiMsg_Notify:
        ShowBar(true);
        PaintKeyboardWhenShown();
        return 1;
    case UiMsg_Update:
        if (a == UI_NOTIFY_PRESET_LISTS) {
            PresetLib_Reload();
            ShowBar(false);
        }
        PageBase_Proc(object, msg, a, b, c);
        Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        PaintKeyboardWhenShown();
        return 1;
    // An operation waiting for a name therefore needs its keyboard shown before the page is next
    // painted; otherwise this paint clears it and the text would find nothing to run.
    case UiMsg_Paint:
        // A name entry whose keyboard was cancelled is dropped.
        if (s.op != PresetOp_None && !KeyboardShown()) {
            s.op = PresetOp_None;
        }
        return PresetPage_Paint(&StorePage.page, &StorePage.bar, msg, a, b, c);
    case UiMsg_Ok:
        if (KeyboardShown()) {
            return Ui_Send(KeyboardObject(), msg, a, b, c);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Cancel:
        if (KeyboardShown()) {
            Ui_Send(KeyboardObject(), msg, a, b, c);
            // If the cancel hid the keyboard, this paint also drops the pending operation, and a
            // menu still open beneath is drawn again.
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            return 1;
        }
        if (Modal() != nullptr) {
            return Ui_SendPointer(Modal(), msg, a, b, object);
        }
        if (StorePage_OpenMenu() >= 0) {
            return Ui_Send(MenuObject(StorePage_OpenMenu()), msg, a, b, c);
        }
        return 1;
    // Nothing is executed on Done here, unlike on the Recall page.
    case UiMsg_Done: return 1;
    case UiMsg_Build: Build(); return 0;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

intptr_t StoreHeader_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust: return PresetHeader_Adjust(&StorePage.header, object, a, b, c, &Repaint, &ShowBarQuietly);
    case UiMsg_Activate: return 1;
    case UiMsg_Paint:
        // The focused field has its highlighted ink only while the header is the current child;
        // with a menu or box in that place it gets the plain one.
        PresetHeader_Paint(&StorePage.header, CurrentChild() == StoreChild_Header ? kFocusedInk : kHeaderInk);
        return 1;
    case UiMsg_Ok:
        // The mode field has no menu, so OK on it answers 0.
        switch (PresetHeader_Focused(&StorePage.header)) {
        case PresetLevel_Folder: OpenMenu(StoreChild_FolderMenu); return 1;
        case PresetLevel_Preset: OpenMenu(StoreChild_PresetMenu); return 1;
        default: return 0;
        }
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t StoreMenu_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    StoreMenu* menu = MenuOf(object);
    const int32_t focused = ChildList_CurrentIndex(&menu->panel.children);
    switch (msg) {
    case UiMsg_Adjust:
        if (a == UiProp_Value || a == UiProp_FocusRow) {
            // The sum is made in 64 bits, so a large step cannot overflow. Moving up past the
            // first row closes the menu: row 0 with b = -1 gives -1. Moving down stops at the last
            // row: of 5 rows, row 3 with b = 4 gives 7 and focuses row 4.
            const int64_t i = int64_t{focused} + b;
            if (i < 0) {
                CloseMenu(true);
                return 1;
            }
            Panel_FocusChild(&menu->panel, i >= menu->count ? menu->count - 1 : i, true, nullptr);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            return 1;
        }
        if (a == UiProp_FocusColumn) {
            // The menu closes first, so the header is the current child when the same left or
            // right step is sent to the page again. One paint afterwards covers both changes.
            CloseMenu(false);
            Ui_Send(Self(), UiMsg_Adjust, a, b, c);
            Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Activate: return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        if (menu->panel.frame.hidden != 0) {
            return 0;
        }
        // Under the keyboard or a box the menu is not drawn at all: a strip of it would show
        // beside them.
        if (StorePage.menuCovered != 0 || KeyboardShown() || Modal() != nullptr) {
            return 0;
        }
        for (int i = 0; i < menu->count; ++i) {
            // The library is asked about each row at every paint, so the colours follow its
            // present state. A row with PresetOp_None counts as allowed without asking.
            const int32_t op = menu->rows[i].op;
            const bool allowed = op == PresetOp_None || PresetLib_CheckAllowed(op) == 0;
            Ui_Send(&menu->items[i].text.head, UiMsg_Set, UiProp_TextColour, allowed ? kMenuAllowed : kMenuRefused, 0);
            Ui_Send(&menu->items[i].head, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    case UiMsg_Ok: {
        // The menu stays open (a refusal or a cancelled keyboard comes back to it), but it is
        // erased before its choice opens the keyboard or a message box, so that nothing of it is
        // drawn beside or under them; it shows again once they are gone.
        StorePage.menuCovered = 1;
        Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
        const int32_t started = PresetLib_Start(MenuCode(menu, focused));
        // Cleared before the answer is looked at, because a menu that counts as covered would not
        // draw in the paint below.
        StorePage.menuCovered = 0;
        // An answer of 0 closes the menu. Otherwise it stays open and is painted at once if
        // neither keyboard nor box came up; if one did, the menu waits for a later paint of the
        // page.
        if (started == 0) {
            CloseMenu(true);
        } else if (!KeyboardShown() && Modal() == nullptr) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
        }
        return 1;
    }
    case UiMsg_Cancel: CloseMenu(true); return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t StorePage_ListCell(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // This works for both pages because their lists share RecallList_Proc, by which the cell's
    // owner is recognised.
    return RecallPage_ListCell(object, msg, a, b, c);
}

bool StorePage_HitTest(int x, int y)
{
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, Self(), nullptr) != 0;
    }
    const int open = StorePage_OpenMenu();
    if (open >= 0) {
        StoreMenu* menu = MenuOf(MenuObject(open));
        if (menu->panel.frame.hidden == 0) {
            for (int i = 0; i < menu->count; ++i) {
                if (PresetPage_RectHolds(Frame_Rect(menu->items[i].frame), x, y)) {
                    // A click only moves the focus to the row; it does not run it. The step is the
                    // distance from the focused row: row 4 clicked with row 1 focused sends 3, row
                    // 0 with row 2 focused sends -2, which lands on 0 and so does not close the
                    // menu.
                    Ui_Send(&menu->panel.head, UiMsg_Adjust, UiProp_FocusRow,
                            i - ChildList_CurrentIndex(&menu->panel.children), 0);
                    return true;
                }
            }
        }
        // A click beside the rows closes the menu and is then still tried on the header and list,
        // so one click can do both. If it hits neither, the answer is false although the menu
        // closed.
        CloseMenu(true);
    }
    const bool taken =
        PresetPage_HitParts(&StorePage.header, &StorePage.list, x, y, kPresetColumnSplit, kPresetColumnSplit + 1);
    if (taken) {
        Repaint();
    }
    return taken;
}
