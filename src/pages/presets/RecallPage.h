// The Recall page (top-level page 6): a header with the folder, the preset and the mode
// ("Channel" or "Scene"), a two-column list of the preset library's folders and presets, and the
// channel bar. OK on the preset field recalls the selected preset into the current channel, or,
// after a question, the whole scene. The page group also builds the preset message box.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/presets/PresetPageParts.h"

struct RecallPageRecord {
    Switcher group;
    PageRecord page;
    PresetListPanel list;
    PresetHeader header;
    ChannelBar bar;
};
extern RecallPageRecord RecallPage;

// Creates the page group (owner: the root), as the UI build's page hook does.
UiObject* RecallPageGroup_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t RecallPageGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t RecallPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t RecallHeader_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The list procedure both preset pages use: adjustments are taken and ignored, paint paints the
// cells.
intptr_t RecallList_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t RecallPage_ListCell(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Pointer click at (x, y): true when a header field, a list cell or a button of the open box
// was hit.
bool RecallPage_HitTest(int x, int y);
