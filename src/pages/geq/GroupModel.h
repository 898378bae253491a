// The channel group of the graphic-EQ Group page: 64 flag objects, whose values are what every
// other part reads as membership, kept in step with four 16-bit membership words (bit k mod 16 of
// word k / 16 is channel k).
//
// The words live in front-panel memory for the run: a word reads back what was last written, a
// word never written reads 0, and no word ever reaches the notify hub. The flag ids share their
// numbers with the Group page's curve bands (0xC006 + ch = 0xC000 + 6 + ch), so membership
// follows only notifications whose object is one of the 64 flags themselves.
//
// Window thread only.
#pragma once

#include "panel/object/ParamModel.h"

#include <cstdint>

inline constexpr int32_t kGroupIdBand = 0xC000;  // + band b: the Group page's curve
inline constexpr int32_t kGroupIdMenu = 0xC001;
inline constexpr int32_t kGroupIdWords = 0xC002;  // .. 0xC005
inline constexpr int32_t kGroupIdFlag = 0xC006;   // + channel
inline constexpr int kGroupChannels = 64;
inline constexpr int kGroupWords = 4;

constexpr int32_t GroupId_Flag(int ch) { return kGroupIdFlag + ch; }
constexpr int32_t GroupId_Band(int b) { return kGroupIdBand + b; }

extern ParamModel GroupFlag[kGroupChannels];
extern UiObject GroupMembership;

// Creates the 64 flags (each reading its first value from the words) and the membership link;
// once per build.
void GroupModel_Build(UiObject* owner);
bool GroupModel_IsBuilt();
// 1 when channel ch is a member (0 outside 0..63 and before the build).
int32_t GroupModel_IsMember(int32_t ch);

// The membership words, 0..3.
uint16_t GroupWords_Read(int word);
void GroupWords_Write(int word, uint16_t value);

intptr_t GroupMembership_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// Tests: flags, words and the link back to zero, not built.
void GroupModel_ResetForTest();
