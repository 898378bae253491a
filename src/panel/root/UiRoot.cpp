/*
 * Routes front-panel keys, encoder turns and device change notices to the page on show.
 * UiRoot_Proc hands keys and encoders to UiRoot_OnKey and UiRoot_OnEncoder and ends both with a
 * flush; Ui_RouteChannelNotify brings in changes from the device and drops them until
 * UiRoot_MarkBuilt has run. Parameter objects are reached through the bindings, so
 * UiRoot_SetBindings has to come before the section keys can switch anything. Encoder speeds are
 * measured here before a turn is passed on, and EncoderAccel_Proc reads them.
 */
#include "panel/root/UiRoot.h"

#include "VQKernel/VQTime.h"
#include "device/bridge/ParamBridge.h"
#include "device/notify/UiNotify.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiState.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <atomic>
#include <cstdlib>

namespace {

Switcher g_root;
bool g_rootReady = false;
// The release store in UiRoot_MarkBuilt pairs with the acquire load in UiRoot_IsBuilt: a thread
// that reads true also sees what was written before the mark, such as the bindings and the
// keyboard pointer.
std::atomic<bool> g_built{false};
UiRootBindings g_bindings;
UiObject* g_keyboard = nullptr;
UiObject* g_statusIo = nullptr;
EncoderSpeed g_speedValue{};
EncoderSpeed g_speed2{};
uint32_t (*g_clock)() = nullptr;

// More repetitions than this bring the average no closer (it settles within a few hundred
// 20 ms ticks), so a long pause with a huge step count costs no more than a short one.
constexpr uint64_t kMaxSpeedTicks = 1024;

// Sets up the static root on first use, so the accessors may be called in whatever order.
// UiRoot_ResetForTest clears the flag to have it set up again at the same address.
Switcher* Root()
{
    if (!g_rootReady) {
        Switcher_InitStatic(&g_root, &UiRoot_Proc, nullptr);
        g_rootReady = true;
    }
    return &g_root;
}

void Flush() { Ui_Paint(UiMsg_Flush, 0, 0, 0); }

UiObject* ShownTop(UiObject* root)
{
    if (root == nullptr) {
        return nullptr;
    }
    return ChildList_Current(&Switcher_Of(root)->children, nullptr);
}

int ShownIndex(UiObject* root)
{
    if (root == nullptr) {
        return -1;
    }
    int32_t index = -1;
    UiObject* top = ChildList_Current(&Switcher_Of(root)->children, &index);
    return top != nullptr ? index : -1;
}

bool KeyboardShown() { return g_keyboard != nullptr && Ui_Send(g_keyboard, UiMsg_Get, UiProp_Hidden) == 0; }

intptr_t ToShownPage(UiObject* root, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return Ui_Send(ShownTop(root), msg, a, b, c);
}

int32_t ModelValue(int32_t id) { return static_cast<int32_t>(Ui_Send(UiRoot_Model(id), UiMsg_Get, UiProp_Value)); }

// Each section's ids lie a fixed stride apart per channel: for channel 3 the offsets from the
// bases are 78, 108 and 45. GetChannelWords uses the same strides, so they have to change
// together.
int32_t SectionId(intptr_t key, int32_t ch)
{
    switch (key) {
    case PanelKey_ParEqInOut: return kUiIdParEqOn + 26 * ch;
    case PanelKey_GraEqInOut: return kUiIdGraEqOn + 36 * ch;
    case PanelKey_DynEqInOut: return kUiIdDynEqOnOff + 15 * ch;
    default: return kUiIdChannelInOut + ch;
    }
}

// Reads the id's value afresh from the device model into its object, toggles it there and
// writes the new value back to the device.
intptr_t ToggleSection(UiObject* model, int32_t id)
{
    Ui_Send(model, UiMsg_Update, 1, 0, 0);
    const intptr_t answer = Ui_Send(model, UiMsg_Toggle, UiProp_Value, 0, 0);
    ParamBridge_Set(static_cast<uint32_t>(id), static_cast<int32_t>(Ui_Send(model, UiMsg_Get, UiProp_Value)));
    return answer;
}

// Handles the four in/out keys. It answers 1 even when a lock, the shown page or a missing object
// means that nothing is switched, so the answer does not tell whether anything changed.
intptr_t SectionKey(intptr_t key)
{
    if (LockGate_IsLocked(key == PanelKey_GraEqInOut ? kLockClassGeq : kLockClassChannel)) {
        return 1;
    }
    const int shown = ShownIndex(UiRoot_Object());
    if (shown == UiPage_Setup || shown == UiPage_AllChannels || shown == UiPage_Group) {
        return 1;
    }
    const int32_t ch = Ui_TargetChannel();
    // A page that answers no single channel (all channels, or nothing sensible) has no switch.
    if (ch < 0 || ch >= kUiAllChannels) {
        return 1;
    }
    UiObject* inOut = UiRoot_Model(kUiIdChannelInOut + ch);
    if (inOut == nullptr) {
        return 1;
    }
    // The in/out value is refreshed first because the section keys depend on it: with the channel
    // out, they change nothing.
    Ui_Send(inOut, UiMsg_Update, 1, 0, 0);
    if (key == PanelKey_ChannelInOut) {
        return ToggleSection(inOut, kUiIdChannelInOut + ch);
    }
    if (Ui_Send(inOut, UiMsg_Get, UiProp_Value) == 0) {
        return 1;
    }
    const int32_t id = SectionId(key, ch);
    UiObject* section = UiRoot_Model(id);
    if (section == nullptr) {
        return 1;
    }
    return ToggleSection(section, id);
}

intptr_t ShowPage(UiObject* root, int index)
{
    // The keyboard is put away before the switch, so it is not left showing over the new page.
    if (KeyboardShown()) {
        Ui_Send(g_keyboard, UiMsg_Set, UiProp_Hidden, 1, 0);
    }
    return Switcher_Proc(root, UiMsg_Set, UiProp_ChildIndex, index, 0);
}

// Turns the wheel into a channel step. An open modal takes the steps first; the Local view and
// Group pages get them directly; Setup and All Channels ignore them; elsewhere the current-channel
// model steps and the shown page is told the new channel.
intptr_t Wheel(UiObject* root, intptr_t steps)
{
    if (KeyboardShown() || Ui_Send(g_bindings.channelField, UiMsg_Get, UiProp_Hidden) != 0) {
        return 0;
    }
    UiObject* page = nullptr;
    const int index = Ui_ShownPage(root, &page);
    UiObject* top = ShownTop(root);
    intptr_t answer = 0;
    UiObject* modal = Ui_PageModal(page);
    if (modal != nullptr) {
        answer = Ui_Send(modal, UiMsg_Adjust, UiProp_CurrentChannelStep, steps, 0);
    } else {
        switch (index) {
        case UiPage_LocalView:
        case UiPage_Group: answer = Ui_Send(page, UiMsg_Adjust, UiProp_CurrentChannelStep, steps, 0); break;
        case UiPage_GlobalView: {
            // The Global view shows every channel, present or not, so its wheel steps through all.
            UiObject* skip = UiRoot_Model(kUiIdSkipAbsent);
            // The former setting is put back straight after the step, before the page is updated:
            // 1 becomes 0 for the step and then 1 again.
            const intptr_t former = Ui_Send(skip, UiMsg_Get, UiProp_Value);
            Ui_Send(skip, UiMsg_Set, UiProp_Value, 0, 0);
            answer = Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Adjust, UiProp_Value, steps, 0);
            Ui_Send(skip, UiMsg_Set, UiProp_Value, former, 0);
            Ui_Send(top, UiMsg_Update, Ui_CurrentChannel(), 0, 0);
            break;
        }
        case UiPage_Setup:
        case UiPage_AllChannels: return 0;
        default:
            answer = Ui_Send(UiRoot_Model(kUiIdCurrentChannel), UiMsg_Adjust, UiProp_Value, steps, 0);
            Ui_Send(top, UiMsg_Update, Ui_CurrentChannel(), 0, 0);
            break;
        }
    }
    Ui_Send(g_statusIo, UiMsg_Paint, 0, 0, 0);
    return answer;
}

