// The Channel page: the current channel's own settings (mute, input and output level, delay with
// read-outs in feet, metres and frames, limiter threshold and release), its meters, the channel
// bar and the graph of the channel's final static EQ response. The copy and paste keys copy the
// whole channel here.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "pages/channel/MeterBars.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kChannelFields = 9;
inline constexpr int32_t kChannelParamBase = 0x2000;
inline constexpr int32_t kChannelParamStride = 6;
// The channel section's ids of the current channel, and the delay's three texts.
inline constexpr int32_t ChanId_Delay = kChannelParamBase;
inline constexpr int32_t ChanId_Mute = kChannelParamBase + 1;
inline constexpr int32_t ChanId_InLevel = kChannelParamBase + 2;
inline constexpr int32_t ChanId_OutLevel = kChannelParamBase + 3;
inline constexpr int32_t ChanId_Threshold = kChannelParamBase + 4;
inline constexpr int32_t ChanId_Release = kChannelParamBase + 5;
inline constexpr int32_t ChanId_DelayFeet = 0x2180;
inline constexpr int32_t ChanId_DelayMetres = 0x2181;
inline constexpr int32_t ChanId_DelayFrames = 0x2182;
// Field k (0..5 as above) of channel ch.
constexpr int32_t ChanId_OfChannel(int ch, int k) { return kChannelParamBase + kChannelParamStride * ch + k; }
inline constexpr int32_t kImageChannel = 1;
// The Local view's front-panel values that the channel parameter link carries too.
inline constexpr int32_t kIdLocalParamFirst = 0x7008;
inline constexpr int32_t kIdLocalParamLast = 0x7018;

// Field indexes of the parameter panel.
enum : int {
    ChannelField_Mute = 0,
    ChannelField_InLevel = 1,
    ChannelField_OutLevel = 2,
    ChannelField_Delay = 3,
    ChannelField_Feet = 4,
    ChannelField_Metres = 5,
    ChannelField_Frames = 6,
    ChannelField_Threshold = 7,
    ChannelField_Release = 8,
};

constexpr int32_t ChannelId_Delay(int ch) { return 0x2000 + kChannelParamStride * ch; }
constexpr int32_t ChannelId_Mute(int ch) { return 0x2001 + kChannelParamStride * ch; }
constexpr int32_t ChannelId_InLevel(int ch) { return 0x2002 + kChannelParamStride * ch; }
constexpr int32_t ChannelId_OutLevel(int ch) { return 0x2003 + kChannelParamStride * ch; }
constexpr int32_t ChannelId_Threshold(int ch) { return 0x2004 + kChannelParamStride * ch; }
constexpr int32_t ChannelId_Release(int ch) { return 0x2005 + kChannelParamStride * ch; }

extern const ParamDescriptor ChannelParamDescriptors[];

struct ChannelParamArrays {
    ParamModel mute[64];
    ParamModel inLevel[64];
    ParamModel outLevel[64];
    ParamModel delay[64];
    ParamModel threshold[64];
    ParamModel release[64];
};
extern ChannelParamArrays ChannelParams;

struct ChannelPageRecord {
    PageRecord page;
    Panel params;
    ValueField fields[kChannelFields];
    ChannelMeterPanel meters;
    ChannelBar bar;
    UiObject graph;  // the final-response graph's listener: recomputes and redraws the curve
};
extern ChannelPageRecord ChannelPage;
extern UiObject ChannelParamLink;

UiObject* ChannelPage_Create(UiObject* root);
// Procedures of this page's own objects: alike in form only, each does this page's work.
intptr_t ChannelPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelParamPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t MuteBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelParamLink_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t FinalResponseGraph_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// Pointer click: true when it moved the focus to a field.
bool ChannelPage_HitTest(int x, int y);

// The read-out texts of a delay value v (in 0.1 ms).
void DelayFeetText_Format(int32_t v, char* out, size_t size);
void DelayMetresText_Format(int32_t v, char* out, size_t size);
// By the frame-rate setting 0..4 (outside: as 4).
void DelayFramesText_Format(int32_t v, int32_t framerate, char* out, size_t size);

// The field the Left/Right keys move to from field `from` with step b.
int ChannelParamPanel_ColumnTarget(int from, intptr_t b);

// Recomputes the current channel's final curve from its EQ objects (polled quietly first).
// Returns whether any point of the curve changed.
bool FinalResponseGraph_Refresh();
void FinalResponseGraph_Draw();
