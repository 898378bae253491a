// The top of the front panel's object tree. Everything that reaches the panel from outside
// enters here: the front-panel keys and encoder turns of the shell, the activation once the view
// exists, and the channel notifications of the device model. The root is a switcher whose twelve
// children are the top-level pages (one of them shown) and whose thirteenth child is the on-screen
// keyboard, which is never shown as a page.
#pragma once

#include "device/notify/UiNotify.h"
#include "panel/object/UiObject.h"
#include "panel/widgets/Containers.h"

#include <cstdint>

// ---- Front-panel key and encoder codes --------------------------------------------------------
// Each key keeps the code the panel's hardware sends for it, gaps and all: no run is computed.
inline constexpr int PanelKey_ChannelInOut = 0x520;
inline constexpr int PanelKey_ParEqInOut = 0x521;
inline constexpr int PanelKey_GraEqInOut = 0x522;
inline constexpr int PanelKey_DynEqInOut = 0x523;
inline constexpr int PanelKey_Page0 = 0x524;  // ..0x529: pages 0..5
inline constexpr int PanelKey_Ok = 0x52A;
inline constexpr int PanelKey_Up = 0x52B;
inline constexpr int PanelKey_Right = 0x52C;
inline constexpr int PanelKey_Down = 0x52D;
inline constexpr int PanelKey_Left = 0x52E;
inline constexpr int PanelKey_Page6 = 0x52F;  // ..0x532: pages 6..9
inline constexpr int PanelKey_Page10 = 0x539;
inline constexpr int PanelKey_Page11 = 0x53A;
inline constexpr int PanelKey_Copy = 0x53B;
inline constexpr int PanelKey_Paste = 0x53C;
inline constexpr int PanelKey_Reset = 0x53D;

inline constexpr int PanelEncoder_Wheel = 0x540;
inline constexpr int PanelEncoder_Value = 0x541;
inline constexpr int PanelEncoder_2 = 0x542;
inline constexpr int PanelEncoder_3 = 0x543;
inline constexpr int PanelEncoder_4 = 0x544;

// ---- Top-level page indexes -------------------------------------------------------------------
// The root's children in the page keys' order; a name per slot, as the build registers them.
enum : int {
    UiPage_Channel = 0,
    UiPage_LocalView = 1,
    UiPage_GlobalView = 2,
    UiPage_ParEq = 3,
    UiPage_GraEq = 4,
    UiPage_DynEq = 5,
    UiPage_Recall = 6,
    UiPage_Store = 7,
    UiPage_Setup = 8,
    UiPage_Utility = 9,
    UiPage_AllChannels = 10,
    UiPage_Group = 11,
    UiPage_Count = 12,
};

// Whether the top-level page of that index is a page group (a switcher of sub-pages).
bool UiPage_IsGroup(int index);

// Channel status and section ids the root works with.
inline constexpr int32_t kUiIdCurrentChannel = 0x1000;
inline constexpr int32_t kUiIdSkipAbsent = 0x1002;
inline constexpr int32_t kUiIdChannelInOut = 0x1100;  // + channel
inline constexpr int32_t kUiIdParEqOn = 0x3001;       // + 26 · channel
inline constexpr int32_t kUiIdGraEqOn = 0x4002;       // + 36 · channel
inline constexpr int32_t kUiIdDynEqOnOff = 0x6000;    // + 15 · channel
inline constexpr int32_t kUiAllChannels = UI_NOTIFY_ALL_CHANNELS;

// The objects of the channel status model and the channel bar that the root drives. The channel
// status model fills them when it is built; until then (and for any null member) the root acts as
// if the object answered 0: channel 0 is current, no section key finds a model and refuses.
struct UiRootBindings {
    // The parameter object of an id: 0x1000 CurrentChannel, 0x1002 SkipAbsentChannels, the
    // per-channel in/out 0x1100 + ch and the section switches ParEqOn, GraEqOn, DynEqOnOff of a
    // channel. Each takes get/set 29, toggle (35, 29), the quiet poll (9, 1) and adjust (6, 29, s).
    UiObject* (*model)(int32_t id) = nullptr;
    // The device list (it takes (9, 65) before the shown page does).
    UiObject* deviceList = nullptr;
    // The channel bar's channel-number field; the wheel acts only while it is shown.
    UiObject* channelField = nullptr;
    // The stereo-link status of every pair: (9, 1, ch) re-reads the pair of channel ch. Every
    // channel notification passes here first, whichever page is shown.
    UiObject* pairLinks = nullptr;
};
// The record is copied; an empty record restores the empty bindings.
void UiRoot_SetBindings(const UiRootBindings& bindings);
UiObject* UiRoot_Model(int32_t id);
UiObject* UiRoot_DeviceList();

// ---- The root record --------------------------------------------------------------------------
Switcher* UiRoot_Instance();
UiObject* UiRoot_Object();
intptr_t UiRoot_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t UiRoot_OnKey(UiObject* root, intptr_t key);
intptr_t UiRoot_OnEncoder(UiObject* root, intptr_t encoder, intptr_t steps);

// True once UiRoot_Build has run; notifications are routed only from then on.
bool UiRoot_IsBuilt();
void UiRoot_MarkBuilt(bool built);

// The on-screen keyboard and the status item the root repaints after each key (set by the build).
void UiRoot_SetKeyboard(UiObject* keyboard);
void UiRoot_SetStatusIoItem(UiObject* item);
UiObject* UiRoot_Keyboard();
UiObject* UiRoot_StatusIoItem();

// ---- Questions about the shown page -----------------------------------------------------------
// The shown top-level index 0..11 (-1 before anything is built); *page := the shown page, for a
// group its shown sub-page (page may be null).
int Ui_ShownPage(UiObject* root, UiObject** page);
// The shown top-level page record itself (the group for a group).
UiObject* Ui_ShownTopLevelPage();
// True when page is the one shown (a group's shown sub-page), so that work that ends after the
// user went on to another page draws nothing over it. Before the root is built (a page driven on
// its own) every page counts as shown.
bool Ui_IsPageShown(const UiObject* page);
// The open modal child of a page record, or null.
UiObject* Ui_PageModal(UiObject* page);
bool Ui_IsModalOpen();
int32_t Ui_CurrentChannel();
int32_t Ui_TargetChannel();
int Ui_RouteChannelNotify(int code);

// ---- Encoder speed ----------------------------------------------------------------------------
struct EncoderSpeed {
    uint32_t last;  // ms of the clock at the last step
    int32_t speed;  // settles at 256 · (steps per 20 ms · 30)
};
void EncoderSpeed_Measure(intptr_t code, intptr_t steps);
void EncoderSpeed_Update(intptr_t steps, EncoderSpeed* record);
int32_t EncoderSpeed_Get(intptr_t code);
// The millisecond clock of the speed measurement is Time_GetMs. A test seam: only tests install
// their own; null restores the default.
void EncoderSpeed_SetClockForTest(uint32_t (*clock)());
// The procedure pages install over value objects that accelerate with the value encoder.
intptr_t EncoderAccel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

void EncoderSpeed_SetForTest(intptr_t code, int32_t speed);
// Tests: root, bindings, speeds and clock back to their start state.
void UiRoot_ResetForTest();
