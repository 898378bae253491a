// Building the front panel's object tree, once, on the window thread, after the device software
// has started: the painter and the notify hubs are wired, the channel status model is created,
// the twelve top-level pages are registered in their key order, the shared pop-ups, the keyboard
// and the two status items are created, and every page builds its own body.
//
// The pages and the channel status model live above this layer; they register through the build
// hooks. A slot without a page holds a plain page that shows the page's background, so the panel
// is whole and navigable whatever is registered.
#pragma once

#include "panel/object/UiObject.h"
#include "panel/root/UiRoot.h"

struct UiBuildHooks {
    // Set-ups the pages rely on (e.g. the EQ engine's grid), before anything is created.
    void (*setup)() = nullptr;
    // Creates the channel status model (its objects owned by the root) and installs the root's
    // bindings. Null: a plain status model of parameter objects over the device model.
    void (*statusModel)(UiObject* root) = nullptr;
    // Creates top-level page `index` (owner: the root) and answers it; null or a null answer: the
    // plain page of that slot.
    UiObject* (*page[UiPage_Count])(UiObject* root) = {};
    // The shared copy-and-paste box and the EQ reset dialog (owner: the root); null: none.
    UiObject* (*copyPasteBox)(UiObject* root) = nullptr;
    UiObject* (*eqResetDialog)(UiObject* root) = nullptr;
};

// The record is copied; an empty record restores the plain build. Set before UiRoot_Build.
void UiBuild_SetHooks(const UiBuildHooks& hooks);

// The build message of the root; runs once (a second build changes nothing).
void UiRoot_Build(UiObject* root);

// The plain page of a slot (a page record with the slot's background; a page group holds one
// such page as its shown sub-page).
UiObject* UiBuild_PlainPage(int index);
// The background image of a slot's plain page (its shown sub-page's for a group).
int32_t UiBuild_PlainBackground(int index);

// The objects the build created itself.
UiObject* UiBuild_StatusOverloadItem();
UiObject* UiBuild_StatusIoItem();
UiObject* UiBuild_Keyboard();

// Tests: everything the build made back to its start state (root, hubs, painter hooks kept).
void UiBuild_ResetForTest();
