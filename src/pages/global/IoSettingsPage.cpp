/*
 * Lets the user pick the current channel's device, input and pair link, or have the channels
 * mapped automatically. A device or input choice is shown at once and marked as pending; OK then
 * queues a job that sends it from the panel's work task. When the job succeeds, its completion
 * refreshes the device list and clears the marker unless a newer choice was made meanwhile.
 * Changing the channel or moving on to the link field drops the marker. Automatic mapping goes
 * through a modal dialog that ignores keys while its job runs.
 */
#include "pages/global/IoSettingsPage.h"

#include "device/bridge/ParamBridge.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/global/GlobalView.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

IoSettingsPageRecord IoSettingsPage;
// Holds a row number in the device list. The mapping itself is sent by name, from the deviceName
// buffer that is kept in step with this row.
ParamModel IoDeviceChoice;

namespace {

// Replaceable mapping functions; where a member is null, the jobs below call the parameter bridge
// instead.
IoSettingsActions g_actions;

// The maximum follows the number of listed devices, so the row is the page's own copy.
ParamDescriptor g_deviceRows[] = {{kIdDeviceList, 0, 0, kDeviceListRows, kLockClassChannel, {}},
                                  {kParamDescriptorEnd, 0, 0, 0, 0, {}}};

const char* const kAutoSetupTexts[] = {"Auto setup", "EXIT", nullptr};
const char* const kExitTexts[] = {"EXIT", nullptr};

// The sub-pages share the field places under the grid but not what the fields hold.
const LayoutRow kRows[] = {
    {kIdDeviceList, 8, 172, 85, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdChannelInput, 98, 172, 35, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdPairLink, 138, 172, 29, 14, nullptr, nullptr, 0, 0, PaintReq_YesNo, nullptr},
    {kIdAutoSetup, 251, 172, 58, 14, kAutoSetupTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdIoSettingsExit, 251, 131, 58, 14, kExitTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Self() { return &IoSettingsPage.page.head; }

bool Shown() { return Ui_IsPageShown(Self()); }

// While the automatic mapping runs on the panel's work task.
bool g_mapping = false;
UiObject* Field(int i) { return &IoSettingsPage.field[i].head; }
UiObject* Dialog() { return &IoSettingsPage.dialog.head; }
int32_t Current() { return Status_CurrentChannel(); }
int32_t DeviceCount() { return DeviceListObject.count; }

// The buffer is emptied first, so an index outside the list gives an empty name. It must hold at
// least one character. The name passes through a local buffer of full name size because the list's
// string request carries the row where other text requests carry a size.
void DeviceNameOf(int32_t index, char* out, size_t size)
{
    out[0] = '\0';
    if (index >= 0 && index < DeviceCount()) {
        char name[kStatusNameSize] = {};
        Ui_SendPointer(&DeviceListObject.head, UiMsg_Get, UiParamType_String, index, name);
        Ui_CopyText(out, size, name);
    }
}

// Turns the id of the field's bound model back into a channel, so base + 5 gives 5. No model, or
// an id outside the channel block, gives -1, which the callers take as nothing to do.
int32_t BoundChannel(UiObject* field, int32_t base)
{
    const ValueField* f = ValueField_Of(field);
    if (f->model == nullptr) {
        return -1;
    }
    const int32_t ch = static_cast<int32_t>(Ui_Send(f->model, UiMsg_Get, UiProp_Id)) - base;
    return ch >= 0 && ch < kStatusChannels ? ch : -1;
}

// Counts the choices made, so that a map that comes back after a newer choice leaves that one
// pending.
uint32_t g_choices = 0;

// Just new choices move the counter. Clearing leaves it alone, so a job still under way can tell
// whether the choice it was started for is the latest.
void SetPending(bool on)
{
    if (on) {
        ++g_choices;
    }
    IoSettingsPage.pending = on;
    IoSettings_ShowPressOk(on);
}

void SetLine(int line, const char* text)
{
    std::snprintf(IoSettingsPage.lines[line], sizeof IoSettingsPage.lines[line], "%s", text);
}

// The dialog is removed before the paint, because the page's paint handler draws a modal that is
// still registered.
intptr_t CloseDialog()
{
    Ui_Send(Self(), UiMsg_Remove, UiProp_Modal, 0, 0);
    return Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
}

void BuildFields()
{
    IoSettingsPageRecord& p = IoSettingsPage;
    Panel_Create(&p.fields, &IoSettingsFields_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&p.fields.head, UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), &p.fields.head);

    ParamModel_Create(&IoDeviceChoice, nullptr, nullptr, Field(IoField_Device));
    Ui_SetDescriptors(&IoDeviceChoice.head, kIdDeviceList, g_deviceRows);
    Ui_SetPointer(&IoDeviceChoice.head, UiProp_NotifyTarget, Hub());
    // The model is given the page's deviceName as its text buffer, the same one the Device field
    // shows and ApplyMapping sends.
    Ui_SendPointer(&IoDeviceChoice.head, UiMsg_Set, UiProp_TextBuffer, sizeof p.deviceName, p.deviceName);
    IoDeviceChoice.id = kIdDeviceList;

    const UiProc procs[kIoSettingsFields] = {&IoDeviceField_Proc, &IoInputField_Proc, &IoPairField_Proc,
                                             &AutoSetupField_Proc, &GlobalExitField_Proc};
    UiObject* models[kIoSettingsFields] = {&IoDeviceChoice.head, &ChannelInput.elements[0].head,
                                           &::PairLink.elements[0].head, nullptr, nullptr};
    // Position i links procedure, model and layout row, and the fields become children in that
    // order, so the tables must be changed together. The channel 0 bindings last until activation
    // rebinds the fields.
    for (int i = 0; i < kIoSettingsFields; ++i) {
        ValueField* f = &p.field[i];
        ValueField_Create(f, procs[i], &ValueField_Proc, &p.fields.head);
        if (models[i] != nullptr) {
            Ui_SetPointer(&f->head, UiProp_Binding, models[i]);
        }
        Ui_SetLayout(&f->head, kRows[i].id, kRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        Ui_Append(&p.fields.head, &f->head);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
    }
    Ui_Send(Field(IoField_Input), UiMsg_Set, UiProp_Align, 1, 0);
    Ui_Send(Field(IoField_Pair), UiMsg_Set, UiProp_Align, 0, 0);
    Panel_FocusChild(&p.fields, IoField_Exit, false, nullptr);
}

}  // namespace

// A job copies the function it needs when it is queued, so a change made here affects later jobs
// and not one already waiting.
void IoSettings_SetActions(const IoSettingsActions& actions) { g_actions = actions; }

void IoSettings_ShowPressOk(bool on)
{
    UiRect r = kPressOkRect;
    Ui_PaintRect(UiMsg_Paint, on ? PaintReq_ImageAt : PaintReq_RestoreBackground, on ? kImagePressOk : 0, r);
}

// ---- Device -----------------------------------------------------------------------------------

void IoDeviceField_Sync()
{
    const int32_t count = DeviceCount();
    // The maximum here is the count itself, one past the last row. With 12 devices the rows are 0
    // to 11, and 12 is still accepted and gives an empty name. DeviceAdjust narrows the range
    // again before it steps.
    g_deviceRows[0].maximum = count;
    const int32_t ch = Current();
    int32_t i = static_cast<int32_t>(
        Ui_SendPointer(&DeviceListObject.head, UiMsg_Get, UiProp_RowOfName, 0, ChannelInput.elements[ch].text));
    i = std::clamp(i, 0, count);
    // The row is written straight into the record, so no change notice goes out from here; callers
    // paint the field themselves where needed.
    IoDeviceChoice.value = i;
    DeviceNameOf(i, IoSettingsPage.deviceName, sizeof IoSettingsPage.deviceName);
}

namespace {

intptr_t DeviceAdjust(intptr_t b)
{
    const int32_t v = IoDeviceChoice.value;
    // Under the lock the unchanged row is returned, and neither name nor marker is touched.
    if (LockGate_IsLocked(kLockClassChannel)) {
        return v;
    }
    const int32_t count = DeviceCount();
    if (count != 0) {
        // Stepping stops at the last real device. From the empty row 12 of a 12 device list, a
        // step of -1 gives 11, and a step of +1 is also brought back to 11.
        g_deviceRows[0].maximum = count - 1;
    }
    const int32_t n = static_cast<int32_t>(std::clamp<intptr_t>(v + b, 0, g_deviceRows[0].maximum));
    if (n == v) {
        return n;
    }
    DeviceNameOf(n, IoSettingsPage.deviceName, sizeof IoSettingsPage.deviceName);
    // The grid and the Device field show the choice at once; OK makes it the cluster's.
    ParamModel& input = ChannelInput.elements[Current()];
    if (input.text != nullptr) {
        Ui_CopyText(input.text, kStatusNameSize, IoSettingsPage.deviceName);
    }
    SetPending(true);
    // The set comes last because the model notifies the hub, and fields that repaint on that
    // notice should find the new name and the pending state in place.
    return Ui_Send(&IoDeviceChoice.head, UiMsg_Set, UiProp_Value, n, 0);
}

}  // namespace

// The text comes from the page's buffer and not from a channel's model, so the field shows the
// choice being made.
intptr_t IoDeviceField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text && c != 0) {
            Ui_CopyText(Ui_Ptr<char>(c), b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault,
                        IoSettingsPage.deviceName);
            return 1;
        }
        break;
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            return DeviceAdjust(b);
        }
        break;
    case UiMsg_Activate:
        IoDeviceField_Sync();
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        Ui_Subscribe(Hub(), kIdDeviceList, object);
        ValueField_Proc(object, msg, a, b, c);
        return 1;
    case UiMsg_Notify:
        // A different channel brings its own device, so the row and name are looked up afresh and
        // an unapplied choice in the buffer is replaced.
        if (b == kUiIdCurrentChannel) {
            IoDeviceField_Sync();
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        // This paints without a sync. The field's own choice raises the same id, and a sync here
        // would put the row back under the user's hand.
        if (b == kIdDeviceList) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        return 0;
    case UiMsg_Ok: IoSettings_ApplyMapping(); return 1;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// ---- Input ------------------------------------------------------------------------------------

intptr_t IoInputField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text && c != 0) {
            const int32_t ch = BoundChannel(object, kIdChannelInput);
            if (ch < 0) {
                return 0;
            }
            GlobalInput_Format(Status_Input(ch), Status_PairLink(ch), Ui_Ptr<char>(c),
                               b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault);
            return 1;
        }
        break;
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            const int32_t ch = BoundChannel(object, kIdChannelInput);
            if (ch < 0) {
                return 0;
            }
            // An even channel takes the odd-numbered inputs (indexes 0, 2, 4, 6), an odd channel
            // the even-numbered ones, so a pair can always be linked.
            const ParamModel& e = ChannelInput.elements[ch];
            const int32_t p = ch % 2;
            // Bounds and step keep the parity. For a range of 0 to 7, an even channel moves within
            // 0 to 6 and an odd one within 1 to 7: from 2 one step up gives 4, and from 6 the sum
            // 8 is cut back to 6.
            const int32_t lo = e.descriptor->minimum + p;
            const int32_t hi = e.descriptor->maximum - (1 - p);
            const int32_t v = e.value;
            const int32_t n = static_cast<int32_t>(std::clamp<intptr_t>(v + 2 * b, lo, hi));
            const intptr_t answer = ValueField_Proc(object, UiMsg_Set, UiProp_Value, n, 0);
            // The value is read again after the set, so a step that ends at the limit or is not
            // taken up by the model does not count as a choice.
            if (ChannelInput.elements[ch].value != v) {
                SetPending(true);
            }
            return answer;
        }
        break;
    case UiMsg_Activate: {
        const int32_t ch = Current();
        Ui_SetPointer(object, UiProp_Binding, &ChannelInput.elements[ch].head);
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        Ui_Subscribe(Hub(), kIdDeviceList, object);
        Ui_Subscribe(Hub(), kIdPairLink + ch, object);
        return ValueField_Proc(object, msg, a, b, c);
    }
    case UiMsg_Notify: {
        if (a != kUiNotifyChange) {
            return 1;
        }
        // The even channel of the pair, 4 for both 4 and 5, so that a link notice for either half
        // repaints the field.
        const int32_t e = Current() & ~1;
        if (b == kUiIdCurrentChannel) {
            Ui_SetPointer(object, UiProp_Binding, &ChannelInput.elements[Current()].head);
            // The marker belonged to the channel just left, so it is cleared along with the
            // rebinding.
            SetPending(false);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        if (b == kIdDeviceList || b == kIdPairLink + e || b == kIdPairLink + e + 1) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        break;
    }
    case UiMsg_Ok: IoSettings_ApplyMapping(); return 1;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// ---- Pair -------------------------------------------------------------------------------------

// Each field of the sub-page repaints on the ids it shows; OK applies the mapping on every one.
intptr_t IoPairField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust:
        if (a == UiProp_Value) {
            const int32_t ch = BoundChannel(object, kIdPairLink);
            // The adjustment goes to the parent PairLink object with the channel's id, not to the
            // single element. Unlike device and input, a link change sets no pending marker and
            // does not wait for OK.
            return ch < 0 ? 0 : Ui_Send(&::PairLink.head, UiMsg_Adjust, kIdPairLink + ch, b, c);
        }
        break;
    case UiMsg_Activate:
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        Ui_Subscribe(Hub(), kIdDeviceList, object);
        // The binding is set before the base procedure sees the activation.
        Ui_SetPointer(object, UiProp_Binding, &::PairLink.elements[Current()].head);
        break;
    case UiMsg_Notify:
        if (a != kUiNotifyChange) {
            return 1;
        }
        if (b == kUiIdCurrentChannel) {
            Ui_SetPointer(object, UiProp_Binding, &::PairLink.elements[Current()].head);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        if (b == kIdDeviceList) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        break;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// ---- Auto setup -------------------------------------------------------------------------------

intptr_t AutoSetupField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if ((msg == UiMsg_Get || msg == UiMsg_Adjust) && a == UiProp_Value) {
        return 0;
    }
    if (msg == UiMsg_Ok) {
        // The page goes along as the argument, and the dialog is painted once its activation has
        // filled in the question.
        const intptr_t answer = Ui_SendPointer(Dialog(), UiMsg_Activate, 0, 0, Self());
        Ui_Send(Dialog(), UiMsg_Paint, 0, 0, 0);
        return answer;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// The dialog first asks, and its Done message then starts the mapping. From that point g_mapping
// makes Cancel, OK, Adjust and a second Done answer 1 without effect, so the notice cannot be
// closed and no second job can be queued.
intptr_t AutoMapDialog_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        ConfirmBox_ShowLines(object, IoSettingsPage.lines);
        ConfirmBox_SetLines(IoSettingsPage.lines, "Auto configure", "channel mapping?", "");
        return ConfirmBox_Proc(object, msg, a, b, c);
    case UiMsg_Cancel: return g_mapping ? 1 : CloseDialog();
    case UiMsg_Done: {
        if (g_mapping) {
            return 1;
        }
        SetLine(0, "Setting channels.");
        SetLine(1, "Please wait ...");
        ConfirmBox_PaintNotice(&IoSettingsPage.dialog, false);
        // Each map waits for the unit's answer and for the next update pass: the mapping runs on
        // the panel's work task, the notice stays up until it is done and takes no key meanwhile.
        PanelJob job;
        job.name = "Channel mapping";
        // The function pointer is copied into the job, so the work task does not read g_actions.
        job.work = [defaultMap = g_actions.defaultMap] {
            return defaultMap != nullptr ? defaultMap() : ParamBridge_DefaultMap();
        };
        job.done = [](int32_t) {
            // The flag is cleared before anything else, so the dialog takes keys again whatever
            // the outcome. Pending is set to false directly, without SetPending, because the
            // latter would paint at once even if another page is now on show.
            g_mapping = false;
            Ui_Send(Self(), UiMsg_Remove, UiProp_Modal, 0, 0);
            Ui_Send(&DeviceListObject.head, UiMsg_Update, 0, 0, 0);
            IoSettingsPage.pending = false;
            // The user may have gone to another page while the job ran; in that case this page is
            // not drawn over it.
            if (Shown()) {
                Ui_Send(Self(), UiMsg_Update, 0, 0, 0);
                Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
            }
        };
        // Set before queueing, because a job completed within the queue call would clear the flag
        // first and setting it afterwards would block the dialog for good.
        g_mapping = true;
        // If the job is refused, its completion will not run, so the flag and the dialog are
        // undone here.
        if (!PanelWork_Queue(std::move(job))) {
            g_mapping = false;
            return CloseDialog();
        }
        return 1;
    }
    case UiMsg_Ok:
    case UiMsg_Adjust:
        if (g_mapping) {
            return 1;
        }
        return ConfirmBox_Proc(object, msg, a, b, c);
    default: return ConfirmBox_Proc(object, msg, a, b, c);
    }
}

// ---- Mapping ----------------------------------------------------------------------------------

int32_t IoSettings_ApplyMapping()
{
    // Channel, input and device name are captured now, on the panel's side. The job thus sends
    // what was on screen when OK was pressed, even if the user turns on to something else before
    // it runs.
    const int32_t ch = Current();
    const int32_t input = ChannelInput.elements[ch].value;
    // The map waits for the unit's answer: it is sent from the panel's work task, and the page
    // takes the outcome when it comes.
    auto answer = std::make_shared<int32_t>(0);
    PanelJob job;
    job.name = "Channel mapping";
    // The name is copied into a string the job owns, since the page's buffer changes with the next
    // choice.
    job.work = [mapInput = g_actions.mapInput, ch, input, device = std::string(IoSettingsPage.deviceName)] {
        return mapInput != nullptr ? mapInput(ch, device.c_str(), input)
                                   : ParamBridge_MapInput(ch, device.c_str(), input);
    };
    // Queued at choice 5, the job finds g_choices at 6 if the user has turned the field again, and
    // then leaves the marker for the newer choice. The answer is held by shared pointer because
    // this function may have returned by the time the job completes.
    job.done = [answer, choice = g_choices](int32_t r) {
        *answer = r;
        if (r != 0) {
            return;  // the choice stays pending, marker and all
        }
        // The list is updated before the notice goes out, so the fields that repaint on it read
        // the new mapping.
        Ui_Send(&DeviceListObject.head, UiMsg_Update, 0, 0, 0);
        Ui_Send(Hub(), UiMsg_Notify, kIdDeviceList, kUiNotifyChange, 0);
        // A choice made since is still to be applied.
        if (g_choices == choice) {
            SetPending(false);
        }
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
    };
    if (!PanelWork_Queue(std::move(job))) {
        return -1;
    }
    // Zero means queued, or mapped if the job completed inside the queue call; a failure that
    // comes later shows just through the marker that stays. A refused job has already returned -1.
    return *answer;
}

// ---- Fields panel and page --------------------------------------------------------------------

intptr_t IoSettingsFields_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Adjust && (a == UiProp_FocusRow || a == UiProp_FocusColumn)) {
        // EXIT lies above the other fields although it is the last child: Up moves forward.
        const intptr_t step = a == UiProp_FocusRow ? -b : b;
        // Read before the panel acts, as the call below moves the index. A row step of -1 is sent
        // as +1, which takes the focus from Auto setup on to EXIT.
        const int32_t before = ChildList_CurrentIndex(&IoSettingsPage.fields.children);
        const intptr_t answer = Panel_Proc(object, msg, a, step, c);
        if (answer == IoField_Pair && (before == IoField_Device || before == IoField_Input)) {
            // Leaving the choice without OK: the device model's mapping is shown again.
            Ui_Send(&DeviceListObject.head, UiMsg_Build, 0, 0, 0);
            // The sync looks the row up by the channel's name text, so it has to follow the
            // rebuild of the list. The two fields are then painted with the restored values before
            // the marker goes.
            IoDeviceField_Sync();
            Ui_Send(Field(IoField_Device), UiMsg_Paint, 0, 0, 0);
            Ui_Send(Field(IoField_Input), UiMsg_Paint, 0, 0, 0);
            SetPending(false);
        }
        return answer;
    }
    return Panel_Proc(object, msg, a, b, c);
}

