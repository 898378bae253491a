/*
 * Holds the per-channel state of a mixer-like panel (direction, input, pair link, presence, names,
 * icon, colour), the current-channel selection and the list of found devices. ChannelStatus_Build
 * sets up the link object first, then the arrays, then the device list, whose refresh writes into
 * those arrays, and last the current channel. Reads and writes of attached models pass through
 * ChannelStateLink_Proc to the parameter bridge, while changes are announced through one shared
 * notify hub. A change of current channel redirects the hub's pair ids, requests a device refresh
 * and updates the models of the new channel.
 */
#include "pages/channel/ChannelStatus.h"

#include "RORiv/Slot/SocketWire.h"
#include "device/bridge/ParamBridge.h"
#include "device/model/SettingsImage.h"
#include "device/model/Model.h"
#include "device/model/GlobValue.h"
#include "device/model/Sys.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/root/PanelWork.h"
#include "panel/root/StatusItems.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

ChannelParamArray ChannelInOut;
ChannelParamArray ChannelInput;
ChannelParamArray PairLink;
ChannelParamArray ChannelPresent;
ChannelParamArray ChannelName;
ChannelParamArray ChannelPresetName;
ChannelParamArray ChannelIcon;
ChannelParamArray ChannelColour;
ParamModel CurrentChannel;
ParamModel SkipAbsentChannels;
DeviceList DeviceListObject;
UiObject ChannelStateLink;

