/*
 * Collects drawing calls in a caller's list, compares two such lists and draws one again within a
 * region. The current list and the draw flag are file-wide state, so one recording runs at a time.
 * Calls made between begin and end are kept in order, with their strings copied into the list. The
 * comparison goes by position and turns differing boxes into damage, which a replay can take as
 * its region.
 */
#include "panel/draw/DrawList.h"

#include "panel/draw/Font.h"
#include "panel/draw/Tga.h"

#include <algorithm>
#include <cstring>

namespace {

DrawList* g_list = nullptr;
bool g_draw = true;

// Offsets survive the buffer moves that appending can cause, and start at 1 so that 0 can mean
// none. In an empty store a five-character string gets 1, and the next string gets 7.
uint32_t Store(DrawList* list, const char* s)
{
    if (s == nullptr) {
        return 0;
    }
    const size_t length = std::strlen(s);
    if (list->text.size() + length + 1 > kDrawListText) {
        list->overflow = true;
        return 0;
    }
    const uint32_t at = static_cast<uint32_t>(list->text.size()) + 1;
    list->text.append(s, length + 1);
    return at;
}

const char* At(const DrawList& list, uint32_t at) { return at == 0 ? nullptr : list.text.data() + (at - 1); }

bool SameText(const DrawList& a, uint32_t atA, const DrawList& b, uint32_t atB)
{
    const char* x = At(a, atA);
    const char* y = At(b, atB);
    return x == nullptr || y == nullptr ? x == y : std::strcmp(x, y) == 0;
}

// All eight numbers count, so a primitive must set the ones it leaves unused alike in each
// recording. Strings are compared by content, as equal ones may sit at different offsets.
bool Same(const DrawList& a, const DrawEntry& x, const DrawList& b, const DrawEntry& y)
{
    return x.op == y.op && std::memcmp(x.v, y.v, sizeof x.v) == 0 && x.colour0 == y.colour0 &&
           x.colour1 == y.colour1 && x.box.x0 == y.box.x0 && x.box.y0 == y.box.y0 && x.box.x1 == y.box.x1 &&
           x.box.y1 == y.box.y1 && SameText(a, x.nameAt, b, y.nameAt) && SameText(a, x.textAt, b, y.textAt);
}

// Edges are inclusive. The last two tests reject an empty box a: x from 5 to 3 would otherwise
// meet a part spanning 0 to 10.
bool Meets(const LcdRect& a, const LcdRect& b)
{
    return a.x0 <= b.x1 && b.x0 <= a.x1 && a.y0 <= b.y1 && b.y0 <= a.y1 && a.x0 <= a.x1 && a.y0 <= a.y1;
}

void Draw(const DrawList& list, const DrawEntry& e)
{
    const int32_t* v = e.v;
    switch (e.op) {
    case DrawOp::Line: Lcd_DrawLine(v[0], v[1], v[2], v[3], e.colour0); break;
    case DrawOp::Rect: Lcd_DrawRect(v[0], v[1], v[2], v[3], e.colour0); break;
    case DrawOp::Fill: Lcd_FillRect(v[0], v[1], v[2], v[3], e.colour0); break;
    case DrawOp::Gradient: Lcd_FillGradient(v[0], v[1], v[2], v[3], e.colour0, e.colour1); break;
    case DrawOp::Image: Tga_DrawRange(At(list, e.nameAt), v[0], v[1], v[2], v[3], v[4], v[5]); break;
    case DrawOp::Text:
        // The quiet form skips the textDrawn hook, so a replay does not report the text again.
        Font_DrawTextQuiet(At(list, e.nameAt), At(list, e.textAt), v[0], v[1], v[2], v[3], e.colour0, v[4]);
        break;
    }
}

}  // namespace

void DrawList_Begin(DrawList* list, bool draw)
{
    g_list = list;
    g_draw = list == nullptr || draw;
    if (list != nullptr) {
        list->entries.clear();
        list->text.clear();
        list->overflow = false;
    }
}

void DrawList_End()
{
    g_list = nullptr;
    g_draw = true;
}

DrawList* DrawList_Recording() { return g_list; }
bool DrawList_Drawing() { return g_draw; }

void DrawList_Add(const DrawEntry& entry, const char* name, const char* text)
{
    DrawList* list = g_list;
    if (list == nullptr || list->overflow) {
        return;
    }
    if (list->entries.size() >= kDrawListEntries) {
        list->overflow = true;
        return;
    }
    DrawEntry e = entry;
    e.nameAt = Store(list, name);
    e.textAt = Store(list, text);
    list->entries.push_back(e);
}

void DrawList_Diff(const DrawList& before, const DrawList& after, LcdRegion* damage)
{
    const size_t common = std::min(before.entries.size(), after.entries.size());
    size_t i = 0;
    // A missing call shifts those after it: A B C against A C damages the boxes of both B and C.
    for (; i < common; ++i) {
        const DrawEntry& x = before.entries[i];
        const DrawEntry& y = after.entries[i];
        if (!Same(before, x, after, y)) {
            LcdRegion_Add(damage, x.box);
            LcdRegion_Add(damage, y.box);
        }
    }
    for (size_t k = i; k < before.entries.size(); ++k) {
        LcdRegion_Add(damage, before.entries[k].box);
    }
    for (size_t k = i; k < after.entries.size(); ++k) {
        LcdRegion_Add(damage, after.entries[k].box);
    }
}

void DrawList_Replay(const DrawList& list, const LcdRegion& region)
{
    DrawList* const recording = g_list;
    const bool drawing = g_draw;
    // Recording is suspended because the primitives would otherwise add to the current list,
    // perhaps the very one walked below, or draw nothing while the draw flag is off.
    DrawList_End();
    for (int r = 0; r < region.count; ++r) {
        const LcdRect& part = region.rect[r];
        Lcd_SetLimit(&part);
        for (const DrawEntry& e : list.entries) {
            if (Meets(e.box, part)) {
                Draw(list, e);
            }
        }
    }
    Lcd_SetLimit(nullptr);
    g_list = recording;
    g_draw = drawing;
}
