/*
 * Runs the Utility page: a list of rows bound to value models, a hint line below it and two modal
 * boxes, one to confirm actions and one to enter the lock key. Messages arrive at
 * UtilityPage_Proc, where an open modal takes OK and Cancel before the rows do. A box ends by
 * sending Done to the page, and OnDone removes it and repaints. The lock rules rest on lockGrant,
 * which OnDone raises after an accepted key and which falls when the focus leaves the lock rows or
 * the page is activated. UtilityPage_Create must come before the Build message.
 */
#include "pages/views/UtilityPage.h"

#include "device/notify/ShellHooks.h"
#include "device/notify/UiNotify.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "device/services/ChanApply.h"
#include "pages/channel/ChannelBar.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/setup/SetupProxy.h"
#include "pages/channel/UiSettings.h"
#include "panel/draw/Palette.h"
#include "panel/widgets/SharedStyles.h"
#include "platform/Files.h"
#include "VQKernel/VQTasking.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstdio>

UtilityPageRecord UtilityPage;

// Build walks this table once and uses the same index for models and items, so the order here is
// the order of the rows. Each id also has its line in kValueRows.
const UtilityMenuRow UtilityMenu[kUtilityMenuRows] = {
    {"UI channel sync.:", kUiIdChannelSync},
    {"Show preset name:", kUiIdShowPresetName},
    {"GraphEQ graph:", kUiIdGeqGraphMode},
    {"Framerate:", kUiIdFramerate},
    {"GraphEQ edit:", kUiIdGeqEditMode},
    {"Lock level:", kUiIdLockLevel},
    {"Lock key:", kUiIdLockKey},
    {"Clear settings", kUiIdClearSettings},
    {"Delete all presets", kUiIdDeletePresets},
};

// UtilityHint_Text picks by position, so entries cannot be moved freely: the lock levels in full
// start at 10 and the off and on texts at 15. Lock level 2 reads entry 12, "Access to graph EQ
// only."
const char* const UtilityHints[17] = {
    "",
    "Press OK to clear current settings",
    "Press OK to delete all presets",
    "Press OK to change key",
    "Press OK to copy",
    "No constraints. Press OK to confirm.",
    "Access to graph EQ and recall. Press OK to confirm.",
    "Access to graph EQ only. Press OK to confirm.",
    "Only recall allowed. Press OK to confirm.",
    "No change allowed. Press OK to confirm.",
    "No constraints.",
    "Access to graph EQ and recall.",
    "Access to graph EQ only.",
    "Only recall allowed.",
    "No change allowed.",
    "No delay",
    "Hold on/off buttons to toggle",
};