// Fills four words at the address in c: channel in/out, then the ParEq, GraEq and DynEq switches.
// A channel that is out reports 0 for all three, whatever their own settings. A null c is answered
// with 1 and nothing is written.
intptr_t GetChannelWords(intptr_t c)
{
    if (c == 0) {
        return 1;
    }
    intptr_t* words = Ui_Ptr<intptr_t>(c);
    const int32_t ch = Ui_CurrentChannel();
    const intptr_t in = ModelValue(kUiIdChannelInOut + ch);
    words[0] = in;
    words[1] = in != 0 ? ModelValue(kUiIdParEqOn + 26 * ch) : 0;
    words[2] = in != 0 ? ModelValue(kUiIdGraEqOn + 36 * ch) : 0;
    words[3] = in != 0 ? ModelValue(kUiIdDynEqOnOff + 15 * ch) : 0;
    return 1;
}

uint32_t Now() { return g_clock != nullptr ? g_clock() : Time_GetMs(); }

}  // namespace

// Names the pages that are switchers holding sub-pages. UiPage_Group is not one of them: despite
// its name it is a single page.
bool UiPage_IsGroup(int index)
{
    return index == UiPage_LocalView || index == UiPage_GlobalView || index == UiPage_DynEq || index == UiPage_Recall ||
           index == UiPage_Store;
}

