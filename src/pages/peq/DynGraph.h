// The small graph both dynamic-EQ pages draw their bands on: its screen area and the three
// images it is made of (the empty back, the blocks of the 3-band page, the rows of the 2-band
// page's regions).
#pragma once

#include "panel/draw/Geometry.h"

inline constexpr UiRect kDynGraphArea{22, 27, 285, 33};
inline constexpr int kDynGraphWidth = 285;
inline constexpr int kDynGraphRows = 33;
inline constexpr int kImageDynGraphBack = 65;
inline constexpr int kImageDynGraphBlocks = 66;
inline constexpr int kImageDynGraphRows = 67;
