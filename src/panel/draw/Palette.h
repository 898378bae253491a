// The panel's colours (RGB565), named by the role they play on the screen. Pages, widgets and the
// image generators draw with these names only, so one colour has one name wherever it is used.
// Stored images cannot show an odd green: their wells step the blue of the fields' well instead of
// dropping its green bit, so where a field's well meets the art's no near colour reads as a seam.
#pragma once

#include <cstdint>

inline constexpr uint32_t kColourBody = 0xBDF7;          // panels, strips, hidden and blank fields
inline constexpr uint32_t kColourWell = 0xFFFE;          // field wells, light text on dark fields
inline constexpr uint32_t kColourWellArt = 0xFFDF;       // wells drawn in images (see above)
inline constexpr uint32_t kColourInk = 0x0841;           // text on wells, meter troughs
inline constexpr uint32_t kColourFocus = 0x07E0;         // focus fills and rings, level bars, recall
inline constexpr uint32_t kColourDark = 0x630C;          // read-only fields, boxes, absent channels
inline constexpr uint32_t kColourSelect = 0x549C;        // selection: title focus, grid cursor, thumbs
inline constexpr uint32_t kColourAlert = 0xF020;         // faults, store, shared grid cells, marks
inline constexpr uint32_t kColourNotice = 0xFFE0;        // notice boxes, reduction bars, markers
inline constexpr uint32_t kColourMarked = 0xDC21;        // the marked band and its icon ring
inline constexpr uint32_t kColourDimInk = 0x6B6D;        // dimmed text and cells, the band curve
inline constexpr uint32_t kColourHintInk = 0x19FE;       // hint lines and the channel bar's labels
inline constexpr uint32_t kColourGreyInk = 0xA534;       // greyed values
inline constexpr uint32_t kColourStatusWell = 0x632F;    // status read-outs
inline constexpr uint32_t kColourKeyFocus = 0xD5E0;      // the focused key of the lock-key panel
inline constexpr uint32_t kColourGraphicCurve = 0x4FFE;  // the graphic-EQ page's summed curve
inline constexpr uint32_t kColourDepthEdge = 0xFF52;     // a dynamic band block's floor row
inline constexpr uint32_t kColourCrossover = 0xB5D8;     // the 3-band graph's crossover lines
inline constexpr uint32_t kColourLimiterLit = 0xFD20;    // a Local strip's limiter mark, lit
inline constexpr uint32_t kColourLimiterRim = 0x8200;    // and its rim
inline constexpr uint32_t kColourWhite = 0xFFFF;
inline constexpr uint32_t kColourBlack = 0x0000;
