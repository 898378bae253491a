#include "panel/root/UiBuild.h"

#include "device/bridge/ParamBridge.h"
#include "device/notify/UiNotify.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/object/ParamBound.h"
#include "panel/object/ParamModel.h"
#include "panel/root/Keyboard.h"
#include "panel/root/StatusItems.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

UiBuildHooks g_hooks;

// ---- Plain pages ------------------------------------------------------------------------------

// The background of each slot's plain page: Channel, Local0, Global0, Par_eq, Gra_eq, Dyn_eq,
// Recall, Store, Setup, Utility, All, Group.
constexpr int32_t kPlainBackground[UiPage_Count] = {1, 6, 8, 2, 3, 4, 9, 10, 11, 12, 13, 14};

PageRecord g_plainPages[UiPage_Count];
Switcher g_plainGroups[UiPage_Count];

// A plain page edits the current channel, as the page class answers; a plain group asks its page.
UiObject* MakePlainPage(int index, UiObject* root)
{
    PageRecord* page = &g_plainPages[index];
    if (!UiPage_IsGroup(index)) {
        PageRecord_InitStatic(page, nullptr, root, kPlainBackground[index]);
        return &page->head;
    }
    Switcher* group = &g_plainGroups[index];
    Switcher_InitStatic(group, nullptr, root);
    PageRecord_InitStatic(page, nullptr, &group->head, kPlainBackground[index]);
    Ui_Append(&group->head, &page->head);
    return &group->head;
}

// ---- The plain channel status model -----------------------------------------------------------
// Parameter objects over the device model for the ids the root drives, used until the channel
// status model of the pages is registered.

constexpr int kChannels = 64;
const ParamDescriptor kChannelRange[] = {{0, 0, 0, kChannels - 1, 0, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}}};
const ParamDescriptor kSwitch[] = {{0, 0, 0, 1, 0, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}}};
const ParamDescriptor kChannelSwitch[] = {{0, 0, 0, 1, kLockClassChannel, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}}};
const ParamDescriptor kGeqSwitch[] = {{0, 0, 0, 1, kLockClassGeq, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}}};

ParamModel g_current;
ParamModel g_skipAbsent;
ParamModel g_inOut[kChannels];
ParamModel g_parEqOn[kChannels];
ParamModel g_graEqOn[kChannels];
ParamModel g_dynEqOn[kChannels];

void MakeModel(ParamModel* model, UiObject* root, const ParamDescriptor* table, int32_t id, UiObject* target)
{
    ParamModel_Create(model, nullptr, nullptr, root);
    Ui_SetDescriptors(&model->head, 0, table);
    Ui_SetPointer(&model->head, UiProp_NotifyTarget, target);
    Ui_Attach(&model->head, id, &ParamBound_Proc);
}

UiObject* PlainModel(int32_t id)
{
    if (id == kUiIdCurrentChannel) {
        return &g_current.head;
    }
    if (id == kUiIdSkipAbsent) {
        return &g_skipAbsent.head;
    }
    if (id >= kUiIdChannelInOut && id < kUiIdChannelInOut + kChannels) {
        return &g_inOut[id - kUiIdChannelInOut].head;
    }
    struct Section {
        int32_t base;
        int32_t stride;
        ParamModel* models;
    };
    const Section sections[] = {
        {kUiIdParEqOn, 26, g_parEqOn}, {kUiIdGraEqOn, 36, g_graEqOn}, {kUiIdDynEqOnOff, 15, g_dynEqOn}};
    for (const Section& s : sections) {
        const int32_t k = id - s.base;
        if (k >= 0 && k % s.stride == 0 && k / s.stride < kChannels) {
            return &s.models[k / s.stride].head;
        }
    }
    return nullptr;
}

void PlainStatusModel(UiObject* root)
{
    UiObject* hub = &ParamNotifyHub.head;
    // The current channel is the panel's own choice: it is not written into the device here.
    MakeModel(&g_current, root, kChannelRange, kUiIdCurrentChannel, nullptr);
    MakeModel(&g_skipAbsent, root, kSwitch, kUiIdSkipAbsent, nullptr);
    for (int ch = 0; ch < kChannels; ++ch) {
        MakeModel(&g_inOut[ch], root, kChannelSwitch, kUiIdChannelInOut + ch, hub);
        MakeModel(&g_parEqOn[ch], root, kChannelSwitch, kUiIdParEqOn + 26 * ch, hub);
        MakeModel(&g_graEqOn[ch], root, kGeqSwitch, kUiIdGraEqOn + 36 * ch, hub);
        MakeModel(&g_dynEqOn[ch], root, kChannelSwitch, kUiIdDynEqOnOff + 15 * ch, hub);
    }
    const UiRootBindings bindings{&PlainModel, nullptr, nullptr};
    UiRoot_SetBindings(bindings);
}