void UiRoot_SetBindings(const UiRootBindings& bindings) { g_bindings = bindings; }

UiObject* UiRoot_DeviceList() { return g_bindings.deviceList; }

UiObject* UiRoot_Model(int32_t id) { return g_bindings.model != nullptr ? g_bindings.model(id) : nullptr; }

Switcher* UiRoot_Instance() { return Root(); }
UiObject* UiRoot_Object() { return &Root()->head; }

bool UiRoot_IsBuilt() { return g_built.load(std::memory_order_acquire); }
void UiRoot_MarkBuilt(bool built) { g_built.store(built, std::memory_order_release); }

void UiRoot_SetKeyboard(UiObject* keyboard) { g_keyboard = keyboard; }
void UiRoot_SetStatusIoItem(UiObject* item) { g_statusIo = item; }
UiObject* UiRoot_Keyboard() { return g_keyboard; }
UiObject* UiRoot_StatusIoItem() { return g_statusIo; }

intptr_t UiRoot_OnKey(UiObject* root, intptr_t key)
{
    switch (key) {
    case PanelKey_ChannelInOut:
    case PanelKey_ParEqInOut:
    case PanelKey_GraEqInOut:
    case PanelKey_DynEqInOut: return SectionKey(key);
    case PanelKey_Ok: return ToShownPage(root, UiMsg_Ok, 0, 0, 0);
    case PanelKey_Up: return ToShownPage(root, UiMsg_Adjust, UiProp_FocusRow, -1, 0);
    case PanelKey_Right: return ToShownPage(root, UiMsg_Adjust, UiProp_FocusColumn, 1, 0);
    case PanelKey_Down: return ToShownPage(root, UiMsg_Adjust, UiProp_FocusRow, 1, 0);
    case PanelKey_Left: return ToShownPage(root, UiMsg_Adjust, UiProp_FocusColumn, -1, 0);
    case PanelKey_Page10: return ShowPage(root, UiPage_AllChannels);
    case PanelKey_Page11: return ShowPage(root, UiPage_Group);
    case PanelKey_Copy:
    case PanelKey_Paste:
    case PanelKey_Reset: {
        // The page gets the address of this local in c, so the pointer is good only until the send
        // returns.
        intptr_t code = key;
        const int msg = key == PanelKey_Copy ? UiMsg_Copy : (key == PanelKey_Paste ? UiMsg_Paste : UiMsg_Reset);
        return ToShownPage(root, msg, 0, 0, Ui_Word(&code));
    }
    default: break;
    }
    // Page keys come in two runs, 0 to 5 and 6 to 9, each mapped by its offset: PanelKey_Page6 + 2
    // shows page 8. Pages 10 and 11 have their own cases above.
    if (key >= PanelKey_Page0 && key < PanelKey_Page0 + 6) {
        return ShowPage(root, static_cast<int>(key - PanelKey_Page0));
    }
    if (key >= PanelKey_Page6 && key < PanelKey_Page6 + 4) {
        return ShowPage(root, static_cast<int>(key - PanelKey_Page6) + 6);
    }
    return 0;
}

