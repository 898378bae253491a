// The Local view: the eight inputs of this unit and the channels they feed. A page group whose
// shown sub-page follows the unit's I/O mode: the input page (input level, delay, output level,
// number and badge of each input's channel) or the output page (source, delay, output level and
// number per output, with four input pairs and a single level above), both over the same meter
// bank.
//
// Slot k holds the channel that input k + 1 of this unit feeds, or -1. A strip or field whose
// slot holds no channel never reads a channel's tables.
#pragma once

#include "pages/setup/SetupParams.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/TextWidgets.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kLocalInputs = 8;
inline constexpr int32_t kLocalStripPitch = 38;
inline constexpr int32_t kImageLocal0 = 6;
inline constexpr int32_t kImageLocal1 = 7;
inline constexpr int32_t kImageGainMark = 70;
inline constexpr int32_t kImageLedLim = 44;

inline constexpr int32_t kIdLocalSlot = 0x9001;       // + k
inline constexpr int32_t kIdIoMode = kSetupIdIoMode;  // the device setting the Setup page edits too
inline constexpr int32_t kIdLocalPairLevel = 0x7008;  // + j, 0..3
inline constexpr int32_t kIdLocalPairOn = 0x700C;     // + j
inline constexpr int32_t kIdLocalSingleLevel = 0x7010;
inline constexpr int32_t kIdLocalSource = 0x7011;  // + k, 0..7

enum : int { LocalSubPage_Inputs = 0, LocalSubPage_Outputs = 1 };

// Where the Local view takes the unit's identity and I/O mode, and how it asks for meters.
// Empty members: the station's own node name, the device model's I/O mode and the meter service.
struct LocalViewHooks {
    int32_t (*ioMode)() = nullptr;
    void (*unitName)(char* out, size_t size) = nullptr;
    void (*selectChannels)(int32_t n, const int32_t* channels) = nullptr;
};
void LocalView_SetHooks(const LocalViewHooks& hooks);

int32_t LocalView_IoMode();
void LocalView_UnitName(char* out, size_t size);
void LocalView_SelectChannels(int32_t n, const int32_t* channels);

// ---- Slots ------------------------------------------------------------------------------------

extern ParamModel LocalInputSlots[kLocalInputs];
// The channel of slot k, -1 when none (or k outside 0..7).
int32_t LocalView_Slot(int k);
// Strips from strip 0 up to the first slot without a channel.
int LocalView_MappedRun();
// True when slot k holds a channel whose pair is linked.
bool LocalView_SlotLinked(int k);
// Re-reads the slots from the channel status and shows, binds (set 26, b = channel) or hides
// each of the eight strips.
void LocalInputMap(UiObject* const strips[kLocalInputs]);
// The strips of a Local page (strip(k) its strip k) mapped as above, then the page class's
// message msg (its activation, or an update) with the parameter hub its fields subscribe to.
intptr_t LocalView_MapPage(UiObject* page, UiObject* (*strip)(int k), int msg, intptr_t a, intptr_t b);
// Opens the parameter and status links of every mapped channel (after the hubs were cleared).
void LocalView_OpenLinks();
// A field of a Local page that is hidden clears its place on a paint (msg), which the strip
// without a channel shows empty: true when it did.
bool LocalField_ClearIfHidden(UiObject* field, int msg);

// ---- The input page ---------------------------------------------------------------------------

enum : int {
    LocalRow_InLevel = 0,
    LocalRow_Delay = 1,
    LocalRow_OutLevel = 2,
    LocalRow_Channel = 3,
    kLocalStripRows = 4,
};

struct Local0StripRecord {
    Panel panel;
    ValueField field[kLocalStripRows];
    ValueField badge;
};

struct Local0PageRecord {
    PageRecord page;
    Local0StripRecord strips[kLocalInputs];
};

extern Switcher LocalViewGroup;
extern Local0PageRecord Local0Page;

UiObject* LocalViewGroup_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t LocalViewGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t Local0Page_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t Local0Strip_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t LocalStripField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t LocalChannelField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelBadge_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// "Off" at the descriptor's minimum, else the shown value in tenths with one decimal.
void LocalLevel_Format(int32_t value, int32_t minimum, int32_t offset, char* out, size_t size);

// The channel number field of a strip (row 3): its painting and the pair bar under a linked
// pair; shared by both sub-pages.
intptr_t LocalChannelNumber_Paint(UiObject* field, int msg, intptr_t a, intptr_t b, intptr_t c, bool outputPage);

// Pointer click while the Local view is shown: focuses the strip field under it. Non-zero when
// taken.
int LocalViewGroup_HitTest(int x, int y);
// The focused field's id on the shown sub-page (0 when none).
int32_t LocalViewGroup_FocusedId();

// ---- The output page --------------------------------------------------------------------------

enum : int {
    Local1Row_Source = 0,
    Local1Row_Delay = 1,
    Local1Row_OutLevel = 2,
    Local1Row_Channel = 3,
    kLocal1StripRows = 4,
};
inline constexpr int kLocalPairs = 4;
inline constexpr int kLocalPairFields = 2 * kLocalPairs + 1;  // level, on per pair; single level
inline constexpr int kLocalPairSection = kLocalInputs;        // the pair section's child index

struct Local1StripRecord {
    Panel panel;
    ValueField field[kLocal1StripRows];
};

struct Local1PageRecord {
    PageRecord page;
    Local1StripRecord strips[kLocalInputs];
    Panel pairs;
    ValueField pairField[kLocalPairFields];
    ParamModel pairModel[kLocalPairFields];
};

extern Local1PageRecord Local1Page;
extern ParamModel LocalSourceChoice[kLocalInputs];

UiObject* Local1Page_Object();
void Local1Page_Init(UiObject* owner);
intptr_t Local1Page_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t Local1PairSection_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t PairLevelField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t PairOnField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t SourceField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
int Local1Page_HitTest(int x, int y);

// ---- The meter bank ---------------------------------------------------------------------------

struct LocalMeterStripRecord {
    Panel panel;
    BarMeter level;
    BarMeter bands[3];
    Indicator limiter;
    Indicator inputSelect;  // the input pair's input select (analog or digital)
    ValueField mark;
    int32_t channel;  // bound channel, -1 when none
    int32_t dynType;  // the dynamic-EQ type the band bars follow
};

struct LocalMeterBankRecord {
    Panel panel;
    LocalMeterStripRecord strips[kLocalInputs];
};
extern LocalMeterBankRecord LocalMeterBank;

void LocalMeterBank_Create(UiObject* owner);
intptr_t LocalMeterBank_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t LocalMeterStrip_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t LocalLimiterLed_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The input-select indicator of a strip: follows the input select of its input pair (id
// kIdLocalInputSelect + k div 2) and shows the image its style's colour word names, none when 0.
// The station has no input select of its own (the Setup page shows it unavailable), so it names
// none and the indicator draws nothing over the page.
intptr_t LocalIoIndicator_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
inline constexpr int32_t kIdLocalInputSelect = SetupId_InputSelect(0);
// The output level mark's draw procedure (a layout row's style-2 procedure).
intptr_t LocalMeterStrip_DrawLevelBar(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// How far below the mark field's top the gain mark is drawn for an output level value and a field
// height; false when the level is too low for a mark.
bool LocalMeterMark_Offset(int32_t value, int32_t height, int32_t* offset);

// Tests: every record of the Local view back to zero.
void LocalView_ResetForTest();
