// The strip along the bottom of ten pages: the current channel's number in big digits, its colour
// patch with its icon, its name and optionally its preset name, and the small meter bars of the
// current pair; and the channel title ("Ch. 5", or "5 | 6" for a linked pair) that the Utility
// page shows instead.
#pragma once

#include "pages/channel/MeterBars.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstddef>
#include <cstdint>

inline constexpr int kChannelColourCodes = 125;
inline constexpr UiRect kChannelBarArea{3, 194, 311, 41};

// RGB565 of the channel colour word's low byte (a colour code 0..124; higher codes, which only
// peers, presets or files can bring, are drawn as 124).
uint32_t ChannelColour_Rgb565(int32_t colourWord);

struct ChannelBar {
    Panel panel;
};

// The children every channel bar shares (built afresh by every ChannelBar_Create).
struct ChannelBarChildren {
    ValueField channelField;
    ValueField colourPatch;
    ValueField iconField;
    ValueField nameField;
    ValueField presetNameField;
    MeterBar levels[4];      // input e, input e + 1, output e, output e + 1
    MeterBar reductions[2];  // e, e + 1
};
extern ChannelBarChildren ChannelBarShared;

void ChannelBar_Create(ChannelBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner);
// Procedures of the bar's own objects: alike in form only, each does the bar's work.
intptr_t ChannelBar_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelColourPatch_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelIconField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelNameField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelPresetNameField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// The channel title's text for the current channel and its pair's link.
void ChannelTitle_Format(char* out, size_t size);
void ChannelTitleCreate(ValueField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t ChannelTitleText(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// A plain label of the channel title's look.
void TitleLabel_Create(LabelBox* label, UiProc procedure, UiProc baseProcedure, UiObject* owner, const UiRect& rect,
                       int32_t hidden, const char* text);