intptr_t UiRoot_OnEncoder(UiObject* root, intptr_t encoder, intptr_t steps)
{
    switch (encoder) {
    case PanelEncoder_Wheel: return Wheel(root, steps);
    case PanelEncoder_Value:
        // Measured before the turn is sent, so an EncoderAccel_Proc on the way scales this turn by
        // a speed that already includes it.
        EncoderSpeed_Measure(UiProp_Value, steps);
        return ToShownPage(root, UiMsg_Adjust, UiProp_Value, steps, 0);
    case PanelEncoder_2:
        EncoderSpeed_Measure(UiProp_Encoder2, steps);
        return ToShownPage(root, UiMsg_Adjust, UiProp_Encoder2, steps, 0);
    case PanelEncoder_3: return ToShownPage(root, UiMsg_Adjust, UiProp_Encoder3, steps, 0);
    case PanelEncoder_4: return ToShownPage(root, UiMsg_Adjust, UiProp_Encoder4, steps, 0);
    default: return 0;
    }
}

void UiRoot_Build(UiObject* root);  // UiBuild.cpp

intptr_t UiRoot_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Key: {
        const intptr_t answer = UiRoot_OnKey(object, a);
        Ui_Send(g_statusIo, UiMsg_Paint, 0, 0, 0);
        Flush();
        return answer;
    }
    case UiMsg_Encoder: {
        const intptr_t answer = UiRoot_OnEncoder(object, a, b);
        Flush();
        return answer;
    }
    case UiMsg_Get:
        if (a == kUiIdChannelInOut) {
            return GetChannelWords(c);
        }
        break;
    case UiMsg_Activate: {
        UiObject* top = ShownTop(object);
        Ui_Send(top, UiMsg_Activate, 0, 0, 0);
        Ui_Send(top, UiMsg_Paint, 0, 0, 0);
        Flush();
        return 1;
    }
    case UiMsg_Update: ToShownPage(object, UiMsg_Update, a, b, c); return 1;
    case UiMsg_Build: UiRoot_Build(object); return 1;
    default: break;
    }
    return Switcher_Proc(object, msg, a, b, c);
}

// Answers the top-level index but stores the innermost page: for a group its current sub-page, or
// the group when it has none. Without a root or a shown child the answer is -1 and the page null.
int Ui_ShownPage(UiObject* root, UiObject** page)
{
    if (page != nullptr) {
        *page = nullptr;
    }
    if (root == nullptr) {
        return -1;
    }
    UiObject* top = nullptr;
    const intptr_t index = Switcher_Proc(root, UiMsg_Get, UiProp_ChildIndex, 0, Ui_Word(&top));
    if (top == nullptr) {
        return -1;
    }
    UiObject* shown = top;
    if (UiPage_IsGroup(static_cast<int>(index))) {
        UiObject* sub = nullptr;
        Ui_GetCurrentChild(top, &sub);
        if (sub != nullptr) {
            shown = sub;
        }
    }
    if (page != nullptr) {
        *page = shown;
    }
    return static_cast<int>(index);
}

