// The Store page (top-level page 7): the Recall page's header and list, in the Store page's
// accent, with two menus of operations: one for folders (OK on the folder field) and one for
// presets (OK on the preset field). Operations that need a name open the on-screen keyboard over
// the page, which then takes the input until Done or Cancel.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/presets/PresetPageParts.h"

inline constexpr int kStoreMenuMax = 8;
inline constexpr int32_t kStoreMenuRowHeight = 15;

struct StoreMenuRow {
    const char* text;
    int32_t op;  // PresetOpCode
};
extern const StoreMenuRow StoreFolderMenuRows[];
extern const StoreMenuRow StorePresetMenuRows[];

struct StoreMenu {
    Panel panel;
    LabelBox items[kStoreMenuMax];
    const StoreMenuRow* rows;
    int32_t count;
};

struct StorePageRecord {
    Switcher group;
    PageRecord page;
    PresetListPanel list;
    PresetHeader header;
    StoreMenu folderMenu;
    StoreMenu presetMenu;
    ChannelBar bar;
    int32_t menuCovered;  // 1 while an open menu's choice opens the keyboard or a box over it
};
extern StorePageRecord StorePage;

// Children of the page.
enum : int {
    StoreChild_List = 0,
    StoreChild_Header = 1,
    StoreChild_FolderMenu = 2,
    StoreChild_PresetMenu = 3,
    StoreChild_Bar = 4
};

UiObject* StorePageGroup_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t StorePageGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t StorePage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t StoreHeader_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t StoreMenu_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t StorePage_ListCell(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Runs an operation whose name was entered (not 0 or 9), then closes an open menu.
int32_t StorePage_RunOperation(int32_t op);
// The open menu (child 2 or 3), or -1.
int StorePage_OpenMenu();
bool StorePage_HitTest(int x, int y);
