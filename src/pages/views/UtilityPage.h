// The Utility page: a browser list of the station's display and operation settings and its two
// actions, a hint line with the current channel's title, and two modal children: the confirm box
// of the actions and the lock key panel. Its objects are the settings the rest of the panel reads
// (graph mode, edit mode, frame rate, lock level and key; see UiSettings.h); SetupProxy reads and
// writes them.
//
// The actions ask first: "Clear current settings." sets every channel back to its default record
// through the channel apply functions; "Delete all presets." removes every preset and preset
// folder under the preset root (never the settings file kept there), makes the default folders
// again and says how many entries went, or what could not be removed and why.
//
// The lock: while a key is set, the lock level changes only after the key was entered. OK on the
// "Lock level:" row opens the key panel; an accepted key lets exactly one change of the lock level
// through (the next value step on that row); any other value step on the row is dropped, and so
// is every step of the "Lock key:" row (the key changes only through the panel).
#pragma once

#include "pages/setup/BrowserList.h"
#include "pages/views/LockKeyPanel.h"
#include "pages/channel/UiSettings.h"
#include "panel/object/ParamModel.h"
#include "panel/root/ConfirmBox.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/TreeView.h"

#include <cstdint>

inline constexpr int kUtilityListRows = kBrowserRows;
inline constexpr int kUtilityMenuRows = 9;
inline constexpr int32_t kImageUtility = 12;
inline constexpr int kUtilityLineSize = 30;

struct UtilityMenuRow {
    const char* caption;
    int32_t id;
};
// The menu in the order the list shows it.
extern const UtilityMenuRow UtilityMenu[kUtilityMenuRows];
extern const char* const UtilityHints[17];

struct UtilityPageRecord {
    PageRecord page;
    TreeView list;
    ListRow rows[kUtilityListRows];
    ScrollBar bar;
    ListItem items[kUtilityMenuRows];
    ParamModel models[kUtilityMenuRows];
    Panel hintLine;  // the strip under the list: the hint and the channel title
    LabelBox hint;
    ValueField title;
    ConfirmBox confirm;  // the actions' box
    char lines[kConfirmLines][kUtilityLineSize];
    int32_t action;        // the id of the action the box asks for
    UiObject* copyTarget;  // the object the copy action copies (none is offered)
    char hintText[64];     // the hint of kUiIdHintText, filled at run time
    int32_t lockGrant;     // 1 from an accepted key until the focus leaves the lock rows
};

extern UtilityPageRecord UtilityPage;

// Creates the page record (owner: the root), as the UI build's page hook does.
UiObject* UtilityPage_Create(UiObject* root);
intptr_t UtilityPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Pointer click at (x, y): true when a row or a button of the open modal child was hit.
bool UtilityPage_HitTest(int x, int y);
// The id of the focused item's object (0 for none).
int32_t UtilityPage_FocusedId();
// The hint text the line shows for the focused item.
const char* UtilityHint_Text();
intptr_t UtilityHint_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The procedure of the actions' confirm box.
intptr_t UtilityPage_Action(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