// ---- What the build creates itself ------------------------------------------------------------

Keyboard g_keyboard;
StatusItem g_statusOverload;
StatusItem g_statusIo;
bool g_created = false;

}  // namespace

void UiBuild_SetHooks(const UiBuildHooks& hooks) { g_hooks = hooks; }

UiObject* UiBuild_PlainPage(int index)
{
    if (index < 0 || index >= UiPage_Count) {
        return nullptr;
    }
    return UiPage_IsGroup(index) ? &g_plainGroups[index].head : &g_plainPages[index].head;
}

int32_t UiBuild_PlainBackground(int index) { return index >= 0 && index < UiPage_Count ? kPlainBackground[index] : 0; }

UiObject* UiBuild_StatusOverloadItem() { return g_created ? &g_statusOverload.field.head : nullptr; }
UiObject* UiBuild_StatusIoItem() { return g_created ? &g_statusIo.field.head : nullptr; }
UiObject* UiBuild_Keyboard() { return g_created ? &g_keyboard.head : nullptr; }

void UiRoot_Build(UiObject* root)
{
    if (UiRoot_IsBuilt() || root == nullptr) {
        return;
    }
    // 1. The painter.
    ScreenPainter_SetPointer(&ScreenPainter_Instance()->base.head);
    ScreenPainter_InstallHooks();
    UiChannel_SetHooks({.current = &Ui_CurrentChannel});
    // 2. A broadcast to the parameter hub reaches the meter hub too.
    if (!UiChain_Contains(ParamNotifyHub.head.next, &MeterNotifyHub.head)) {
        UiChain_Append(&ParamNotifyHub.head.next, &MeterNotifyHub.head);
    }
    if (g_hooks.setup != nullptr) {
        g_hooks.setup();
    }
    // 3. The channel status model.
    if (g_hooks.statusModel != nullptr) {
        g_hooks.statusModel(root);
    } else {
        PlainStatusModel(root);
    }
    // 4. The twelve top-level pages in key order; the first is shown.
    for (int i = 0; i < UiPage_Count; ++i) {
        UiObject* page = g_hooks.page[i] != nullptr ? g_hooks.page[i](root) : nullptr;
        if (page == nullptr) {
            page = MakePlainPage(i, root);
        }
        Ui_Append(root, page);
    }
    // 5. Shared boxes, the keyboard (it appends itself after the pages) and the status items.
    if (g_hooks.copyPasteBox != nullptr) {
        g_hooks.copyPasteBox(root);
    }
    if (g_hooks.eqResetDialog != nullptr) {
        g_hooks.eqResetDialog(root);
    }
    Keyboard_Create(&g_keyboard, nullptr, nullptr, root);
    StatusOverloadItem_Create(&g_statusOverload, nullptr, nullptr, root);
    StatusIoItem_Create(&g_statusIo, nullptr, nullptr, root);
    g_created = true;
    UiRoot_SetKeyboard(&g_keyboard.head);
    UiRoot_SetStatusIoItem(&g_statusIo.field.head);
    ScreenPainter_SetOverloadItem(&g_statusOverload.field.head);
    // 6. Each page builds its own body, then the keyboard.
    const UiMessage build{UiMsg_Build, 0, 0, 0};
    UiChain_Send(root->firstChild, UiMsg_Build, &build);
    // 7. 8.
    Ui_Send(&MeterNotifyHub.head, UiMsg_Build, 0, 0, 0);
    Ui_Send(UiRoot_DeviceList(), UiMsg_Update, UI_NOTIFY_SYSTEM, 0, 0);
    ParamBridge_SetHooks({.targetChannel = &Ui_TargetChannel});
    UiRoot_MarkBuilt(true);
}

void UiBuild_ResetForTest()
{
    g_hooks = UiBuildHooks{};
    g_created = false;
    UiRoot_ResetForTest();
    ParamBridge_SetHooks({});
}