namespace {

constexpr ParamDescriptor Row(int32_t id, int32_t offset, int32_t min, int32_t max, uint32_t lock)
{
    return ParamDescriptor{id, offset, min, max, lock, {}};
}
// The tables below are handed on as bare pointers without a length, so each one must close with
// this row.
constexpr ParamDescriptor kEnd{kParamDescriptorEnd, 0, 0, 0, 0, {}};

const ParamDescriptor kInOutRows[] = {Row(kIdChannelInOut, 0, 0, 1, 1), kEnd};
// The lower bound of -2 leaves room for the two placeholders of a channel without input: -2 on
// even channels and -1 on odd ones.
const ParamDescriptor kInputRows[] = {Row(kIdChannelInput, 1, -2, 7, 1), kEnd};
const ParamDescriptor kLinkRows[] = {Row(kIdPairLink, 0, 0, 1, 1), kEnd};
const ParamDescriptor kPresentRows[] = {Row(kIdChannelPresent, 0, 0, 1, 1), kEnd};
const ParamDescriptor kNameRows[] = {Row(kIdChannelName, 0, 0, 0, 1), kEnd};
const ParamDescriptor kPresetNameRows[] = {Row(kIdChannelPresetName, 0, 0, 0, 1), kEnd};
const ParamDescriptor kIconRows[] = {Row(kIdChannelIcon, 0, 0, 90, 1), kEnd};
// Both bounds are 0, so a clamp to this row would turn a colour into 0. AttachAll is therefore
// called for the colours without its clamped bridge read.
const ParamDescriptor kColourRows[] = {Row(kIdChannelColour, 0, 0, 0, 1), kEnd};
const ParamDescriptor kCurrentRows[] = {Row(kUiIdCurrentChannel, 1, 0, kStatusChannels - 1, 0), kEnd};
const ParamDescriptor kSkipRows[] = {Row(kIdSkipAbsentChannels, 0, 0, 1, 0), kEnd};
const ParamDescriptor kDeviceRows[] = {Row(kIdDeviceList, 0, 0, kDeviceListRows, 0), kEnd};

// Backing storage for the text models, which keep pointers into it. It must outlive them, and
// DeviceList_Refresh also writes the first three tables directly. The device names double as the
// texts of ChannelInput, so an input number and its device name belong to the same index.
char g_deviceNames[kStatusChannels][kStatusNameSize];
char g_channelNames[kStatusChannels][kStatusNameSize];
char g_presetNames[kStatusChannels][kStatusPresetNameSize];
char g_listNames[kDeviceListRows][kStatusNameSize];

DeviceAddressProc g_addressProc = nullptr;
// Each hook may be null, and users test it before the call. The hooks are read at the time of use,
// so they can be set before or after the build.
ChannelSectionHooks g_sections;
ValueField* g_channelField = nullptr;

bool ValidChannel(intptr_t ch) { return ch >= 0 && ch < kStatusChannels; }

ChannelParamArray* AsArray(UiObject* o) { return UiObject_AsClass<ChannelParamArray>(o, &ChannelParamArray_Proc); }

// The element of an id of the array, or null.
ParamModel* ElementOf(ChannelParamArray* array, intptr_t id)
{
    // The subtraction is done in a signed wide type, so an id below the base gives a negative
    // index, which ValidChannel refuses just like one past the end.
    const intptr_t k = id - array->baseId;
    return ValidChannel(k) ? &array->elements[k] : nullptr;
}

UiObject* Hub() { return &ParamNotifyHub.head; }

// Clears the lowest bit to give the first channel of a pair: both 6 and 7 give 6. The partner is
// then the result plus one.
int32_t EvenOf(int32_t ch) { return ch & ~1; }

// The address of a unit from its cluster entry: the UDP slot address it was found at.
uint32_t ClusterAddress(uint32_t serial, const char* name)
{
    // The lock is held for the whole walk because the device table is shared model data. The
    // function returns from inside the loop with the address as a plain number, so no pointer into
    // the table outlives the lock.
    ModelLockGuard lock;
    for (const ClusterDeviceEntry& e : Model_Image().devices) {
        // The listed name keeps only the first 31 characters of a unit's name.
        if (e.present != CLUSTER_PRESENT || e.node.serial != serial ||
            std::strncmp(e.node.name.data(), name, PARAMBRIDGE_DEVICE_NAME - 1) != 0) {
            continue;
        }
        uint8_t bytes[NODE_ADDRESS_SIZE];
        std::memcpy(bytes, e.node.address.data(), sizeof bytes);
        // The stored length is clamped to the size of the local copy, so the cursor cannot be told
        // to read past it. A negative length becomes 0.
        SrlzCursor cursor{std::clamp<int>(e.node.addressLength, 0, NODE_ADDRESS_SIZE), bytes};
        plat::UdpEndpoint endpoint{};
        if (Socket_GetAddress(&cursor, &endpoint) > 0) {
            return endpoint.ip;
        }
        // The matching entry ends the search even when its address cannot be decoded. The caller
        // gets 0, the same answer as for a unit that is not listed.
        return 0;
    }
    return 0;
}

// Sets up an array and its elements over one descriptor table. With a text block, channel ch gets
// the slice starting at ch * textSize, so the block must hold kStatusChannels slices of exactly
// that size. Without one the elements get no text buffer. It starts from a cleared array, so
// values held before are lost.
void BuildArray(ChannelParamArray* array, UiProc proc, UiObject* owner, const ParamDescriptor* rows, char* texts,
                int textSize)
{
    ChannelParamArray_Create(array, proc, nullptr, owner);
    array->baseId = rows[0].id;
    for (int ch = 0; ch < kStatusChannels; ++ch) {
        UiObject* e = &array->elements[ch].head;
        Ui_SetDescriptors(e, rows[0].id, rows);
        Ui_SetPointer(e, UiProp_NotifyTarget, Hub());
        if (texts != nullptr) {
            Ui_SendPointer(e, UiMsg_Set, UiProp_TextBuffer, textSize, texts + ch * textSize);
        }
        // The descriptor is shared and carries only the base id, so the element's own id is set
        // after it. AttachAll and the link rely on this id to find the right channel.
        array->elements[ch].id = rows[0].id + ch;
    }
}

// Reads the first value of every element through the status link.
void AttachAll(ChannelParamArray* array, bool thenBridge)
{
    for (int ch = 0; ch < kStatusChannels; ++ch) {
        ParamModel* e = &array->elements[ch];
        Ui_Attach(&e->head, e->id, &ChannelStateLink_Proc);
        if (thenBridge) {
            int32_t v = 0;
            // This value is stored directly rather than by a set message, so reading the device's
            // state does not count as an edit. The clamp keeps it within the descriptor's range,
            // and a failed read leaves what the attach produced.
            if (ParamBridge_Get(static_cast<uint32_t>(e->id), &v) >= 0) {
                e->value = std::clamp(v, e->descriptor->minimum, e->descriptor->maximum);
            }
        }
    }
}

// Finds the model for an id so that the root can address it, trying the single models first, then
// the in/out array, then the equaliser sections. Null means that the id belongs to none of them.
UiObject* RootModel(int32_t id)
{
    if (id == kUiIdCurrentChannel) {
        return &CurrentChannel.head;
    }
    if (id == kIdSkipAbsentChannels) {
        return &SkipAbsentChannels.head;
    }
    if (ParamModel* e = ElementOf(&ChannelInOut, id)) {
        return &e->head;
    }
    struct Section {
        int32_t base;
        int32_t stride;
        UiObject* (*get)(int);
    };
    const Section sections[] = {{kUiIdParEqOn, 26, g_sections.parEqOn},
                                {kUiIdGraEqOn, 36, g_sections.graEqOn},
                                {kUiIdDynEqOnOff, 15, g_sections.dynEqOn}};
    for (const Section& s : sections) {
        // Section ids repeat once per channel at a fixed stride, and only the first id of a block
        // counts. With a stride of 26, an offset of 52 is channel 2, while 53 leaves a remainder
        // and is passed over.
        const int32_t k = id - s.base;
        if (s.get != nullptr && k >= 0 && k % s.stride == 0 && k / s.stride < kStatusChannels) {
            return s.get(k / s.stride);
        }
    }
    return nullptr;
}

int PairLinkReader(int ch) { return Status_PairLink(ch); }

void SetStatusItem(UiObject* item, UiProc itemProc)
{
    if (item != nullptr) {
        // The value is cleared directly, without a set message. The item is absent until the panel
        // has been built, hence the null test.
        UiObject_AsClassOf<StatusItem, ValueField>(item, itemProc)->model.value = 0;
    }
}

bool KeyboardShown()
{
    UiObject* k = UiRoot_Keyboard();
    return k != nullptr && Ui_Send(k, UiMsg_Get, UiProp_Hidden) == 0;
}

}  // namespace

