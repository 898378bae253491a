// A record of what the drawing primitives were asked to draw: each call with its arguments and
// the screen cells it may reach. Two records of the same picture taken one after the other
// differ only where the picture changed, so comparing them tells which cells a new drawing of
// it would change, and drawing the record again for those cells alone gives exactly the picture
// a complete drawing would give.
#pragma once

#include "panel/draw/Lcd.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class DrawOp : uint8_t { Line, Rect, Fill, Gradient, Image, Text };

struct DrawEntry {
    DrawOp op;
    int32_t v[8];  // the primitive's numbers, in the order of its arguments
    uint32_t colour0;
    uint32_t colour1;
    uint32_t nameAt;  // image name or font path, in the record's text store (offset + 1; 0: none)
    uint32_t textAt;  // the text drawn (offset + 1; 0: none)
    LcdRect box;      // every cell the primitive may write, on the screen
};

struct DrawList {
    std::vector<DrawEntry> entries;
    std::string text;       // names and texts, each ending in '\0'
    bool overflow = false;  // more was drawn than a record holds: good for nothing
};

// Caps that keep a record bounded whatever a page draws.
inline constexpr size_t kDrawListEntries = 8192;
inline constexpr size_t kDrawListText = 64 * 1024;

// Starts recording into list (emptied first); with draw false the primitives only record and
// leave every cell as it is. Null ends the recording.
void DrawList_Begin(DrawList* list, bool draw);
void DrawList_End();
// The record being taken (null: none) and whether its primitives draw as well.
DrawList* DrawList_Recording();
bool DrawList_Drawing();
// Adds one primitive call to the record being taken.
void DrawList_Add(const DrawEntry& entry, const char* name, const char* text);

// Adds to damage the cells where a drawing of `after` may differ from one of `before`: both
// boxes of every call that differs at its place, and everything from where the lengths part.
void DrawList_Diff(const DrawList& before, const DrawList& after, LcdRegion* damage);
// Draws the record again, each rectangle of the region on its own with the primitives held to
// it; calls that reach none of the region are left out.
void DrawList_Replay(const DrawList& list, const LcdRegion& region);
