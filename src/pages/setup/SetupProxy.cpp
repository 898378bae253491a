#include "pages/setup/SetupProxy.h"

#include "device/bridge/ParamBridge.h"
#include "pages/setup/SetupParams.h"
#include "pages/channel/UiSettings.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

constexpr int32_t kPanelOnly[] = {kSetupIdDeviceName, kSetupIdAddress, kSetupIdMask,  kSetupIdDhcp,
                                  kSetupIdSerial,     kSetupIdVersion, kUiIdFramerate};
constexpr int32_t kStationOwn[] = {kUiIdGeqEditMode, kUiIdLockKey, kUiIdLockLevel};

int32_t g_refused = 0;

bool IsStationOwn(intptr_t id)
{
    for (int32_t own : kStationOwn) {
        if (own == id) {
            return true;
        }
    }
    return false;
}

intptr_t Write(intptr_t id, UiObject* model)
{
    if (model == nullptr) {
        return 1;
    }
    const auto value = static_cast<int32_t>(Ui_Send(model, UiMsg_Get, UiProp_Value));
    if (IsStationOwn(id)) {
        UiSettings_Write(static_cast<int32_t>(id), value);
        return 1;
    }
    // The device may refuse the value outright or keep another one (its own range); either way
    // the object shows again what the device holds, and the write counts as refused.
    const int32_t r = ParamBridge_Set(static_cast<uint32_t>(id), value);
    int32_t held = value;
    const bool readBack = ParamBridge_Get(static_cast<uint32_t>(id), &held) == 0;
    if (r == 0 && (!readBack || held == value)) {
        if (g_refused == id) {
            g_refused = 0;
        }
        return 1;
    }
    g_refused = static_cast<int32_t>(id);
    if (readBack) {
        ParamModel_Of(model)->value = held;
    }
    return 1;
}

}  // namespace

UiObject SetupProxy = StaticHead(&SetupProxy_Proc, &ParamBound_Proc);

bool SetupProxy_IsPanelOnly(int32_t id)
{
    for (int32_t own : kPanelOnly) {
        if (own == id) {
            return true;
        }
    }
    return false;
}

int32_t SetupProxy_RefusedId() { return g_refused; }

bool SetupProxy_TakeRefused(int32_t id)
{
    if (id == 0 || g_refused != id) {
        return false;
    }
    g_refused = 0;
    return true;
}

void SetupProxy_Subscribe()
{
    // Only the ids an object can have (a row of the Setup or Utility descriptors): the hub has
    // room for a page's listeners, not for every id of both ranges.
    UiObject* hub = &ParamNotifyHub.head;
    for (const ParamDescriptor* table : {SetupParamDescriptors, UtilityParamDescriptors}) {
        for (int i = 0; i < kParamDescriptorMaxRows && table[i].id != kParamDescriptorEnd; ++i) {
            const int32_t id = table[i].id;
            const bool inRanges = (id >= kSetupIdFirst && id <= kSetupIdLast) ||
                                  (id >= kUtilityIdFirst && id <= kUtilityIdLast) || id == kUiIdChannelSync ||
                                  IsStationOwn(id);
            if (inRanges) {
                Ui_Subscribe(hub, id, &SetupProxy);
            }
        }
    }
}

intptr_t SetupProxy_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (SetupProxy_IsPanelOnly(static_cast<int32_t>(a))) {
            return 1;  // nothing to read: the object keeps its value
        }
        if (IsStationOwn(a)) {
            return UiSettingsSource_Proc(nullptr, msg, a, b, c);
        }
        return ParamBound_Proc(object, msg, a, b, c);
    case UiMsg_Activate: SetupProxy_Subscribe(); return 1;
    case UiMsg_Notify:
        if (a != kUiNotifyChange) {
            return 1;
        }
        if (SetupProxy_IsPanelOnly(static_cast<int32_t>(b))) {
            return 1;
        }
        return Write(b, Ui_Ptr<UiObject>(c));
    default: return ParamBound_Proc(object, msg, a, b, c);
    }
}

void SetupProxy_ResetForTest()
{
    SetupProxy = StaticHead(&SetupProxy_Proc, &ParamBound_Proc);
    g_refused = 0;
}