// ---- Arrays -----------------------------------------------------------------------------------

void ChannelParamArray_Create(ChannelParamArray* array, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    *array = ChannelParamArray{};
    // When the array procedure is itself the main procedure, the base must be the default one,
    // otherwise it would be named as its own base. A caller's own procedure gets the array
    // procedure as base instead.
    UiProc base = baseProcedure;
    if (base == nullptr) {
        base = procedure != nullptr ? &ChannelParamArray_Proc : &UiObject_DefaultProc;
    }
    UiObject_Init(&array->head, procedure != nullptr ? procedure : &ChannelParamArray_Proc, base, owner);
    for (ParamModel& e : array->elements) {
        ParamModel_Create(&e, nullptr, nullptr, &array->head);
    }
}

// Routes messages to single elements. Property codes are tested before element ids, and an id
// outside the array goes on to the fallback. Note the two ways of addressing: most requests name
// an element by its full id, but setting a descriptor and updating one element take the plain
// channel index in b.
intptr_t ChannelParamArray_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ChannelParamArray* array = AsArray(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Id) {
            return array->baseId;
        }
        // Answers whether the id in b belongs to this array. The pointer behind c is optional, and
        // is set to null when there is no such element.
        if (a == UiProp_Binding) {
            ParamModel* e = ElementOf(array, b);
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = e != nullptr ? &e->head : nullptr;
            }
            return e != nullptr ? 1 : 0;
        }
        if (a == UiProp_Descriptors || a == UiProp_Value || a == UiProp_Text) {
            ParamModel* e = ElementOf(array, b);
            return e != nullptr ? Ui_Send(&e->head, UiMsg_Get, a, 0, c) : 0;
        }
        if (ParamModel* e = ElementOf(array, a)) {
            return e->value;
        }
        break;
    case UiMsg_Set:
        if (a == UiProp_Id) {
            array->baseId = static_cast<int32_t>(b);
            return 1;
        }
        if (a == UiProp_Descriptors) {
            if (ValidChannel(b)) {
                array->elements[b].descriptor = Ui_Ptr<const ParamDescriptor>(c);
                return 1;
            }
            return 0;
        }
        if (ParamModel* e = ElementOf(array, a)) {
            return Ui_Send(&e->head, UiMsg_Set, UiProp_Value, b, 0);
        }
        break;
    case UiMsg_Adjust:
        if (ParamModel* e = ElementOf(array, a)) {
            return Ui_Send(&e->head, UiMsg_Adjust, UiProp_Value, b, 0);
        }
        break;
    case UiMsg_Activate:
        for (ParamModel& e : array->elements) {
            Ui_Send(&e.head, UiMsg_Activate, a, b, c);
        }
        return 1;
    case UiMsg_Update: {
        // A nonzero a picks the one channel in b. With a at 0 the loop visits every element even
        // after one has reported a change, and the answer is 1 if at least one did.
        if (a != 0) {
            return ValidChannel(b) ? Ui_Send(&array->elements[b].head, UiMsg_Update, 0, 0, 0) != 0 : 0;
        }
        intptr_t changed = 0;
        for (ParamModel& e : array->elements) {
            changed |= Ui_Send(&e.head, UiMsg_Update, 0, 0, 0) != 0 ? 1 : 0;
        }
        return changed;
    }
    default: break;
    }
    return Ui_Fallback(object, &ChannelParamArray_Proc, msg, a, b, c);
}

intptr_t ChannelInOut_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Toggle) {
        ParamModel* e = ElementOf(AsArray(object), a);
        if (e == nullptr) {
            return 0;
        }
        // A value other than 0 toggles to 0. Going through the set message gives the toggle the
        // same handling as an ordinary edit.
        return ChannelParamArray_Proc(object, UiMsg_Set, a, e->value == 0 ? 1 : 0, 0);
    }
    return ChannelParamArray_Proc(object, msg, a, b, c);
}

intptr_t ChannelInput_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // Reverse lookup: b is the input number and c the device name, and the answer is a channel or
    // -1.
    if (msg == UiMsg_Get && a == UiProp_Channel) {
        return ChannelInput_FindChannel(static_cast<int32_t>(b), Ui_Ptr<const char>(c));
    }
    return ChannelParamArray_Proc(object, msg, a, b, c);
}

