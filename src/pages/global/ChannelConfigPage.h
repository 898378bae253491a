// The Global view's channel config: the current channel's name (typed on the on-screen
// keyboard), its icon and the two colour codes of its colour word. Each change goes to the
// channel's status element, which writes it to the device model and on to the cluster.
#pragma once

#include "pages/channel/ChannelBar.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/TextWidgets.h"

#include <cstdint>

inline constexpr int32_t kIdChannelColourLow = 0x1300;  // the colour word's low byte, shown apart
inline constexpr int kChannelNameMax = 30;              // characters a typed name keeps

enum : int {
    ConfigField_Name = 0,
    ConfigField_Icon = 1,
    ConfigField_ColourHigh = 2,
    ConfigField_ColourLow = 3,
    ConfigField_Exit = 4,
    kChannelConfigFields = 5,
};

struct ChannelConfigPageRecord {
    PageRecord page;
    Panel fields;
    ValueField field[kChannelConfigFields];
    ChannelBar bar;
};
extern ChannelConfigPageRecord ChannelConfigPage;
// The name while the keyboard edits it.
extern char ChannelNameEditBuffer[kChannelNameMax + 1];

intptr_t ChannelConfigPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ChannelConfigFields_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ConfigNameField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ColourHighField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t ColourLowField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