namespace {

const char* const kGraphModes[] = {"Bars", "Curve", "Bars & curve", nullptr};
const char* const kFramerates[] = {"24", "25", "29.97", "30D", "30", nullptr};
const char* const kEditModes[] = {"Frequency", "Sweep", "Width", "Curve", "Mirror", nullptr};
// The value column holds about a hundred pixels: the levels by their short names there, and in
// full on the hint line while the row has the focus.
const char* const kLockLevels[] = {"No lock", "GEQ & recall", "GEQ only", "Recall only", "Lock unit", nullptr};

// The value column; the two actions show no value.
const LayoutRow kValueRows[] = {
    {kUiIdChannelSync, 185, 0, 100, 18, nullptr, nullptr, 0, 0, PaintReq_OnOff, nullptr},
    {kUiIdShowPresetName, 185, 0, 100, 18, nullptr, nullptr, 0, 0, PaintReq_OnOff, nullptr},
    {kUiIdGeqGraphMode, 185, 0, 100, 18, kGraphModes, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kUiIdFramerate, 185, 0, 100, 18, kFramerates, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kUiIdGeqEditMode, 185, 0, 100, 18, kEditModes, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kUiIdLockLevel, 185, 0, 100, 18, kLockLevels, nullptr, 0, 0, PaintReq_Text, nullptr},
    // The key itself is never shown: only whether one is set.
    {kUiIdLockKey, 185, 0, 100, 18, nullptr, nullptr, 0, 0, PaintReq_OnOff, nullptr},
    {kUiIdClearSettings, 185, 0, 100, 18, nullptr, nullptr, 0, 0, 0, nullptr},
    {kUiIdDeletePresets, 185, 0, 100, 18, nullptr, nullptr, 0, 0, 0, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// The hint ends 50 short of its strip (7 + 253 = 260 against 7 + 303 = 310); the strip also
// carries the channel title.
constexpr UiRect kHintLineRect{7, 212, 303, 21};
constexpr UiRect kHintRect{7, 212, 253, 21};
constexpr uint32_t kReportPause = 1600;
constexpr uint32_t kFailurePause = 3200;
constexpr int32_t kHintIds[] = {kUiIdLockLevel, 0xA00B, 0xA123, 0xA124, kUiIdHintText};
const FrameStyle g_hintStyle{.marginX = 3, .marginY = 3, .colourA = kColourBody};

UiObject* Self() { return &UtilityPage.page.head; }
UiObject* Modal() { return UtilityPage.page.modal; }
UiObject* Hint() { return &UtilityPage.hint.head; }

// Null when the list has no current child, so callers test it before use.
ListItem* FocusedItem()
{
    ListItem* item = nullptr;
    Ui_GetCurrentChild(&UtilityPage.list.head, &item);
    return item;
}

// UtilityHint_Proc catches this Set: it fetches the text for the focused row, paints it and
// flushes, so callers need no flush of their own.
void ShowHint() { Ui_Send(Hint(), UiMsg_Set, UiProp_Focus, 0, 0); }

// An accepted key opens the lock level for as long as the user stays on the two lock rows: a walk
// from "No lock" to "Lock unit" takes one key entry, not one per step. Leaving the rows (or the
// page) closes it again.
void KeepGrantOnLockRows()
{
    // A row without a model answers id 0, so stepping onto one ends the grant as well.
    const int32_t id = UtilityPage_FocusedId();
    if (id != kUiIdLockLevel && id != kUiIdLockKey) {
        UtilityPage.lockGrant = 0;
    }
}

void OpenLockPanel(int32_t mode)
{
    // The panel becomes the modal before it is activated, and the page goes along as the owner
    // that its Done will reach.
    Ui_SetPointer(Self(), UiProp_Modal, &LockKeyPanelObject.head);
    Ui_SendPointer(&LockKeyPanelObject.head, UiMsg_Activate, mode, 0, Self());
    Ui_Send(&LockKeyPanelObject.head, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

void OpenAction(int32_t id)
{
    // Clearing every channel is a channel edit; the lock that forbids those forbids it.
    if (LockGate_IsLocked(kLockClassChannel)) {
        return;
    }
    // The id travels in the Activate. UtilityPage_Action keeps it, and a later OK on the
    // right-hand button runs it.
    Ui_SendPointer(&UtilityPage.confirm.head, UiMsg_Activate, id, 0, Self());
    Ui_Send(&UtilityPage.confirm.head, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// A value step (or set) of the focused item, under the lock rules of the two lock rows.
intptr_t ValueChange(int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t id = UtilityPage_FocusedId();
    if (id == kUiIdLockKey || id == kUiIdClearSettings || id == kUiIdDeletePresets) {
        return 1;  // the key changes only through the key panel; the actions have no value
    }
    // A stored key of 0 means that no key guards the level, and it steps freely. With a key set,
    // the step is swallowed until OnDone has raised the grant.
    if (id == kUiIdLockLevel && UiSettings_LockKey() != 0) {
        if (UtilityPage.lockGrant == 0) {
            return 1;
        }
        const intptr_t answer = PageBase_Proc(Self(), msg, a, b, c);
        ShowHint();
        return answer;
    }
    const intptr_t answer = PageBase_Proc(Self(), msg, a, b, c);
    // The hint spells out the level, so it has to follow each step of it.
    if (id == kUiIdLockLevel) {
        ShowHint();
    }
    return answer;
}

intptr_t OnOkOrCancel(int msg, intptr_t a, intptr_t b)
{
    if (Modal() != nullptr) {
        return Ui_SendPointer(Modal(), msg, a, b, Self());
    }
    ListItem* item = FocusedItem();
    if (item == nullptr) {
        return 0;
    }
    // A row without a model has nothing to edit, so both OK and Cancel fold or unfold it: -1
    // closes an expanded row, 1 opens a closed one.
    if (item->model == nullptr) {
        return Ui_Send(&UtilityPage.list.head, UiMsg_Adjust, UiProp_FocusColumn, item->expanded != 0 ? -1 : 1, 0);
    }
    // Cancel skips these cases and goes straight to the row, so it can never open a box.
    if (msg == UiMsg_Ok) {
        const int32_t id = UtilityPage_FocusedId();
        if (id == kUiIdLockKey) {
            OpenLockPanel(LockKeyMode_Old);
            return 1;
        }
        // With no key set, or one already accepted, OK falls through to the row itself.
        if (id == kUiIdLockLevel && UiSettings_LockKey() != 0 && UtilityPage.lockGrant == 0) {
            OpenLockPanel(LockKeyMode_Enter);
            return 1;
        }
        if (id == kUiIdClearSettings || id == kUiIdDeletePresets) {
            OpenAction(id);
            return 1;
        }
    }
    return Ui_SendPointer(&item->head, msg, a, b, Self());
}

intptr_t OnDone(intptr_t a, intptr_t c)
{
    if (Modal() == nullptr) {
        return 1;
    }
    // The sender is worked out before the modal is removed, because Modal() is part of the test
    // and would be null afterwards.
    const bool fromLockPanel = Ui_Ptr<UiObject>(c) == &LockKeyPanelObject.head || Modal() == &LockKeyPanelObject.head;
    Ui_Send(Self(), UiMsg_Remove, UiProp_Modal, 0, 0);
    // The result alone does not prove an accepted key, as the confirm box sends Done with
    // UiProp_Modal in the same place. The sender must be the key panel and the lock level row must
    // have the focus.
    if (fromLockPanel && a == 1 && UtilityPage_FocusedId() == kUiIdLockLevel) {
        UtilityPage.lockGrant = 1;
    }
    // The text is renewed before the whole page is painted, so the hint appears with its new words
    // at once.
    Ui_SetText(Hint(), UtilityHint_Text());
    Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
    Shell_RefreshView(1);
    return 1;
}

// ---- Actions ------------------------------------------------------------------------------------

// The box with its lines and without its buttons, on the screen now.
void ShowNotice()
{
    ConfirmBox_PaintNotice(&UtilityPage.confirm, false);
    Shell_RefreshView(1);
}

// Runs to its end on the calling task. The sleeps keep the report readable, because the box closes
// as soon as this returns to the OK handler.
void DeleteAllPresets()
{
    const PresetDeleteReport report = Preset_DeleteAll(FsPort_GetRoot());
    char count[kUtilityLineSize];
    if (report.error == 0) {
        std::snprintf(count, sizeof count, "%llu entries removed.", static_cast<unsigned long long>(report.removed));
        ConfirmBox_SetLines(UtilityPage.lines, "Presets deleted:", count, "");
        ShowNotice();
        Task_Sleep(kReportPause);
    } else {
        // What stayed, and why: the user must know the presets are not all gone.
        char name[kUtilityLineSize];
        // A name longer than the line is cut by snprintf, which also drops the closing quote but
        // keeps the text terminated.
        std::snprintf(name, sizeof name, "\"%s\"", report.failed.c_str());
        ConfirmBox_SetLines(UtilityPage.lines, "Could not delete", name, plat::File_ErrorText(report.error));
        ShowNotice();
        Task_Sleep(kFailurePause);
    }
    // Sent after a failure too, since some presets may have gone before the one that could not be
    // deleted.
    UiNotify(UI_NOTIFY_PRESET_LISTS);
}

bool Shown() { return Ui_IsPageShown(Self()); }

// Each channel's defaults wait until the observers have taken them, seconds per channel when a
// unit does not answer: the reset runs on the panel's work task, the notice stays up until it is
// done, and the box takes no key meanwhile.
bool g_working = false;

void ClearSettings()
{
    ConfirmBox_SetLines(UtilityPage.lines, "Clearing current", "settings.", "Please wait ...");
    ShowNotice();
    PanelJob job;
    job.name = "Clearing settings";
    job.work = [] { return Chan_ResetToDefault(kUiAllChannels); };
    job.done = [](int32_t) {
        g_working = false;
        // The box may have been removed while the work ran; then there is nothing left to close.
        if (Modal() == nullptr) {
            return;
        }
        // When the page is no longer shown, the modal is dropped without the painting that Done
        // would bring.
        if (!Shown()) {
            Ui_Send(Self(), UiMsg_Remove, UiProp_Modal, 0, 0);
            return;
        }
        // The rows take the new values first, while the open box keeps Update from painting them;
        // Done then closes the box and paints the page with those values.
        Ui_Send(Self(), UiMsg_Update, 0, 0, 0);
        Ui_Send(Self(), UiMsg_Done, UiProp_Modal, 0, 0);
    };
    // Raised before the job is queued: raised afterwards, it could overwrite the clearing by a job
    // that finished early and leave the box deaf to keys.
    g_working = true;
    if (!PanelWork_Queue(std::move(job))) {
        // With the flag down again, the OK handler closes the box itself instead of waiting for
        // the job.
        g_working = false;
    }
}

// Deleting and copying are over when this returns, whereas clearing may still be running. The OK
// handler tells them apart by g_working.
void RunAction(int32_t id)
{
    switch (id) {
    case kUiIdClearSettings: ClearSettings(); break;
    case kUiIdDeletePresets:
        ConfirmBox_SetLines(UtilityPage.lines, "Deleting presets.", "Please wait ...", "");
        ShowNotice();
        DeleteAllPresets();
        break;
    case kUiIdCopy:
        ConfirmBox_SetLines(UtilityPage.lines, "Copying.", "Please wait ...", "");
        ShowNotice();
        Ui_Send(UtilityPage.copyTarget, UiMsg_Copy, 0, 0, 0);
        break;
    default: break;
    }
}

// ---- Build --------------------------------------------------------------------------------------

void BuildHintLine()
{
    UtilityPageRecord& u = UtilityPage;
    Panel_Create(&u.hintLine, nullptr, nullptr, Self());
    Ui_SetPointer(&u.hintLine.head, UiProp_Style, &kPanelStyle);
    UiRect strip = kHintLineRect;
    Ui_SetPointer(&u.hintLine.head, UiProp_Rect, &strip);
    // Neither the strip nor the hint may take the focus, so FocusedItem keeps meaning a row of the
    // list.
    Ui_Send(&u.hintLine.head, UiMsg_Set, UiProp_NoFocus, 1);
    Ui_Append(Self(), &u.hintLine.head);
    // LabelBox_Proc is the base here, and UtilityHint_Proc hands it whatever it does not treat
    // itself.
    LabelBox_Create(&u.hint, &UtilityHint_Proc, &LabelBox_Proc, &u.hintLine.head);
    Ui_SetPointer(Hint(), UiProp_Style, &g_hintStyle);
    UiRect r = kHintRect;
    Ui_SetPointer(Hint(), UiProp_Rect, &r);
    Ui_Send(Hint(), UiMsg_Set, UiProp_NoFocus, 1);
    Ui_Send(Hint(), UiMsg_Set, UiProp_Font, kBrowserFont);
    Ui_Send(Hint(), UiMsg_Set, UiProp_TextColour, kColourHintInk);
    Ui_Send(Hint(), UiMsg_Set, UiProp_Align, 0);
    Ui_SetText(Hint(), UtilityHints[0]);
    Ui_Append(&u.hintLine.head, Hint());
    ChannelTitleCreate(&u.title, nullptr, nullptr, &u.hintLine.head);
}

void Build()
{
    UtilityPageRecord& u = UtilityPage;
    UiObject* page = Self();
    TreeView_Create(&u.list, nullptr, nullptr, page);
    BrowserList_Build(&u.list, u.rows, &u.bar);
    for (int i = 0; i < kUtilityMenuRows; ++i) {
        const int32_t id = UtilityMenu[i].id;
        ParamModel* m = &u.models[i];
        BrowserList_AddValueItem(&u.items[i], &u.list.root.head, UtilityMenu[i].caption, m, id, UtilityParamDescriptors,
                                 kValueRows);
        // SetupProxy_Proc becomes the source of the row's value, so a read goes to the settings,
        // the device or nowhere, according to the id.
        Ui_Attach(&m->head, id, &SetupProxy_Proc);
        // Registering by id is what lets UiSettings_Model find the row's model, as StoreKey does
        // for the lock key.
        UiSettings_Register(id, m);
    }
    Ui_Append(page, &u.list.head);
    BuildHintLine();
    Ui_Send(page, UiMsg_Set, UiProp_ChildIndex, 0);
    // The page owns the box, so the Done that UtilityPage_Action sends to its owner arrives at
    // UtilityPage_Proc.
    ConfirmBox_Create(&u.confirm, &UtilityPage_Action, &ConfirmBox_Proc, page);
    ConfirmBox_ShowLines(&u.confirm.head, u.lines);
    LockKeyPanel_Create(&LockKeyPanelObject, nullptr, nullptr, page);
    UiSettings_InstallHooks();
}

}  // namespace

// Answers 0 for no row and for a row without a model, so callers can compare ids without a null
// test.
int32_t UtilityPage_FocusedId()
{
    ListItem* item = FocusedItem();
    if (item == nullptr || item->model == nullptr) {
        return 0;
    }
    return static_cast<int32_t>(Ui_Send(item->model, UiMsg_Get, UiProp_Id));
}

const char* UtilityHint_Text()
{
    const int32_t id = UtilityPage_FocusedId();
    switch (id) {
    case kUiIdMidiOnOff: {
        // A missing model counts as off: value 0 gives entry 15, any other value entry 16.
        const int32_t v = UiSettings_Model(id) != nullptr ? UiSettings_Model(id)->value : 0;
        return UtilityHints[15 + (v != 0 ? 1 : 0)];
    }
    case kUiIdClearSettings: return UtilityHints[1];
    case kUiIdDeletePresets: return UtilityHints[2];
    case kUiIdHintText: return UtilityPage.hintText;
    case kUiIdCopy: return UtilityHints[4];
    case kUiIdLockKey: return UtilityHints[3];
    case kUiIdLockLevel:
        // What the shown level allows, in full (the row's value may not fit its column).
        return UtilityHints[10 + UiSettings_LockLevel()];
    default: return UtilityHints[0];
    }
}

intptr_t UtilityHint_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Set:
        // The focus property serves as a request to refresh here; its value is ignored and the
        // label never sees it.
        if (a == UiProp_Focus) {
            LabelBox_Proc(object, UiMsg_Set, UiProp_TextPtr, 0, Ui_Word(UtilityHint_Text()));
            LabelBox_Proc(object, UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            return 1;
        }
        break;
    case UiMsg_Activate: {
        const intptr_t answer = LabelBox_Proc(object, msg, a, b, c);
        for (int32_t id : kHintIds) {
            Ui_Subscribe(&ParamNotifyHub.head, id, object);
        }
        // The key decides what the lock level row says too.
        Ui_Subscribe(&ParamNotifyHub.head, kUiIdLockKey, object);
        LabelBox_Proc(object, UiMsg_Set, UiProp_TextPtr, 0, Ui_Word(UtilityHint_Text()));
        return answer;
    }
    case UiMsg_Notify: {
        const int32_t focused = UtilityPage_FocusedId();
        // Only the lock level row has a hint that depends on stored values, so a change of them
        // matters just while that row has the focus. The text is fetched anew, not merely
        // repainted.
        if (a == kUiNotifyChange && focused == kUiIdLockLevel &&
            (b == kUiIdLockLevel || b == 0xA00B || b == kUiIdLockKey)) {
            Ui_Send(object, UiMsg_Set, UiProp_Focus, 0, 0);
        } else if (a == kUiNotifyChange && (focused == 0xA123 || focused == 0xA124 || focused == kUiIdHintText)) {
            LabelBox_Proc(object, UiMsg_Paint, 0, 0, 0);
        }
        return 0;
    }
    default: break;
    }
    return LabelBox_Proc(object, msg, a, b, c);
}

// The box's actions; other procedures share the frame of its switch, not its work.
intptr_t UtilityPage_Action(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        // Stored before the branches below, because the copy case sends OK at once and RunAction
        // reads it there.
        UtilityPage.action = static_cast<int32_t>(a);
        if (a == kUiIdClearSettings || a == kUiIdDeletePresets) {
            ConfirmBox_SetLines(UtilityPage.lines, "Please confirm",
                                a == kUiIdClearSettings ? "Clear current settings." : "Delete all presets.", "");
            ConfirmBox_Proc(object, msg, a, b, c);
            // Nothing happens unless the user moves to the right-hand button first.
            Ui_Send(object, UiMsg_Set, UiProp_FocusColumn, kConfirmLeftButton, 0);
            return 1;
        }
        // Copying asks for no confirmation: the box opens, moves to its right-hand button and gets
        // an OK straight away, so the action runs within this Activate.
        if (a == kUiIdCopy) {
            ConfirmBox_Proc(object, msg, a, b, c);
            Ui_Send(object, UiMsg_Set, UiProp_FocusColumn, kConfirmRightButton, 0);
            return Ui_Send(object, UiMsg_Ok, 0, 0, 0);
        }
        return 0;
    case UiMsg_Ok: {
        // A second OK during the work is swallowed, so the job cannot be queued twice.
        if (g_working) {
            return 1;
        }
        // Any other button skips the action and only closes the box.
        if (ChildList_CurrentIndex(&UtilityPage.confirm.popup.children) == kConfirmRightButton) {
            RunAction(UtilityPage.action);
            if (g_working) {
                return 1;  // the box closes when the work is done
            }
        }
        return Ui_Send(object->owner, UiMsg_Done, UiProp_Modal, 0, 0);
    }
    case UiMsg_Cancel:
    case UiMsg_Adjust:
        // Cancel and moves are swallowed during the work too, which keeps the notice up until the
        // job's done step closes it.
        if (g_working) {
            return 1;
        }
        return ConfirmBox_Proc(object, msg, a, b, c);
    default: return ConfirmBox_Proc(object, msg, a, b, c);
    }
}

UiObject* UtilityPage_Create(UiObject* root)
{
    // Wipes the whole page state, the grant and the pending action included. The working flag
    // lives outside the record and is cleared separately.
    UtilityPage = UtilityPageRecord{};
    g_working = false;
    PageRecord_InitStatic(&UtilityPage.page, &UtilityPage_Proc, root, kImageUtility);
    return Self();
}

intptr_t UtilityPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Set:
    case UiMsg_Adjust: {
        // With a box open the base procedure gets the input, and neither the lock rules nor the
        // hint are touched.
        if (Modal() != nullptr) {
            return PageBase_Proc(object, msg, a, b, c);
        }
        if (a == UiProp_Value) {
            return ValueChange(msg, a, b, c);
        }
        // The focused id is noted before the base procedure moves the focus, so the grant is
        // checked again only when another row was reached.
        const int32_t before = UtilityPage_FocusedId();
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        if (msg == UiMsg_Adjust && (a == UiProp_FocusRow || a == UiProp_FocusColumn)) {
            if (UtilityPage_FocusedId() != before) {
                KeepGrantOnLockRows();
            }
            ShowHint();
        }
        return answer;
    }
    case UiMsg_Activate: {
        // Each showing of the page starts without a grant, even if the last one ended on a lock
        // row.
        UtilityPage.lockGrant = 0;
        const intptr_t answer = PageBase_Activate(object, a, b, &ParamNotifyHub.head);
        Ui_Send(&ChannelStateLink, UiMsg_Activate, 0, 0, 0);
        // This makes the proxy subscribe at the hub, through which value changes made on the page
        // reach their stores.
        Ui_Send(&SetupProxy, UiMsg_Activate, 0, 0, 0);
        return answer;
    }
    case UiMsg_Ok:
    case UiMsg_Cancel: return OnOkOrCancel(msg, a, b);
    case UiMsg_Done: return OnDone(a, c);
    case UiMsg_Build: Build(); return 0;
    case UiMsg_Update: {
        // Values another station or the unit changed are taken in quietly; their rows show them.
        BrowserListShown shown[kUtilityMenuRows];
        // The shown values are noted before the base procedure updates them, so that only rows
        // that differ afterwards are painted. With a box open none are painted, as they would be
        // drawn over it.
        BrowserList_KeepShown(UtilityPage.items, kUtilityMenuRows, shown);
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        if (Modal() == nullptr && BrowserList_PaintChanged(UtilityPage.items, kUtilityMenuRows, shown)) {
            ShowHint();  // paints and flushes
        }
        return answer;
    }
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

bool UtilityPage_HitTest(int x, int y)
{
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, Self(), nullptr) != 0;
    }
    // The row follows from y alone, and a negative answer means that no row was hit. The pointer
    // moves the focus without an Adjust, so the grant and the hint are brought up to date here.
    const intptr_t row = TreeView_SelectRowAt(&UtilityPage.list, y);
    KeepGrantOnLockRows();
    ShowHint();
    return row >= 0;
}