// Keeps both halves of a pair at the same link setting by applying changes and updates to the two
// channels together.
intptr_t PairLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ChannelParamArray* array = AsArray(object);
    if (msg == UiMsg_Adjust && ElementOf(array, a) != nullptr) {
        const int32_t e = EvenOf(static_cast<int32_t>(a - array->baseId));
        // Only two channels fed by adjacent inputs, the even one by the lower, make a pair.
        if (Status_Input(e) != Status_Input(e + 1) - 1) {
            return 1;
        }
        // An adjust aimed at channel 5 lands on 4 first and then on 5 with the same step. The
        // answer is that of the even channel.
        const intptr_t answer = ChannelParamArray_Proc(object, UiMsg_Adjust, array->baseId + e, b, 0);
        ChannelParamArray_Proc(object, UiMsg_Adjust, array->baseId + e + 1, b, 0);
        return answer;
    }
    if (msg == UiMsg_Update) {
        // Unlike the plain array, a at 0 means the current channel's pair here, not the whole
        // array. The two updates run as separate statements so that the second is not skipped when
        // the first reports a change.
        const int32_t e = EvenOf(a == 0 ? Status_CurrentChannel() : static_cast<int32_t>(b));
        if (!ValidChannel(e)) {
            return 0;
        }
        const intptr_t r0 = ChannelParamArray_Proc(object, UiMsg_Update, 1, e, 0);
        const intptr_t r1 = ChannelParamArray_Proc(object, UiMsg_Update, 1, e + 1, 0);
        return r0 | r1;
    }
    return ChannelParamArray_Proc(object, msg, a, b, c);
}

// ---- Plain reads ------------------------------------------------------------------------------

int32_t Status_CurrentChannel() { return std::clamp(CurrentChannel.value, 0, kStatusChannels - 1); }
int32_t Status_Present(int ch) { return ValidChannel(ch) ? ChannelPresent.elements[ch].value : 0; }
int32_t Status_PairLink(int ch) { return ValidChannel(ch) ? PairLink.elements[ch].value : 0; }
int32_t Status_Input(int ch) { return ValidChannel(ch) ? ChannelInput.elements[ch].value : 0; }

// Tells whether no other channel is fed by the same input of the same device. Equal input numbers
// on different devices do not clash. A negative input is a placeholder shared by many absent
// channels, so it counts as unique, as does an invalid channel.
bool ChannelInput_IsUnique(int ch)
{
    if (!ValidChannel(ch) || Status_Input(ch) < 0) {
        return true;
    }
    const int32_t input = Status_Input(ch);
    for (int other = 0; other < kStatusChannels; ++other) {
        if (other != ch && Status_Input(other) == input &&
            std::strncmp(g_deviceNames[other], g_deviceNames[ch], kStatusNameSize) == 0) {
            return false;
        }
    }
    return true;
}

// The lowest matching channel wins if several share the input. Input numbers repeat between
// devices, so the name must match as well.
int32_t ChannelInput_FindChannel(int32_t input, const char* deviceName)
{
    if (deviceName == nullptr) {
        return -1;
    }
    for (int ch = 0; ch < kStatusChannels; ++ch) {
        if (Status_Input(ch) == input && std::strncmp(g_deviceNames[ch], deviceName, kStatusNameSize) == 0) {
            return ch;
        }
    }
    return -1;
}

// ---- Current channel --------------------------------------------------------------------------

intptr_t CurrentChannel_Set(UiObject* model, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (a != UiProp_Value) {
        return ParamModel_Proc(model, msg, a, b, c);
    }
    // The selection is held while the on-screen keyboard is up, so a text being typed stays with
    // its channel. The request is answered as handled.
    if (KeyboardShown()) {
        return 1;
    }
    ParamModel* m = ParamModel_Of(model);
    const int32_t oldValue = m->value;
    ParamModel_Proc(model, UiMsg_Set, UiProp_Value, b, c);
    // The value is read back because the model may have clamped the request. Asking for 70 while
    // on 63 ends as no change, and none of the work below runs.
    const int32_t newValue = m->value;
    if (newValue == oldValue) {
        return newValue;
    }
    const int32_t p = EvenOf(oldValue);
    const int32_t q = EvenOf(newValue);
    // Presence and link are watched for a whole pair, so a move inside it needs nothing. Going
    // from 3 to 6 gives p = 2 and q = 6, and the hub is asked to replace base + 2 and base + 3 by
    // base + 6 and base + 7.
    if (p != q) {
        const int32_t moved[] = {kIdChannelPresent, kIdChannelPresent + 1, kIdPairLink, kIdPairLink + 1};
        for (int32_t id : moved) {
            Ui_Send(Hub(), UiMsg_ReplaceId, id + p, id + q, 0);
        }
    }
    // The request waits for the device's client line, which a long job's refresh may hold.
    PanelWork_Soon([newValue] { ParamBridge_RequestRefresh(newValue, 0, 0); });
    Ui_Send(&ChannelInOut.elements[newValue].head, UiMsg_Update, 0, 0, 0);
    if (g_sections.parEqOn != nullptr) {
        Ui_Send(g_sections.parEqOn(newValue), UiMsg_Update, 0, 0, 0);
    }
    if (g_sections.graEqOn != nullptr) {
        Ui_Send(g_sections.graEqOn(newValue), UiMsg_Update, 0, 0, 0);
    }
    if (g_sections.dynEqOn != nullptr) {
        Ui_Send(g_sections.dynEqOn(newValue), UiMsg_Update, 0, 0, 0);
    }
    // The status items still hold readings of the channel just left, so they start again from 0.
    SetStatusItem(UiBuild_StatusIoItem(), &StatusIoItem_Proc);
    SetStatusItem(UiBuild_StatusOverloadItem(), &StatusOverloadItem_Proc);
    return newValue;
}

