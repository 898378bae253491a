// The frame styles that many fields of the panel and its pages share. They are const: a frame
// told a style property takes its own copy (see Frame.h), so no field can move another's text.
#pragma once

#include "panel/draw/Palette.h"
#include "panel/widgets/Frame.h"

// An editable value on a well.
inline constexpr FrameStyle kFieldStyle{.marginX = 2, .colourA = kColourWell, .focusColour = kColourFocus};
// An editable number on a dark field.
inline constexpr FrameStyle kNumberFieldStyle{.marginX = 2, .colourA = kColourDark, .focusColour = kColourFocus};
// A choice drawn by its own painter (filter types), with no margin.
inline constexpr FrameStyle kTypeStyle{.colourA = kColourWell, .focusColour = kColourFocus};
// The grey body behind a page's fields.
inline constexpr FrameStyle kPanelStyle{.colourA = kColourBody};
// A dark box or menu.
inline constexpr FrameStyle kDarkStyle{.colourA = kColourDark};
// A bar in a dark trough.
inline constexpr FrameStyle kTroughBarStyle{
    .colourA = kColourInk, .colourB = kColourFocus, .focusColour = kColourFocus};
// A title or hint line on a well, three pixels in, focused in the selection colour.
inline constexpr FrameStyle kBannerStyle{
    .marginX = 3, .marginY = 3, .colourA = kColourWell, .focusColour = kColourSelect};
