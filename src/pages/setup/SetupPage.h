// The Setup page: the unit's system settings as a tree of folders and items in a ten-row browser
// list (I/O configuration, clock, network and device identity, the system backup), a hint line
// that tells what the selected item accepts, names and addresses typed on the on-screen keyboard,
// and the confirm box of the system backup, which stores the system settings as the system
// preset "Setup" under the preset root or loads them back.
#pragma once

#include "pages/setup/BrowserList.h"
#include "pages/setup/SetupParams.h"
#include "panel/object/ParamModel.h"
#include "panel/root/ConfirmBox.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

// The rows of the item tree, in the order the list shows them. A row names its parent by this
// enum, so a row put in between moves no parent; the table checks its order when it is compiled.
enum SetupRow : int32_t {
    SetupRow_None = -1,  // the parent of the top-level folders: the tree itself
    SetupRow_IoConfig,
    SetupRow_InputSelect,
    SetupRow_Input12,
    SetupRow_Input34,
    SetupRow_Input56,
    SetupRow_Input78,
    SetupRow_IoMode,
    SetupRow_IoModeValue,
    SetupRow_AdaSettings,
    SetupRow_MaxAdIn12,
    SetupRow_MaxAdIn34,
    SetupRow_MaxAdIn56,
    SetupRow_MaxAdIn78,
    SetupRow_MaxDaOut12,
    SetupRow_MaxDaOut34,
    SetupRow_MaxDaOut56,
    SetupRow_MaxDaOut78,
    SetupRow_DaOutput1,
    SetupRow_DaOutput2,
    SetupRow_DaOutput3,
    SetupRow_DaOutput4,
    SetupRow_DaOutput5,
    SetupRow_DaOutput6,
    SetupRow_DaOutput7,
    SetupRow_DaOutput8,
    SetupRow_DigitalOutput,
    SetupRow_StatusBit,
    SetupRow_Aes12,
    SetupRow_Aes34,
    SetupRow_Aes56,
    SetupRow_Aes78,
    SetupRow_ClockSetup,
    SetupRow_ClockSource,
    SetupRow_ClockRate,
    SetupRow_ErrorHandling,
    SetupRow_Network,
    SetupRow_Serial,
    SetupRow_Version,
    SetupRow_DeviceNumber,
    SetupRow_DeviceName,
    SetupRow_Cluster,
    SetupRow_Address,
    SetupRow_Mask,
    SetupRow_Dhcp,
    SetupRow_Backup,
    SetupRow_Store,
    SetupRow_Recall,
    SetupRow_Count,
};

inline constexpr int kSetupItems = SetupRow_Count;
inline constexpr int32_t kImageSetup = 11;
inline constexpr int kSetupEditSize = 31;
inline constexpr int kSetupNameSize = 32;
inline constexpr int kSetupBackupLineSize = 30;
// The two backup operations, as the box remembers them.
inline constexpr int32_t kSetupBackupStore = 0x902E;
inline constexpr int32_t kSetupBackupRecall = 0x902F;
// The system preset that holds the backup, in the preset root.
inline constexpr char kSetupBackupName[] = "Setup";

// The hint line's texts, by code (the table SetupHints); a numbering of its own, as the
// library's operation codes are theirs.
enum SetupHint : int32_t {
    SetupHint_None = 0,
    SetupHint_Adjust = 1,
    SetupHint_Confirm = 2,
    SetupHint_ReadOnly = 3,
    SetupHint_Change = 4,
    SetupHint_Rename = 5,
    SetupHint_Store = 6,
    SetupHint_Recall = 7,
    SetupHint_NotAvailable = 8,
};

// What an item's value is: the hint it shows and how OK treats it. A kind below 8 shows the hint
// of the same code (a folder none, a read-only value "Read only", ...); the others choose theirs.
enum SetupKind : int32_t {
    SetupKind_Folder = 0,
    SetupKind_Adjust = 1,
    SetupKind_ReadOnly = 3,
    SetupKind_Address = 4,
    SetupKind_Name = 5,
    SetupKind_Store = 6,
    SetupKind_Recall = 7,
    SetupKind_Choice = 8,
    SetupKind_Rate = 9,
    SetupKind_ErrorHandling = 10,
};

struct SetupItemRow {
    SetupRow row;     // the row's own name, which is also its index in the table
    SetupRow parent;  // SetupRow_None for the tree itself
    const char* label;
    int32_t image;
    int32_t id;  // the value's parameter id, 0 for items without a value
    int32_t kind;
    UiProc proc;  // the item's own procedure, null for the plain list item
};
extern const SetupItemRow SetupItemTable[kSetupItems];

struct SetupHintRow {
    int32_t code;  // a SetupHint, -1 ends the table
    const char* text;
};
extern const SetupHintRow SetupHints[];

struct SetupPageRecord {
    PageRecord page;
    TreeView tree;
    ListRow rows[kBrowserRows];
    ScrollBar bar;
    ListItem items[kSetupItems];
    ParamModel models[kSetupItems];  // an item's value; the upper word of a pair
    ParamModel lower[kSetupItems];   // the lower word of the address, mask and serial pairs
    LabelBox hint;
    int32_t hintId;            // the id the hint line listens to, 0 for none
    const char* hintOverride;  // shown instead of the item's hint until the next move
    ConfirmBox backup;
    char backupLines[3][kSetupBackupLineSize];
    int32_t backupOp;
    int32_t backupFailed;  // the box shows a failure until OK
    char name[kSetupNameSize];
};

extern SetupPageRecord SetupPage;
extern char SetupEditBuffer[kSetupEditSize];

// Creates the page record (owner: the root), as the UI build's page hook does.
UiObject* SetupPage_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t SetupPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t SetupTree_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t SetupHintLine_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t SetupPage_SystemBackup(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Pointer click at (x, y): true when a row or a button of the open box was hit.
bool SetupPage_HitTest(int x, int y);

// The selected item's table index (-1 when none) and the id of its value (0 for none).
int SetupPage_SelectedIndex();
int32_t SetupPage_FocusedId();
// The text the hint line shows now.
const char* SetupPage_HintText();
// The table index of an item (-1 when it is none of the page's).
int SetupPage_IndexOf(const UiObject* item);

// Address text as typed on the keyboard: 0 and the value (first number highest) when the text is
// one to four groups of one to three digits separated by '.', each taken modulo 256 and a
// missing group counting 0; -1 for anything else (the value is left alone).
int SetupPage_ParseAddress(const char* text, uint32_t* value);

// The item objects other pages read (the I/O mode chooses the Local view's sub-page, the device
// name names this unit there, the input-select objects feed its meter strips); null before the
// page is built.
ParamModel* SetupPage_Object(int32_t id);