// Turns a relative step into an absolute channel, treating a linked pair as one stop and passing
// over absent channels if that is switched on. The final move goes through CurrentChannel_Set and
// so obeys its keyboard hold.
intptr_t CurrentChannel_Step(UiObject* model, int msg, intptr_t a, intptr_t b)
{
    if (a != UiProp_Value) {
        return ParamModel_Proc(model, msg, a, b, 0);
    }
    const int32_t cur = ParamModel_Of(model)->value;
    // Wide arithmetic keeps the extra step for a pair and the sum below from overflowing on a
    // large request.
    int64_t d = b;
    // The step is lengthened only where it would land on the partner. With 4 and 5 linked, +1 from
    // 4 gives 6 and -1 from 5 gives 3, while +1 from 5 and -1 from 4 leave the pair already.
    if (cur % 2 == 0 && d > 0 && Status_PairLink(cur) == 1) {
        ++d;
    } else if (cur % 2 == 1 && d < 0 && Status_PairLink(cur) == 1) {
        --d;
    }
    int64_t t = cur + d;
    if (SkipAbsentChannels.value == 1) {
        int64_t found = -1;
        // Both searches stop at the first present channel, and the test on found makes the second
        // one do nothing once the first has succeeded. The starting points are limited so that a
        // target beyond either end still scans the valid channels.
        auto down = [&](int64_t from) {
            for (int64_t ch = std::min<int64_t>(from, kStatusChannels - 1); ch >= 0 && found < 0; --ch) {
                if (Status_Present(static_cast<int>(ch)) == 1) {
                    found = ch;
                }
            }
        };
        auto up = [&](int64_t from) {
            for (int64_t ch = std::max<int64_t>(from, 0); ch < kStatusChannels && found < 0; ++ch) {
                if (Status_Present(static_cast<int>(ch)) == 1) {
                    found = ch;
                }
            }
        };
        // The search goes in the direction of travel first and then turns back. With only 0 to 3
        // present, +1 from 3 aims at 4, finds nothing above and comes back to 3, so the selection
        // stays.
        if (t < cur) {
            down(t);
            up(std::max<int64_t>(t, 0));
        } else {
            up(t);
            down(std::min<int64_t>(t, kStatusChannels - 1));
        }
        // With no channel present at all there is nowhere to go, and the current one is kept.
        t = found >= 0 ? found : cur;
    }
    // The set clamps what is left to 0..63.
    t = std::clamp<int64_t>(t, INT32_MIN, INT32_MAX);
    return CurrentChannel_Set(model, UiMsg_Set, UiProp_Value, static_cast<intptr_t>(t), 0);
}

intptr_t CurrentChannel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Set: return CurrentChannel_Set(object, msg, a, b, c);
    case UiMsg_Adjust: return CurrentChannel_Step(object, msg, a, b);
    // The caller's c is replaced by the status link procedure, the same one the model is attached
    // with on creation.
    case UiMsg_Build: return ParamModel_Proc(object, msg, a, b, Ui_Word(&ChannelStateLink_Proc));
    default: return ParamModel_Proc(object, msg, a, b, c);
    }
}

intptr_t ChannelField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        // Showing the field must not leave an absent channel selected. The step of -1 looks
        // downwards first and then upwards: from an absent 10 with 2 and 20 present it settles on
        // 2.
        if (SkipAbsentChannels.value == 1 && Status_Present(Status_CurrentChannel()) != 1) {
            CurrentChannel_Step(&CurrentChannel.head, UiMsg_Adjust, UiProp_Value, -1);
        }
        const intptr_t answer = ValueField_Proc(object, msg, a, b, c);
        // Subscribed last, because the step above may have changed the channel whose link is to be
        // watched.
        Ui_Subscribe(Hub(), kIdPairLink + Status_CurrentChannel(), object);
        return answer;
    }
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        break;
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // A hidden field reports the paint as done without drawing. Otherwise the base draws first
        // and the channel number goes on top, and a focus paint takes the same full path.
        if (Ui_Send(object, UiMsg_Get, UiProp_Hidden) != 0) {
            return 1;
        }
        ValueField_Proc(object, UiMsg_Paint, 0, 0, 0);
        Ui_PaintWidget(UiMsg_Paint, PaintReq_ChannelNumber, 0, object);
        return 1;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// Sets up the selection model and, if a field is given, the field that shows it. The build passes
