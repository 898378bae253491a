#include "pages/views/UtilityPage.h"

#include "device/bridge/ShellHooks.h"
#include "pages/views/UiSettings.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

UtilityPageRecord UtilityPage;

const UtilityMenuRow UtilityMenu[kUtilityMenuRows] = {
    {"UI channel sync.:", kUiIdChannelSync}, {"Show preset name:", kUiIdShowPresetName},
    {"GraphEQ graph:", kUiIdGeqGraphMode},    {"Framerate:", kUiIdFramerate},
    {"GraphEQ edit:", kUiIdGeqEditMode},      {"Lock level:", kUiIdLockLevel},
    {"Lock key:", kUiIdLockKey},
};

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
const char* const kLockLevels[] = {"No lock", "Graph.EQ & recall accessible", "Graph.EQ accessible",
                                   "Recall accessible", "Lock unit", nullptr};

// The value column.
const LayoutRow kValueRows[] = {
    {kUiIdChannelSync, 185, 0, 100, 18, nullptr, nullptr, 0, 0, PaintReq_OnOff, nullptr},
    {kUiIdShowPresetName, 185, 0, 100, 18, nullptr, nullptr, 0, 0, PaintReq_OnOff, nullptr},
    {kUiIdGeqGraphMode, 185, 0, 100, 18, kGraphModes, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kUiIdFramerate, 185, 0, 100, 18, kFramerates, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kUiIdGeqEditMode, 185, 0, 100, 18, kEditModes, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kUiIdLockLevel, 185, 0, 100, 18, kLockLevels, nullptr, 0, 0, PaintReq_Text, nullptr},
    // The key itself is never shown: only whether one is set.
    {kUiIdLockKey, 185, 0, 100, 18, nullptr, nullptr, 0, 0, PaintReq_OnOff, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

constexpr uint32_t kWell = 0xFFFE;
constexpr uint32_t kInk = 0x0841;
constexpr uint32_t kFocusInk = 0xF020;

FrameStyle g_panelStyle{0, 0, 0, kWell, 0, 0, 0, 0, 0};
FrameStyle g_rowStyle{0, 2, 1, kWell, 0, 0, kWell, 0, 0};
FrameStyle g_trackStyle{0, 0, 0, 0xDEFB, 0, 0, 0, FrameKind_Black, 0};
FrameStyle g_thumbStyle{0, 0, 0, 0x630C, 0, 0, 0, 0, 0};
FrameStyle g_hintStyle{0, 2, 0, 0xBDF7, 0, 0, 0, 0, 0};

void Place(UiObject* o, UiRect r) { Ui_SetPointer(o, UiProp_Rect, &r); }

UiObject* Self() { return &UtilityPage.page.head; }

UiObject* Modal() { return UtilityPage.page.modal; }

ListItem* FocusedItem()
{
    ListItem* item = nullptr;
    Ui_SendPointer(&UtilityPage.list.head, UiMsg_Get, UiProp_ChildIndex, 0, &item);
    return item;
}

void ShowHint()
{
    Ui_SetText(&UtilityPage.hint.head, UtilityHint_Text());
    Ui_Send(&UtilityPage.hint.head, UiMsg_Paint, 0, 0, 0);
}

void OpenLockPanel(int32_t mode)
{
    Ui_SetPointer(Self(), UiProp_Modal, &LockKeyPanelObject.head);
    Ui_SendPointer(&LockKeyPanelObject.head, UiMsg_Activate, mode, 0, Self());
    Ui_Send(&LockKeyPanelObject.head, UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// A value step (or set) of the focused item, under the lock rules of the two lock rows.
intptr_t ValueChange(int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t id = UtilityPage_FocusedId();
    if (id == kUiIdLockKey) {
        return 1;   // the key changes only through the key panel
    }
    if (id == kUiIdLockLevel && UiSettings_LockKey() != 0) {
        if (UtilityPage.lockGrant == 0) {
            return 1;
        }
        ParamModel* level = UiSettings_Model(kUiIdLockLevel);
        const int32_t before = level != nullptr ? level->value : 0;
        const intptr_t answer = PageBase_Proc(Self(), msg, a, b, c);
        if (level != nullptr && level->value != before) {
            UtilityPage.lockGrant = 0;   // exactly one change per accepted key
            ShowHint();
        }
        return answer;
    }
    const intptr_t answer = PageBase_Proc(Self(), msg, a, b, c);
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
    if (item->model == nullptr) {
        return Ui_Send(&UtilityPage.list.head, UiMsg_Adjust, UiProp_FocusColumn, item->expanded != 0 ? -1 : 1, 0);
    }
    if (msg == UiMsg_Ok) {
        const int32_t id = UtilityPage_FocusedId();
        if (id == kUiIdLockKey) {
            OpenLockPanel(LockKeyMode_Old);
            return 1;
        }
        if (id == kUiIdLockLevel && UiSettings_LockKey() != 0) {
            UtilityPage.lockGrant = 0;
            OpenLockPanel(LockKeyMode_Enter);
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
    const bool fromLockPanel = Ui_Ptr<UiObject>(c) == &LockKeyPanelObject.head || Modal() == &LockKeyPanelObject.head;
    Ui_Send(Self(), UiMsg_Remove, UiProp_Modal, 0, 0);
    if (fromLockPanel && a == 1 && UtilityPage_FocusedId() == kUiIdLockLevel) {
        UtilityPage.lockGrant = 1;
    }
    Ui_SetText(&UtilityPage.hint.head, UtilityHint_Text());
    Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
    Shell_RefreshView(1);
    return 1;
}

void Build()
{
    UtilityPageRecord& u = UtilityPage;
    UiObject* page = Self();
    // The list of settings.
    TreeView_Create(&u.list, nullptr, nullptr, page);
    Ui_SetPointer(&u.list.panel.head, UiProp_Style, &g_panelStyle);
    Place(&u.list.panel.head, {7, 22, 289, 18 * kUtilityListRows});
    for (ListRow& row : u.rows) {
        ListRow_Create(&row, nullptr, nullptr, &u.list.panel.head);
        row.normalFont = 3;
        row.focusFont = 4;
        Ui_SetPointer(&row.head, UiProp_Style, &g_rowStyle);
        Ui_Send(&row.head, UiMsg_Set, UiProp_TextColour, kInk);
        Ui_Send(&row.head, UiMsg_Set, UiProp_FocusColour, kFocusInk);
        Ui_Send(&row.head, UiMsg_Set, UiProp_Focus, 0);
        Ui_Append(&u.list.panel.head, &row.head);
    }
    Ui_Send(&u.list.panel.head, UiMsg_Layout, kLayoutVertical, 18);
    // The list opens on its first row, so that row shows the focus before any key.
    Panel_FocusChild(&u.list.panel, 0, false, nullptr);
    Ui_Send(&u.rows[0].head, UiMsg_Set, UiProp_Focus, 1);
    ScrollBar_Init(&u.bar, nullptr, nullptr, &u.list.head);
    Ui_SetPointer(&u.bar.track.head, UiProp_Style, &g_trackStyle);
    Ui_SetPointer(&u.bar.thumb.head, UiProp_Style, &g_thumbStyle);
    Place(&u.bar.track.head, {298, 22, 13, 188});
    Place(&u.bar.thumb.head, {299, 22, 11, 188});
    TreeView_SetScrollBar(&u.list, &u.bar);
    for (int i = 0; i < kUtilityMenuRows; ++i) {
        const int32_t id = UtilityMenu[i].id;
        ListItem* item = &u.items[i];
        ListItem_Create(item, nullptr, nullptr, &u.list.root.head);
        Ui_SetText(&item->head, UtilityMenu[i].caption);
        ParamModel* m = &u.models[i];
        ParamModel_Create(m, nullptr, nullptr, page);
        Ui_SendPointer(&m->head, UiMsg_Set, UiProp_Descriptors, id, UtilityParamDescriptors);
        Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
        Ui_SetPointer(&item->head, UiProp_Binding, &m->head);
        Ui_SendPointer(&item->head, UiMsg_Set, UiProp_Layout, id, kValueRows);
        Ui_SendPointer(&m->head, UiMsg_Build, id, 0, &UiSettingsSource_Proc);
        UiSettings_Register(id, m);
        Ui_Append(&u.list.root.head, &item->head);
    }
    Ui_Append(page, &u.list.head);
    // The hint line.
    LabelBox_Create(&u.hint, nullptr, nullptr, page);
    Ui_SetPointer(&u.hint.head, UiProp_Style, &g_hintStyle);
    Place(&u.hint.head, {7, 212, 253, 21});
    Ui_Send(&u.hint.head, UiMsg_Set, UiProp_NoFocus, 1);
    Ui_Send(&u.hint.head, UiMsg_Set, UiProp_Font, 3);
    Ui_Send(&u.hint.head, UiMsg_Set, UiProp_TextColour, 0x19FE);
    Ui_Send(&u.hint.head, UiMsg_Set, UiProp_Align, 0);
    Ui_SetText(&u.hint.head, UtilityHints[0]);
    Ui_Append(page, &u.hint.head);
    Ui_Send(page, UiMsg_Set, UiProp_ChildIndex, 0);
    // The key panel.
    LockKeyPanel_Create(&LockKeyPanelObject, nullptr, nullptr, page);
    UiSettings_InstallHooks();
}

}  // namespace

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
    switch (UtilityPage_FocusedId()) {
    case kUiIdLockKey:
        return UtilityHints[3];
    case kUiIdLockLevel:
        // What the shown level allows, in full (the row's value may not fit its column).
        return UtilityHints[10 + UiSettings_LockLevel()];
    default:
        return UtilityHints[0];
    }
}

UiObject* UtilityPage_Create(UiObject* root)
{
    UtilityPage = UtilityPageRecord{};
    PageRecord_InitStatic(&UtilityPage.page, &UtilityPage_Proc, root, kImageUtility);
    return Self();
}

intptr_t UtilityPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_PageChannel) {
            return Ui_CurrentChannel();
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Set:
    case UiMsg_Adjust: {
        if (Modal() != nullptr) {
            return PageBase_Proc(object, msg, a, b, c);
        }
        if (a == UiProp_Value) {
            return ValueChange(msg, a, b, c);
        }
        const int32_t before = UtilityPage_FocusedId();
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        if (msg == UiMsg_Adjust && (a == UiProp_FocusRow || a == UiProp_FocusColumn)) {
            if (UtilityPage_FocusedId() != before) {
                UtilityPage.lockGrant = 0;   // an accepted key counts only for the row it was entered on
            }
            ShowHint();
        }
        return answer;
    }
    case UiMsg_Activate: {
        UtilityPage.lockGrant = 0;
        const intptr_t answer = PageBase_Proc(object, msg, a, b, Ui_Word(&ParamNotifyHub.head));
        UiSettingsLink_Subscribe();
        Ui_SetText(&UtilityPage.hint.head, UtilityHint_Text());
        return answer;
    }
    case UiMsg_Notify:
        if (a == kUiNotifyChange && (b == kUiIdLockLevel || b == kUiIdLockKey) &&
            (UtilityPage_FocusedId() == kUiIdLockLevel || UtilityPage_FocusedId() == kUiIdLockKey)) {
            ShowHint();
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Ok:
    case UiMsg_Cancel:
        return OnOkOrCancel(msg, a, b);
    case UiMsg_Done:
        return OnDone(a, c);
    case UiMsg_Build:
        Build();
        return 0;
    default:
        return PageBase_Proc(object, msg, a, b, c);
    }
}

bool UtilityPage_HitTest(int x, int y)
{
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, Self(), nullptr) != 0;
    }
    const intptr_t row = TreeView_SelectRowAt(&UtilityPage.list, y);
    ShowHint();
    return row >= 0;
}