intptr_t IoSettingsPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        // Cleared without painting, as the page is drawn after activation and shows the marker
        // just when this is set.
        IoSettingsPage.pending = false;
        const intptr_t answer = GlobalSubPage_Activate(object, a, b);
        // The focus starts on EXIT, so a second OK right after opening leads back to the overview
        // and changes nothing.
        Ui_Send(&IoSettingsPage.fields.head, UiMsg_Set, UiProp_Focus, IoField_Exit, 0);
        return answer;
    }
    case UiMsg_Update: PageBase_Proc(object, msg, a, b, c); return Ui_Send(object, UiMsg_Paint, 0, 0, 0);
    case UiMsg_Paint: {
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        // The page's paint covers what was there, so the marker is drawn again after it, and an
        // open dialog last so that it stays on top.
        if (IoSettingsPage.pending) {
            IoSettings_ShowPressOk(true);
        }
        if (IoSettingsPage.page.modal != nullptr) {
            Ui_Send(IoSettingsPage.page.modal, UiMsg_Paint, 0, 0, 0);
        }
        return answer;
    }
    case UiMsg_Ok:
        // The dialog has priority here as in the group's routing, with the page passed along as
        // the argument.
        if (IoSettingsPage.page.modal != nullptr) {
            return Ui_SendPointer(IoSettingsPage.page.modal, msg, a, b, object);
        }
        return Ui_Send(&IoSettingsPage.fields.head, msg, a, b, c);
    case UiMsg_Build:
        BuildFields();
        ChannelBar_Create(&IoSettingsPage.bar, nullptr, nullptr, object);
        GlobalChannelGrid_AppendTo(object);
        // The dialog is made along with the page but stays hidden until Auto setup activates it.
        ConfirmBox_Create(&IoSettingsPage.dialog, &AutoMapDialog_Proc, &ConfirmBox_Proc, object);
        return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

UiObject* IoSettingsPage_Object() { return Self(); }

// The descriptor's maximum lives outside the page record, so it is reset separately. The actions
// are left alone: functions installed earlier stay in force when the page is set up again.
void IoSettingsPage_Init(UiObject* owner)
{
    IoSettingsPage = IoSettingsPageRecord{};
    g_mapping = false;
    IoDeviceChoice = ParamModel{};
    g_deviceRows[0].maximum = kDeviceListRows;
    PageRecord_InitStatic(&IoSettingsPage.page, &IoSettingsPage_Proc, owner, kImageGlobal1);
}

const LayoutRow* IoSettingsPage_Rows() { return kRows; }