// no field, so the models can exist without one.
void CurrentChannel_Create(ValueField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    ParamModel_Create(&CurrentChannel, nullptr, nullptr, owner);
    Ui_SetDescriptors(&CurrentChannel.head, 0, kCurrentRows);
    Ui_SetPointer(&CurrentChannel.head, UiProp_NotifyTarget, Hub());
    // The attach happens while the plain model procedure is in place, so the first value does not
    // set off the refresh and updates of CurrentChannel_Set.
    Ui_Attach(&CurrentChannel.head, kUiIdCurrentChannel, &ChannelStateLink_Proc);
    // Installing the procedure makes the model procedure its base.
    Ui_SetPointer(&CurrentChannel.head, UiProp_Proc, &CurrentChannel_Proc);
    ParamModel_Create(&SkipAbsentChannels, nullptr, nullptr, owner);
    Ui_SetDescriptors(&SkipAbsentChannels.head, 0, kSkipRows);
    SkipAbsentChannels.id = kIdSkipAbsentChannels;
    SkipAbsentChannels.value = 1;
    if (field != nullptr) {
        // The layout and style are static because the field is given only their addresses.
        static const LayoutRow kFieldRow[] = {
            {kUiIdCurrentChannel, 7, 197, 68, 36, nullptr, nullptr, 0, 0, PaintReq_ChannelNumber, nullptr},
            {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr}};
        static const FrameStyle fieldStyle{
            .marginX = 3, .marginY = 3, .colourA = kColourStatusWell, .focusColour = kColourFocus};
        ValueField_Create(field, procedure != nullptr ? procedure : &ChannelField_Proc,
                          baseProcedure != nullptr ? baseProcedure : &ValueField_Proc, owner);
        Ui_SetPointer(&field->head, UiProp_Binding, &CurrentChannel.head);
        Ui_SetLayout(&field->head, kUiIdCurrentChannel, kFieldRow);
        Ui_SetPointer(&field->head, UiProp_Style, &fieldStyle);
        Ui_Send(&field->head, UiMsg_Set, UiProp_NoFocus, 1, 0);
        g_channelField = field;
        // The root turns the wheel into channel steps only while this field is shown.
        if (DeviceListObject.head.proc != nullptr) {
            const UiRootBindings bindings{&RootModel, &DeviceListObject.head, &field->head, &PairLink.head};
            UiRoot_SetBindings(bindings);
        }
    }
}

// ---- Device list ------------------------------------------------------------------------------

void DeviceList_FormatAddress(uint32_t address, char* out, size_t size)
{
    std::snprintf(out, size, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF, (address >> 8) & 0xFF,
                  address & 0xFF);
}

// Rebuilds the channel assignments and the device rows from the bridge. The channel arrays must
// already exist, as their elements are written here.
void DeviceList_Refresh(DeviceList* list)
{
    for (int ch = 0; ch < kStatusChannels; ++ch) {
        ParamModel* input = &ChannelInput.elements[ch];
        char name64[64] = {};
        int32_t in = 0;
        const bool found = ParamBridge_FindInput(ch, name64, &in) >= 0;
        if (found) {
            Ui_CopyText(g_deviceNames[ch], kStatusNameSize, name64);
            // The input is stored directly, whereas presence goes through a set message so that
            // its watchers can learn of the change.
            input->value = in;
            Ui_Send(&ChannelPresent.elements[ch].head, UiMsg_Set, UiProp_Value, 1, 0);
            ParamBridge_GetString(static_cast<uint32_t>(kIdChannelName + ch), g_channelNames[ch], kStatusNameSize);
            ParamBridge_GetString(static_cast<uint32_t>(kIdChannelPresetName + ch), g_presetNames[ch],
                                  kStatusPresetNameSize);
            // The last byte is forced to zero so that later string reads stay inside the buffer
            // whatever the bridge wrote.
            g_channelNames[ch][kStatusNameSize - 1] = '\0';
            g_presetNames[ch][kStatusPresetNameSize - 1] = '\0';
        } else {
            g_deviceNames[ch][0] = '\0';
            // The placeholder pair is consecutive, which keeps an absent pair acceptable to the
            // adjacency test in PairLink_Proc.
            input->value = ch % 2 == 0 ? -2 : -1;
            g_channelNames[ch][0] = '\0';
            g_presetNames[ch][0] = '\0';
            Ui_Send(&ChannelPresent.elements[ch].head, UiMsg_Set, UiProp_Value, 0, 0);
        }
    }
    ParamBridgeDeviceRow rows[PARAMBRIDGE_DEVICE_ROWS] = {};
    int32_t count = 0;
    ParamBridge_ListDevices(&count, rows);
    // Rows beyond the count keep their old texts, so readers must go by the count and not by what
    // a row holds.
    list->count = std::clamp(count, 0, kDeviceListRows);
    const DeviceAddressProc address = g_addressProc != nullptr ? g_addressProc : &ClusterAddress;
    for (int i = 0; i < list->count; ++i) {
        rows[i].name[PARAMBRIDGE_DEVICE_NAME - 1] = '\0';
        Ui_SendPointer(&list->elements[i].head, UiMsg_Set, UiProp_Text, kStatusNameSize, rows[i].name);
        list->addresses[i] = address(rows[i].serial, rows[i].name);
        // One bit stands for one input, so a mask of binary 1011 gives 3.
        list->inputCounts[i] = std::popcount(rows[i].inputMask);
    }
}