UiObject* Ui_ShownTopLevelPage() { return ShownTop(UiRoot_Object()); }

bool Ui_IsPageShown(const UiObject* page)
{
    // Until the build is marked finished, every page counts as shown.
    if (!UiRoot_IsBuilt()) {
        return true;
    }
    UiObject* shown = nullptr;
    Ui_ShownPage(UiRoot_Object(), &shown);
    return shown == page;
}

UiObject* Ui_PageModal(UiObject* page)
{
    // Every page is a page record; its modal word is read directly, never through a message that
    // a modal child would take itself.
    return page != nullptr ? PageRecord_Of(page)->modal : nullptr;
}

bool Ui_IsModalOpen()
{
    UiObject* page = nullptr;
    Ui_ShownPage(UiRoot_Object(), &page);
    return Ui_PageModal(page) != nullptr;
}

int32_t Ui_CurrentChannel() { return ModelValue(kUiIdCurrentChannel); }

// The channel the section keys act on, which need not be the current one: the Local view and Group
// pages name their own, and Setup and All Channels answer kUiAllChannels, which SectionKey turns
// away.
int32_t Ui_TargetChannel()
{
    switch (ShownIndex(UiRoot_Object())) {
    case UiPage_LocalView:
    case UiPage_Group: return static_cast<int32_t>(Ui_Send(Ui_ShownTopLevelPage(), UiMsg_Get, UiProp_PageChannel));
    case UiPage_Setup:
    case UiPage_AllChannels: return kUiAllChannels;
    default: return Ui_CurrentChannel();
    }
}

namespace {

// A link made or undone elsewhere reaches every channel's status, not only the current pair's:
// the pages that act on many channels at once step over a linked partner by it.
void FollowPairLinks(int code)
{
    UiObject* links = g_bindings.pairLinks;
    if (links == nullptr) {
        return;
    }
    if (code == kUiAllChannels) {
        // One message goes out per pair: the loop visits 0, 2, 4 and so on, the even member of
        // each.
        for (int ch = 0; ch < kUiAllChannels; ch += 2) {
            Ui_Send(links, UiMsg_Update, 1, ch, 0);
        }
    } else if (code >= 0 && code < kUiAllChannels) {
        Ui_Send(links, UiMsg_Update, 1, code, 0);
    }
}

// The pages that show something of every channel (or of any member of the group) hear about
// every channel; the others only about the one they show.
bool ShowsEveryChannel(int shown)
{
    return shown == UiPage_LocalView || shown == UiPage_AllChannels || shown == UiPage_Group;
}

}  // namespace

int Ui_RouteChannelNotify(int code)
{
    if (!UiRoot_IsBuilt()) {
        return 1;
    }
    // Links are refreshed before the page hears of the change, since the page may step over linked
    // partners by them.
    FollowPairLinks(code);
    UiObject* root = UiRoot_Object();
    UiObject* top = ShownTop(root);
    const int shown = ShownIndex(root);
    if (code == kUiAllChannels) {
        Ui_Send(top, UiMsg_Update, code, 0, 0);
    } else if (code == UI_NOTIFY_SYSTEM) {
        Ui_Send(g_bindings.deviceList, UiMsg_Update, code, 0, 0);
        Ui_Send(top, UiMsg_Update, code, 0, 0);
    } else if (code == UI_NOTIFY_PRESET_LISTS) {
        if (shown == UiPage_Recall || shown == UiPage_Store || shown == UiPage_Utility) {
            Ui_Send(top, UiMsg_Update, code, 0, 0);
        }
    } else if (code >= 0 && code < kUiAllChannels) {
        if (ShowsEveryChannel(shown) || code == Ui_CurrentChannel()) {
            Ui_Send(top, UiMsg_Update, code, 0, 0);
        }
    }
    return 1;
}