intptr_t DeviceList_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    DeviceList* list = UiObject_AsClass<DeviceList>(object, &DeviceList_Proc);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_AddressText || a == UiParamType_String) {
            // A missing buffer or a row outside the current count answers -1. The caller's buffer
            // must hold 16 bytes for an address and kStatusNameSize bytes for a name.
            if (c == 0 || b < 0 || b >= list->count) {
                return -1;
            }
            if (a == UiProp_AddressText) {
                DeviceList_FormatAddress(list->addresses[b], Ui_Ptr<char>(c), 16);
            } else {
                Ui_CopyText(Ui_Ptr<char>(c), kStatusNameSize, g_listNames[b]);
            }
            return 1;
        }
        if (a == UiProp_RowOfName) {
            const char* name = Ui_Ptr<const char>(c);
            for (int i = 0; name != nullptr && i < list->count; ++i) {
                if (std::strncmp(g_listNames[i], name, kStatusNameSize) == 0) {
                    return i;
                }
            }
            return -1;
        }
        if (a == UiProp_ChildCount) {
            return list->count;
        }
        break;
    case UiMsg_Update:
    case UiMsg_Build: DeviceList_Refresh(list); return 1;
    default: break;
    }
    return Ui_Fallback(object, &DeviceList_Proc, msg, a, b, c);
}

void DeviceList_Create(DeviceList* list, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    *list = DeviceList{};
    UiObject_Init(&list->head, procedure != nullptr ? procedure : &DeviceList_Proc, baseProcedure, owner);
    for (int i = 0; i < kDeviceListRows; ++i) {
        ParamModel* e = &list->elements[i];
        ParamModel_Create(e, nullptr, nullptr, &list->head);
        Ui_SetDescriptors(&e->head, kIdDeviceList, kDeviceRows);
        Ui_SetPointer(&e->head, UiProp_NotifyTarget, Hub());
        Ui_SendPointer(&e->head, UiMsg_Set, UiProp_TextBuffer, kStatusNameSize, g_listNames[i]);
        e->id = kIdDeviceList + i;
    }
    // The refresh comes last because it sets the row texts, which need the buffers given in the
    // loop.
    DeviceList_Refresh(list);
}

void DeviceList_SetAddressForTest(DeviceAddressProc proc) { g_addressProc = proc; }

// ---- Status link ------------------------------------------------------------------------------

namespace {

bool IsTextId(intptr_t id)
{
    return (id >= kIdChannelName && id < kIdChannelName + kStatusChannels) ||
           (id >= kIdChannelPresetName && id < kIdChannelPresetName + kStatusChannels);
}

ParamModel* TextElement(intptr_t id)
{
    if (ParamModel* e = ElementOf(&ChannelName, id)) {
        return e;
    }
    return ElementOf(&ChannelPresetName, id);
}

// A text the element took in from the device, cut to the element's buffer: the change it
// notifies is the device's own, and writing it back would cut the device's text short.
bool CutShortCopy(const ParamModel* e, intptr_t id)
{
    // With a buffer of 8, a text of 7 characters is full and one of 6 is not. If the device holds
    // "Kitchen A" and the element "Kitchen", the copy was cut and must not be written back. An
    // edit to "Kitchex" differs from the device's beginning and is written.
    if (e->textSize <= 0) {
        return false;
    }
    const size_t held = strnlen(e->text, static_cast<size_t>(e->textSize));
    if (held + 1 < static_cast<size_t>(e->textSize)) {
        return false;  // not full: nothing was cut
    }
    char device[kUiParamTextSize] = {};
    return ParamBridge_GetString(static_cast<uint32_t>(id), device, sizeof device) == 0 &&
           strnlen(device, sizeof device) > held && std::memcmp(device, e->text, held) == 0;
}

// Subscribes the link to the channel selection and to the six per-channel values of ch, so that
// their change notices reach ChannelStateLink_Proc.
void OpenLink(int32_t ch)
{
    UiObject* link = &ChannelStateLink;
    Ui_Subscribe(Hub(), kUiIdCurrentChannel, link);
    for (int32_t base :
         {kIdPairLink, kIdChannelPresent, kIdChannelName, kIdChannelPresetName, kIdChannelIcon, kIdChannelColour}) {
        Ui_Subscribe(Hub(), base + ch, link);
    }
}

}  // namespace

// Carries values between the models and the device. It ignores the object passed in and works on
// the one ChannelStateLink, which is why callers can attach with the procedure alone. Texts are
// handled here because their elements have smaller buffers than the bridge, and other values go to
// ParamBound_Proc.
intptr_t ChannelStateLink_Proc(UiObject* /*object*/, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* link = &ChannelStateLink;
    switch (msg) {
    case UiMsg_Activate: {
        const intptr_t ch = a == 0 ? Status_CurrentChannel() : b;
        if (ValidChannel(ch)) {
            OpenLink(static_cast<int32_t>(ch));
        }
        return 1;
    }
    case UiMsg_Get:
        if (IsTextId(a)) {
            ParamModel* e = TextElement(a);
            // The text is read at full size, then cut for the element but passed on uncut to the
            // caller, whose buffer must hold kUiParamTextSize bytes. It starts zeroed, so a read
            // that writes nothing leaves both copies empty.
            char text[kUiParamTextSize] = {};
            const intptr_t r = ParamBound_Proc(link, UiMsg_Get, a, UiParamType_String, Ui_Word(text));
            if (e != nullptr && e->text != nullptr && e->textSize > 0) {
                Ui_CopyText(e->text, static_cast<size_t>(e->textSize), text);
            }
            if (b == UiParamType_String && c != 0) {
                Ui_CopyText(Ui_Ptr<char>(c), kUiParamTextSize, text);
            }
            return r;
        }
        return ParamBound_Proc(link, msg, a, b, c);
    case UiMsg_Set:
        if (IsTextId(a)) {
            ParamModel* e = TextElement(a);
            // The text sent is the one the element holds, and b and c are ignored. A new text must
            // therefore be in the element before this message.
            return e != nullptr && e->text != nullptr
                       ? ParamBound_Proc(link, UiMsg_Set, a, UiParamType_String, Ui_Word(e->text))
                       : 0;
        }
        return ParamBound_Proc(link, msg, a, b, c);
    case UiMsg_Notify:
        if (IsTextId(b)) {
            ParamModel* e = TextElement(b);
            if (e != nullptr && e->text != nullptr && !CutShortCopy(e, b)) {
                ParamBridge_SetString(static_cast<uint32_t>(b), e->text);
            }
            return 1;
        }
        // These ids are answered here and kept from the bound procedure, so their notices cause no
        // device access.
        if (b == kIdDeviceList || b == kIdSkipAbsentChannels) {
            return 1;
        }
        return ParamBound_Proc(link, msg, a, b, c);
    default: return ParamBound_Proc(link, msg, a, b, c);
    }
}

// ---- Build ------------------------------------------------------------------------------------

void ChannelSection_SetHooks(const ChannelSectionHooks& hooks) { g_sections = hooks; }

void ChannelStatus_Build(UiObject* root)
{
    // The link comes first, since the attaches below already send their reads through it.
    UiObject_InitStatic(&ChannelStateLink, &ChannelStateLink_Proc, &ParamBound_Proc, nullptr);
    BuildArray(&ChannelInOut, &ChannelInOut_Proc, root, kInOutRows, nullptr, 0);
    AttachAll(&ChannelInOut, true);
    BuildArray(&ChannelInput, &ChannelInput_Proc, root, kInputRows, &g_deviceNames[0][0], kStatusNameSize);
    for (int ch = 0; ch < kStatusChannels; ++ch) {
        // ChannelInput is not attached to the link. It holds placeholders until DeviceList_Create,
        // further down, runs the refresh that fills in the real inputs.
        ChannelInput.elements[ch].value = ch % 2 == 0 ? -2 : -1;
    }
    BuildArray(&PairLink, &PairLink_Proc, root, kLinkRows, nullptr, 0);
    AttachAll(&PairLink, true);
    BuildArray(&ChannelPresent, nullptr, root, kPresentRows, nullptr, 0);
    AttachAll(&ChannelPresent, false);
    BuildArray(&ChannelName, nullptr, root, kNameRows, &g_channelNames[0][0], kStatusNameSize);
    AttachAll(&ChannelName, false);
    BuildArray(&ChannelPresetName, nullptr, root, kPresetNameRows, &g_presetNames[0][0], kStatusPresetNameSize);
    AttachAll(&ChannelPresetName, false);
    BuildArray(&ChannelIcon, nullptr, root, kIconRows, nullptr, 0);
    AttachAll(&ChannelIcon, false);
    BuildArray(&ChannelColour, nullptr, root, kColourRows, nullptr, 0);
    AttachAll(&ChannelColour, false);
    // This has to follow the arrays, because its refresh fills in inputs, presence and names.
    DeviceList_Create(&DeviceListObject, &DeviceList_Proc, nullptr, root);
    CurrentChannel_Create(nullptr, nullptr, nullptr, root);
    ScreenPainter_SetHooks({&PairLinkReader});
    const UiRootBindings bindings{&RootModel, &DeviceListObject.head,
                                  g_channelField != nullptr ? &g_channelField->head : nullptr, &PairLink.head};
    UiRoot_SetBindings(bindings);
}

void ChannelStatus_BuildHook(UiObject* root) { ChannelStatus_Build(root); }

// Returns the state held here to its unbuilt condition, hooks and test address source included, so
// a test must build again before using the models. The field is not owned here, so only the
// pointer to it is dropped.
void ChannelStatus_ResetForTest()
{
    for (ChannelParamArray* a : {&ChannelInOut, &ChannelInput, &PairLink, &ChannelPresent, &ChannelName,
                                 &ChannelPresetName, &ChannelIcon, &ChannelColour}) {
        *a = ChannelParamArray{};
    }
    CurrentChannel = ParamModel{};
    SkipAbsentChannels = ParamModel{};
    DeviceListObject = DeviceList{};
    ChannelStateLink = UiObject{};
    std::memset(g_deviceNames, 0, sizeof g_deviceNames);
    std::memset(g_channelNames, 0, sizeof g_channelNames);
    std::memset(g_presetNames, 0, sizeof g_presetNames);
    std::memset(g_listNames, 0, sizeof g_listNames);
    g_addressProc = nullptr;
    g_sections = {};
    g_channelField = nullptr;
    ScreenPainter_SetHooks({});
}