// Keeps a running average of turning speed in 20 ms ticks. Each tick adds 16 * v and takes off a
// sixteenth, which balances at 256 * v. One step 40 ms after the last call gives 2 ticks and v =
// 30 / 2 = 15, so a speed of 0 rises to 240 and then 465, on its way to 3840.
void EncoderSpeed_Update(intptr_t steps, EncoderSpeed* record)
{
    const uint32_t now = Now();
    // Unsigned subtraction survives the clock's wrap: from 0xFFFFFFF0 to 0x18 is 40 ms, hence 2
    // ticks. Calls less than 20 ms apart count as one tick, which also keeps the divisions below
    // from dividing by zero.
    uint64_t ticks = static_cast<uint32_t>(now - record->last) / 20u;
    if (ticks == 0) {
        ticks = 1;
    }
    const uint64_t magnitude = steps < 0 ? uint64_t(0) - static_cast<uint64_t>(steps) : static_cast<uint64_t>(steps);
    const uint64_t v64 = magnitude > (UINT64_MAX / 30) ? UINT64_MAX / ticks : magnitude * 30 / ticks;
    // 256 · v is where the average settles; v beyond the 32-bit speed's reach is the same as its top.
    const int64_t v = v64 > (INT32_MAX / 256) ? INT32_MAX / 256 : static_cast<int64_t>(v64);
    // One step after 31 ticks gives 30 / 31 = 0, so a pause of 620 ms drops the speed to 0 at once
    // instead of letting it fade.
    if (v <= 0) {
        record->speed = 0;
    } else {
        int64_t speed = record->speed;
        const uint64_t repeat = ticks < kMaxSpeedTicks ? ticks : kMaxSpeedTicks;
        for (uint64_t i = 0; i < repeat; ++i) {
            speed = speed + 16 * v - (speed >> 4);
        }
        record->speed = speed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(speed);
    }
    record->last = now;
}

void EncoderSpeed_Measure(intptr_t code, intptr_t steps)
{
    if (code == UiProp_Value) {
        EncoderSpeed_Update(steps, &g_speedValue);
    } else if (code == UiProp_Encoder2) {
        EncoderSpeed_Update(steps, &g_speed2);
    }
}

int32_t EncoderSpeed_Get(intptr_t code)
{
    if (code == UiProp_Value) {
        return g_speedValue.speed;
    }
    if (code == UiProp_Encoder2) {
        return g_speed2.speed;
    }
    return 0;
}

void EncoderSpeed_SetClockForTest(uint32_t (*clock)()) { g_clock = clock; }

// Multiplies an adjustment according to the speed of the value encoder, then passes the message to
// the base procedure. Single steps settle at 7680 when 20 ms apart and count sevenfold, at 3840
// when 40 ms apart and count threefold, and at 768 when 200 ms apart and count once.
intptr_t EncoderAccel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Adjust) {
        const int32_t speed = EncoderSpeed_Get(UiProp_Value);
        if (speed > 4000) {
            b *= 7;
        } else if (speed > 1000) {
            b *= 3;
        }
    }
    if (object == nullptr) {
        return 0;
    }
    const UiProc base = object->baseProc;
    // An object whose base is this same procedure would make it call itself without end, so it
    // gets the default procedure, as does one without a base.
    if (base == nullptr || base == &EncoderAccel_Proc) {
        return UiObject_DefaultProc(object, msg, a, b, c);
    }
    return base(object, msg, a, b, c);
}

void EncoderSpeed_SetForTest(intptr_t code, int32_t speed)
{
    if (code == UiProp_Value) {
        g_speedValue.speed = speed;
    } else if (code == UiProp_Encoder2) {
        g_speed2.speed = speed;
    }
}

void UiRoot_ResetForTest()
{
    g_rootReady = false;
    Root();
    g_built.store(false);
    g_bindings = UiRootBindings{};
    g_keyboard = nullptr;
    g_statusIo = nullptr;
    g_speedValue = EncoderSpeed{};
    g_speed2 = EncoderSpeed{};
    g_clock = nullptr;
}
