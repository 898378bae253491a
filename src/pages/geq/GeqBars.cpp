/*
 * Draws the graphic-EQ gains as bars with limit markers and turns encoder steps into gain changes
 * according to the edit mode. Gains live in the models bound to the bars: an encoder step goes
 * from the editor to a bar to its model, and the bar repaints when the hub notifies it. The
 * editor's cursor is the current child of its bar list, while the band cursor, range width, sweep
 * offset and snapshot are shared by the editors. GeqShared_Build must run before an editor is
 * used, and Activate must subscribe the bars and take the first snapshot before the encoders work
 * on them.
 */
#include "pages/geq/GeqBars.h"

#include "pages/eq/EqGraph.h"
#include "pages/geq/GeqLimits.h"
#include "pages/channel/UiSettings.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cstdlib>

// One edit state serves every editor. Activate overwrites the snapshot and ends a running sweep,
// so nothing here may be expected to last when another editor is activated.
GeqEditState GeqEdit;
ParamModel GeqBandCursor;
ParamModel GeqRangeWidth;
ParamModel GeqSweepOffset;

namespace {

bool g_sharedBuilt = false;

// The sweep offset has the span of a band gain, -48..48 in quarter dB, so a sweep can carry at
// most 12 dB either way.
constexpr ParamDescriptor kPageRows[] = {
    {kGeqIdBandCursor, 0, 0, kGeqLastBand, 0, {}},
    {kGeqIdRangeWidth, 0, 0, kGeqLastBand, 0, {}},
    {kGeqIdSweepOffset, 0, -kGraphicEqMaxGain, kGraphicEqMaxGain, 0, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

// Band 15 lies at 10^((15 + 5) * 0.1 + 1) = 1000 Hz.
constexpr int32_t kBandCursorStart = 15;

// Takes 64 bits so that callers can add an encoder step or a width to a band before the clamp
// without overflowing.
int32_t ClampBand(int64_t b) { return static_cast<int32_t>(std::clamp<int64_t>(b, 0, kGeqLastBand)); }

// The hub becomes the notify target before the Build message, so the model is connected from its
// first message on.
void MakePageObject(ParamModel* m, int32_t id, UiObject* owner)
{
    ParamModel_Create(m, nullptr, nullptr, owner);
    Ui_SetDescriptors(&m->head, id, kPageRows);
    Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
    Ui_Send(&m->head, UiMsg_Build, id, 0, 0);
}

GeqBandEditor* AsEditor(UiObject* o) { return UiObject_AsClass<GeqBandEditor>(o, &GeqBandEditor_Proc); }

UiObject* BarAt(GeqBandEditor* e, int32_t i) { return &e->bar[ClampBand(i)].head; }

int32_t Value(UiObject* model) { return static_cast<int32_t>(Ui_Send(model, UiMsg_Get, UiProp_Value)); }

// The ends may come in either order and may lie outside the bands. Without markers the count is 0,
// hi becomes -1 and the loop does not run.
void RepaintMarkers(GeqBandEditor* e, int32_t from, int32_t to)
{
    const int32_t lo = std::max(0, std::min(from, to));
    const int32_t hi = std::min(e->markerCount - 1, std::max(from, to));
    for (int32_t k = lo; k <= hi; ++k) {
        Ui_Send(&e->marker[k].head, UiMsg_Paint);
    }
}

void SelectBar(GeqBandEditor* e, int32_t index) { ChildList_Select(&e->bars.children, ClampBand(index), nullptr); }

// Moves the selection and recolours only what changed. With width 2, going from band 10 to 12
// makes the range call 8, 10, 14, 12: bands 8 and 9 turn normal, 10 to 14 selected, and 12 becomes
// the cursor. With force the looks are set but nothing is painted. The shared band cursor is not
// written here.
void MoveCursor(GeqBandEditor* e, int32_t b, bool force)
{
    const int32_t i = GeqBandEditor_CursorIndex(e);
    SelectBar(e, b);
    const int32_t j = GeqBandEditor_CursorIndex(e);
    const int32_t mode = GeqEditMode();
    if (mode == GeqMode_Width || mode == GeqMode_Curve || mode == GeqMode_Mirror) {
        const int32_t w = GeqWidth();
        GeqBandEditor_SetRange(e, j, i - w, j - w, j + w, i + w, !force);
        // Shape measures from the cursor's snapshot value, so a new cursor band needs a new
        // snapshot. Width mode steps its bars directly and needs none.
        if (mode != GeqMode_Width) {
            GeqBandEditor_Snapshot(e);
        }
    } else {
        GeqBandEditor_SetRange(e, j, i, j, j, i, !force);
    }
}

// Sets the width around the cursor, limited so that it reaches no further than the more distant
// end. Shrinking from 3 to 1 at band 10 clears 7, 8, 12 and 13 and leaves 9 to 11 selected;
// growing has nothing to clear. With force the whole row is cleared, whatever looks it had, and
// nothing is painted.
void SetWidth(GeqBandEditor* e, int64_t wanted, bool force)
{
    const int32_t i = GeqBandEditor_CursorIndex(e);
    const int32_t b = static_cast<int32_t>(std::clamp<int64_t>(wanted, 0, GeqWidthLimit(i)));
    const int32_t w = GeqWidth();
    int32_t oldLeft = 0;
    int32_t oldRight = kGeqLastBand;
    if (!force) {
        oldLeft = w < b ? i - b : i - w;
        oldRight = w < b ? i + b : i + w;
    }
    GeqRangeWidth.value = b;
    GeqBandEditor_Snapshot(e);
    GeqBandEditor_SetRange(e, i, oldLeft, i - b, i + b, oldRight, !force);
}

// Writes the offset directly, without a message to its model, so a reset sends no value change
// through it.
void ResetSweep()
{
    GeqEdit.sweepMoved = 0;
    GeqEdit.sweepState = GeqSweep::Idle;
    GeqSweepOffset.value = 0;
}

// The order matters: the cursor is placed first because SetWidth works around it, and the forced
// width of 0 then clears any range left from before.
void Activate(GeqBandEditor* e)
{
    UiObject* hub = &ParamNotifyHub.head;
    Ui_SendPointer(&e->bars.head, UiMsg_Activate, 0, 0, hub);
    if (e->markerCount > 0) {
        Ui_SendPointer(&e->markers.head, UiMsg_Activate, 0, 0, hub);
    }
    MoveCursor(e, GeqCursor(), true);
    SetWidth(e, 0, true);
    // Sweep mode depends on this copy: its first move writes the snapshot value back to the band
    // it leaves, even if no gain was turned before.
    for (int k = 0; k < kGeqBands; ++k) {
        GeqEdit.snapshot[k] = {GeqBandEditor_Gain(e, k), 1};
    }
    ResetSweep();
}

// Bends the selected bands after the cursor band, with less effect the further away they are. A
// cursor change of 6 moves the neighbours by 6 / 2 = 3, the next by 6 / 3 = 2 and the next by 6 /
// 4 = 1, truncated toward zero; a weight of -1 turns the direction round. Starting from the
// snapshot and not from the present gains keeps the rounding from adding up over many small steps.
void Shape(GeqBandEditor* e)
{
    int32_t lo = 0;
    int32_t hi = 0;
    GeqBandEditor_Selection(e, &lo, &hi);
    const int32_t c = GeqBandEditor_CursorIndex(e);
    // Uses the gain the cursor band has now, so the cursor's own step must be sent before Shape is
    // called.
    const int32_t d = GeqBandEditor_Gain(e, c) - GeqEdit.snapshot[c].value;
    for (int32_t k = lo; k <= hi; ++k) {
        if (k == c) {
            continue;
        }
        const int32_t divisor = std::abs(k - c) + 1;
        const GeqSnapshotEntry s = GeqEdit.snapshot[k];
        Ui_Send(e->bar[k].object, UiMsg_Set, UiProp_Value, s.value + (s.weight * d) / divisor);
    }
}

// With width 0 the selection is the cursor band alone, so only that gain changes sign.
void Invert(GeqBandEditor* e)
{
    int32_t lo = 0;
    int32_t hi = 0;
    GeqBandEditor_Selection(e, &lo, &hi);
    for (int32_t k = lo; k <= hi; ++k) {
        Ui_Send(e->bar[k].object, UiMsg_Set, UiProp_Value, -GeqBandEditor_Gain(e, k));
    }
}

// Steps the shared band cursor. In a sweep that has moved and was not confirmed, the gain being
// tried stays on its band and becomes its snapshot value before the sweep ends.
intptr_t OnFirstEncoder(GeqBandEditor* e, intptr_t b)
{
    const int32_t i = GeqBandEditor_CursorIndex(e);
    if (GeqEditMode() == GeqMode_Sweep) {
        if (GeqEdit.sweepMoved != 0 && GeqEdit.sweepState != GeqSweep::Kept) {
            const int32_t g = GeqBandEditor_Gain(e, i);
            GeqEdit.snapshot[i].value = g;
            Ui_Send(e->bar[i].object, UiMsg_Set, UiProp_Value, g);
        }
        ResetSweep();
    }
    Ui_Send(&GeqBandCursor.head, UiMsg_Adjust, UiProp_Value, b);
    const int32_t r = GeqCursor();
    RepaintMarkers(e, i, r);
    return r;
}

// Moves the sweep, changes the width or moves the selection, depending on the mode. In a sweep the
// offset travels: with offset 8, band 10 at 4 and band 11 at 0, a step from 10 to 11 takes band 10
// from 12 back to 4 and raises band 11 to 8.
intptr_t OnSecondEncoder(GeqBandEditor* e, intptr_t b)
{
    const int32_t i = GeqBandEditor_CursorIndex(e);
    const int32_t mode = GeqEditMode();
    if (mode == GeqMode_Sweep) {
        const int32_t j = ClampBand(int64_t{i} + b);
        // At either end of the row the step does nothing. Without this return the band would be
        // restored and the offset added to it again.
        if (j == i) {
            return j;
        }
        // A gain confirmed with OK stays. Otherwise the old value is written back whole instead of
        // subtracting the offset, which gives the exact gain even if the offset could not be added
        // in full.
        if (GeqEdit.sweepState != GeqSweep::Kept) {
            Ui_Send(e->bar[i].object, UiMsg_Set, UiProp_Value, GeqEdit.snapshot[i].value);
        }
        GeqEdit.sweepMoved = 1;
        // Running also tells OnGainEncoder to leave the snapshot alone. A copy taken now would
        // hold the swept gain as if it were the band's own.
        GeqEdit.sweepState = GeqSweep::Running;
        Ui_Send(&GeqBandCursor.head, UiMsg_Adjust, UiProp_Value, b);
        const int32_t r = GeqCursor();
        // The editor follows the cursor only where a page listens to it; the sweep moves on here.
        if (GeqBandEditor_CursorIndex(e) != j) {
            MoveCursor(e, j, false);
        }
        Ui_Send(e->bar[j].object, UiMsg_Adjust, UiProp_Value, GeqSweepOffset.value);
        RepaintMarkers(e, i, r);
        return r;
    }
    if (mode == GeqMode_Width || mode == GeqMode_Curve || mode == GeqMode_Mirror) {
        const int32_t old = GeqWidth();
        const int32_t w = static_cast<int32_t>(std::clamp<int64_t>(int64_t{old} + b, 0, GeqWidthLimit(i)));
        // The snapshot is left as it is, so in the curve modes a band that joins the range gets
        // its share of the cursor's whole change since the snapshot at the next gain step.
        GeqRangeWidth.value = w;
        GeqBandEditor_SetRange(e, i, i - old, i - w, i + w, i + old, true);
        return 1;
    }
    const int32_t j = ClampBand(int64_t{i} + b);
    if (j == i) {
        return j;
    }
    SelectBar(e, j);
    GeqBandEditor_SetRange(e, j, i, j, j, i, true);
    return j;
}

// Turns one gain step into the changes of the edit mode, mostly through the bars, which pass
// Encoder4 to their models. The markers are repainted afterwards, as a bar's repaint restores the
// background where its marker stands.
intptr_t OnGainEncoder(GeqBandEditor* e, intptr_t b)
{
    const int32_t i = GeqBandEditor_CursorIndex(e);
    UiObject* cursorBar = BarAt(e, i);
    switch (GeqEditMode()) {
    case GeqMode_Sweep: {
        // The first step of a sweep, or the first after a gain was kept, records the gains before
        // anything changes; these are what the sweep restores as it moves on.
        if (GeqEdit.sweepState != GeqSweep::Running) {
            for (int k = 0; k < kGeqBands; ++k) {
                GeqEdit.snapshot[k] = {GeqBandEditor_Gain(e, k), 1};
            }
        }
        const intptr_t r = Ui_Send(cursorBar, UiMsg_Adjust, UiProp_Encoder4, b);
        GeqEdit.sweepState = GeqSweep::Running;
        Ui_Send(&GeqSweepOffset.head, UiMsg_Adjust, UiProp_Value, b);
        RepaintMarkers(e, i, i);
        return r;
    }
    case GeqMode_Width: {
        int32_t lo = 0;
        int32_t hi = 0;
        GeqBandEditor_Selection(e, &lo, &hi);
        // Each band gets the same step, so the shape within the range is kept as long as no band
        // reaches its limit.
        for (int32_t k = lo; k <= hi; ++k) {
            Ui_Send(&e->bar[k].head, UiMsg_Adjust, UiProp_Encoder4, b);
        }
        RepaintMarkers(e, lo, hi);
        return 1;
    }
    case GeqMode_Curve:
    case GeqMode_Mirror: {
        const intptr_t r = Ui_Send(cursorBar, UiMsg_Adjust, UiProp_Encoder4, b);
        Shape(e);
        RepaintMarkers(e, i, i);
        return r;
    }
    default: {
        const intptr_t r = Ui_Send(cursorBar, UiMsg_Adjust, UiProp_Encoder4, b);
        RepaintMarkers(e, i, i);
        return r;
    }
    }
}

// The column of the bar's dashed cursor line.
UiRect CursorStrip(const GeqBar* bar)
{
    const UiRect& r = bar->rect;
    // The result is an even column whichever way the bar falls: a bar at x = 10 gives 12, one at x
    // = 11 gives 14.
    return UiRect{r.x + 2 + ((r.x & 1) != 0 ? 1 : 0), r.y, 1, r.h};
}

// Set by a caller that has just painted the background itself. While it is set a bar does not
// erase its former height, so it must be off again before gains change.
bool g_onFreshBackground = false;

// Paints from back to front: background, cursor line, then the bar over the line. A hidden bar
// leaves the background alone and shows at most the cursor line.
void PaintBar(GeqBar* bar)
{
    const UiRect& r = bar->rect;
    const int32_t xo = (r.x & 1) != 0 ? 1 : 0;
    UiRect strip = CursorStrip(bar);
    if (bar->hidden != 0) {
        if (bar->look == kGeqLookCursor) {
            Ui_PaintRect(UiMsg_Paint, PaintReq_BarPart, kImageGCursor, strip);
        }
        return;
    }
    if (!g_onFreshBackground) {
        // Covers two pixels beyond the bar on either side, with the left edge moved to an even
        // column: x = 11 and x = 10 both start at 8. The extra width takes in the cursor line as
        // well.
        UiRect restore{r.x - xo - 2, r.y, r.w + xo + 4, r.h + 1};
        Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, restore);
    }
    if (bar->look == kGeqLookCursor) {
        Ui_PaintRect(UiMsg_Paint, PaintReq_BarPart, kImageGCursor, strip);
    }
    int32_t top = 0;
    int32_t height = 0;
    // A bar with no model is drawn as a gain of 0.
    GeqBar_Rows(r.y, bar->object != nullptr ? Value(bar->object) : 0, &top, &height);
    UiRect part{r.x, top, r.w, height};
    Ui_PaintRect(UiMsg_Paint, PaintReq_BarPart, bar->look == kGeqLookNormal ? kImageGBar : kImageGBarCursor, part);
}

// Any message other than Get is taken as Set, so callers pass on just these two. A whole rectangle
// travels by the pointer in c, and a null pointer copies nothing but still answers 1; single sides
// travel in b.
intptr_t RectProperty(UiRect* rect, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get) {
        switch (a) {
        case UiProp_Rect:
            if (c != 0) {
                *Ui_Ptr<UiRect>(c) = *rect;
            }
            return 1;
        case UiProp_X: return rect->x;
        case UiProp_Y: return rect->y;
        case UiProp_Width: return rect->w;
        case UiProp_Height: return rect->h;
        default: return 0;
        }
    }
    switch (a) {
    case UiProp_Rect:
        if (c != 0) {
            *rect = *Ui_Ptr<UiRect>(c);
        }
        return 1;
    case UiProp_X: rect->x = static_cast<int32_t>(b); return 1;
    case UiProp_Y: rect->y = static_cast<int32_t>(b); return 1;
    case UiProp_Width: rect->w = static_cast<int32_t>(b); return 1;
    case UiProp_Height: rect->h = static_cast<int32_t>(b); return 1;
    default: return 0;
    }
}

// Asked before RectProperty, whose 0 for an unknown property would otherwise pass for an answer
// and keep the message from the fallback.
bool IsRectProperty(intptr_t a)
{
    return a == UiProp_Rect || a == UiProp_X || a == UiProp_Y || a == UiProp_Width || a == UiProp_Height;
}

int32_t IdOf(UiObject* model) { return static_cast<int32_t>(Ui_Send(model, UiMsg_Get, UiProp_Id)); }

// Painting uses the stored state, so this must run before a paint that is to show a changed gain.
void UpdateMarker(GeqBandMarker* m) { m->state = GeqBandAtLimit(m->query, m->band); }

}  // namespace

// ---- Shared state -----------------------------------------------------------------------------

void GeqShared_Build(UiObject* owner)
{
    // Each page with an editor may call this; only the first call builds, and its owner is the one
    // the three models keep. Later calls leave the cursor and width as the user set them.
    if (g_sharedBuilt) {
        return;
    }
    g_sharedBuilt = true;
    GeqEdit = GeqEditState{};
    MakePageObject(&GeqBandCursor, kGeqIdBandCursor, owner);
    MakePageObject(&GeqRangeWidth, kGeqIdRangeWidth, owner);
    MakePageObject(&GeqSweepOffset, kGeqIdSweepOffset, owner);
    GeqBandCursor.value = kBandCursorStart;
}

bool GeqShared_IsBuilt() { return g_sharedBuilt; }

int32_t GeqCursor() { return ClampBand(GeqBandCursor.value); }
int32_t GeqWidth() { return GeqRangeWidth.value; }
// A stored setting outside the five modes is taken as the nearest one, so the switches on the mode
// see 0 to 4.
int32_t GeqEditMode() { return std::clamp(UiSettings_Get(kUiIdGeqEditMode), 0, 4); }
GeqGraph GeqGraphMode() { return static_cast<GeqGraph>(std::clamp(UiSettings_Get(kUiIdGeqGraphMode), 0, 2)); }

// The distance to the further end of bands 0..28: 18 at band 10, 15 at band 15. The range may
// therefore run past the nearer end, which is why its ends are clamped wherever bars are indexed.
int32_t GeqWidthLimit(int32_t i) { return i < 15 ? kGeqLastBand - i : i; }

void GeqShared_ResetForTest()
{
    static const ParamModel kZero{};
    GeqEdit = GeqEditState{};
    GeqBandCursor = kZero;
    GeqRangeWidth = kZero;
    GeqSweepOffset = kZero;
    g_sharedBuilt = false;
}

// ---- Bars -------------------------------------------------------------------------------------

void GeqBars_SetOnFreshBackground(bool fresh) { g_onFreshBackground = fresh; }

// Gives the bar its place in the owner's child list, whose index serves as the band number, so
// bars must be created in band order. Rectangle and model are left to the caller.
void GeqBar_Create(GeqBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(bar, &GeqBar_Proc, procedure, baseProcedure, owner);
    Ui_Append(owner, &bar->head);
    bar->look = kGeqLookNormal;
}

intptr_t GeqBar_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    GeqBar* bar = UiObject_AsClass<GeqBar>(object, &GeqBar_Proc);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Hidden) {
            return bar->hidden;
        }
        if (IsRectProperty(a)) {
            return RectProperty(&bar->rect, msg, a, b, c);
        }
        break;
    case UiMsg_Set:
        switch (a) {
        // Changes the model only. The subscription made in Activate stays with the earlier model's
        // id.
        case UiProp_Binding: bar->object = Ui_Ptr<UiObject>(c); return 1;
        case UiProp_Hidden: bar->hidden = static_cast<int32_t>(b); return b;
        case UiProp_Focus:
            switch (static_cast<GeqBarFocus>(b)) {
            case GeqBarFocus::Normal: bar->look = kGeqLookNormal; break;
            case GeqBarFocus::Cursor: bar->look = kGeqLookCursor; break;
            case GeqBarFocus::Selected: bar->look = kGeqLookSelected; break;
            default: bar->look = kGeqLookNone; break;
            }
            return b;
        default:
            if (IsRectProperty(a)) {
                return RectProperty(&bar->rect, msg, a, b, c);
            }
            break;
        }
        break;
    case UiMsg_Adjust:
        // Nothing is painted here; the bar redraws when a notification for its model arrives.
        if (a == UiProp_Encoder4) {
            return Ui_Send(bar->object, UiMsg_Adjust, UiProp_Value, b, c);
        }
        break;
    case UiMsg_Activate:
        // A hidden or unbound bar does not subscribe. The hub comes in c, with the common
        // parameter hub when c is 0.
        if (bar->hidden == 0 && bar->object != nullptr) {
            UiObject* hub = c != 0 ? Ui_Ptr<UiObject>(c) : &ParamNotifyHub.head;
            Ui_Subscribe(hub, IdOf(bar->object), object);
        }
        return 1;
    case UiMsg_Notify:
        if (bar->hidden == 0) {
            PaintBar(bar);
        }
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: PaintBar(bar); return 1;
    default: break;
    }
    return Ui_Fallback(object, &GeqBar_Proc, msg, a, b, c);
}

// ---- Markers ----------------------------------------------------------------------------------

void GeqBandMarker_Create(GeqBandMarker* marker, UiProc procedure, UiProc baseProcedure, UiObject* owner, int32_t band)
{
    UiObject_Construct(marker, &GeqBandMarker_Proc, procedure, baseProcedure, owner);
    Ui_Append(owner, &marker->head);
    marker->band = band;
}

// A marker shows its band's place, a bar its gain: two widgets of one shape.
intptr_t GeqBandMarker_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    GeqBandMarker* m = UiObject_AsClass<GeqBandMarker>(object, &GeqBandMarker_Proc);
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        // A marker's id is its query, the value that tells GeqBandAtLimit what to judge, and not
        // the id of its model.
        case UiProp_Id: return m->query;
        case kGeqPropBand: return m->band;
        case UiProp_Binding:
            if (c != 0) {
                *Ui_Ptr<UiObject*>(c) = m->object;
            }
            return 1;
        case UiProp_Value: return m->state;
        case UiProp_Rect: return RectProperty(&m->rect, msg, a, b, c);
        default: break;
        }
        break;
    case UiMsg_Set:
        switch (a) {
        case UiProp_Id: m->query = static_cast<int32_t>(b); return 1;
        case kGeqPropBand: m->band = static_cast<int32_t>(b); return 1;
        case UiProp_Binding: m->object = Ui_Ptr<UiObject>(c); return 1;
        case UiProp_Value: m->state = static_cast<int32_t>(b); return 1;
        case UiProp_Rect: return RectProperty(&m->rect, msg, a, b, c);
        default: break;
        }
        break;
    case UiMsg_Activate:
        // The state is worked out even without a model, since it depends on query and band; the
        // model is needed just for its id in the subscription.
        UpdateMarker(m);
        if (m->object != nullptr) {
            Ui_Subscribe(&ParamNotifyHub.head, IdOf(m->object), object);
        }
        return 1;
    case UiMsg_Notify:
        UpdateMarker(m);
        Ui_Send(object, UiMsg_Paint);
        return 1;
    // Refreshes the state without painting, for callers that paint later.
    case UiMsg_Update: UpdateMarker(m); return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        UiRect r = m->rect;
        if (m->state != 0) {
            Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourNotice, r);
        } else {
            // Restoring the background is what removes a marker whose band has left its limit.
            Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
        }
        // The cursor line runs through the marker: its rows there are drawn again, so that the
        // line stays whole (the line's picture starts at the plot's top, where the marker sits).
        if (m->bar != nullptr && m->bar->look == kGeqLookCursor) {
            const UiRect strip = CursorStrip(m->bar);
            UiRect rows{strip.x, strip.y, 1, std::min(strip.h, r.y + r.h - strip.y)};
            // Draws only if the line's column falls inside the marker. For a bar at x = 11 the
            // editor's marker covers columns 12 to 15 and the line is at 14, with 4 rows to
            // redraw.
            if (strip.x >= r.x && strip.x < r.x + r.w && rows.h > 0) {
                Ui_PaintRect(UiMsg_Paint, PaintReq_BarPart, kImageGCursor, rows);
            }
        }
        return m->state;
    }
    default: break;
    }
    return Ui_Fallback(object, &GeqBandMarker_Proc, msg, a, b, c);
}

// ---- Editor -----------------------------------------------------------------------------------

void GeqBandEditor_Create(GeqBandEditor* editor, UiProc procedure, UiObject* owner, ParamModel* const* models,
                          int32_t query)
{
    // Builds the children before the focus message at the end, which selects one of them. The bars
    // store model addresses, so the models must outlive the editor; a null list leaves the bars
    // unbound until GeqBandEditor_Bind. A query of 0 means no markers, and their panel is hidden.
    UiObject_Construct(editor, &GeqBandEditor_Proc, procedure, nullptr, owner);
    editor->rect = UiRect{kGeqPlot.x, kGeqPlot.y, kGeqBarWidth, kGeqPlot.h};
    Panel_Create(&editor->bars, nullptr, nullptr, &editor->head);
    Panel_Create(&editor->markers, nullptr, nullptr, &editor->head);
    for (int b = 0; b < kGeqBands; ++b) {
        GeqBar* bar = &editor->bar[b];
        GeqBar_Create(bar, nullptr, nullptr, &editor->bars.head);
        bar->rect = UiRect{GeqBar_X(b), kGeqPlot.y, kGeqBarWidth, kGeqPlot.h};
        bar->object = models != nullptr ? &models[b]->head : nullptr;
    }
    if (query != 0) {
        for (int b = 0; b < kGeqBands; ++b) {
            GeqBandMarker* m = &editor->marker[b];
            GeqBandMarker_Create(m, nullptr, nullptr, &editor->markers.head, b);
            m->rect = UiRect{GeqBar_X(b) + 1, kGeqPlot.y, 4, 4};
            m->query = query;
            m->object = editor->bar[b].object;
            m->bar = &editor->bar[b];
        }
        editor->markerCount = kGeqBands;
    } else {
        Ui_Send(&editor->markers.head, UiMsg_Set, UiProp_Hidden, 1, 0);
    }
    // Selects band 15, where the shared band cursor also starts.
    Ui_Send(&editor->head, UiMsg_Set, UiProp_TakeFocus, 15, 0);
    Ui_Append(owner, &editor->head);
}

// Rebinds the bars but not the markers, and makes no new subscriptions, so bind before activating.
// Unlike at creation, the list must not be null here.
void GeqBandEditor_Bind(GeqBandEditor* editor, ParamModel* const* models)
{
    for (int b = 0; b < kGeqBands; ++b) {
        Ui_SetPointer(&editor->bar[b].head, UiProp_Binding, &models[b]->head);
    }
}

// Clamped, so callers can index the bars with it even if the list has no valid current child.
int32_t GeqBandEditor_CursorIndex(const GeqBandEditor* editor)
{
    return ClampBand(ChildList_CurrentIndex(&editor->bars.children));
}

int32_t GeqBandEditor_Gain(const GeqBandEditor* editor, int band)
{
    UiObject* o = editor->bar[ClampBand(band)].object;
    return o != nullptr ? Value(o) : 0;
}

void GeqBandEditor_Selection(const GeqBandEditor* editor, int32_t* first, int32_t* last)
{
    // Near an end the range is cut and not shifted: cursor 2 with width 5 gives 0 to 7.
    const int32_t c = GeqBandEditor_CursorIndex(editor);
    *first = ClampBand(int64_t{c} - GeqWidth());
    *last = ClampBand(int64_t{c} + GeqWidth());
}

// Takes the old range as p1..p4 and the new one as p2..p3. What the old range had outside the new
// one turns normal; where the new one is wider, that part is empty and skipped. Bands in neither
// range keep their look.
void GeqBandEditor_SetRange(GeqBandEditor* editor, int32_t cursorBar, int32_t p1, int32_t p2, int32_t p3, int32_t p4,
                            bool repaint)
{
    p1 = ClampBand(p1);
    p2 = ClampBand(p2);
    p3 = ClampBand(p3);
    p4 = ClampBand(p4);
    bool touched[kGeqBands] = {};
    auto look = [&](int32_t from, int32_t to, GeqBarFocus focus) {
        for (int32_t k = from; k <= to; ++k) {
            Ui_Send(&editor->bar[k].head, UiMsg_Set, UiProp_Focus, static_cast<intptr_t>(focus));
            touched[k] = true;
        }
    };
    if (p1 < p2) {
        look(p1, p2 - 1, GeqBarFocus::Normal);
    }
    if (p2 <= p3) {
        look(p2, p3, GeqBarFocus::Selected);
    }
    if (p3 < p4) {
        look(p3 + 1, p4, GeqBarFocus::Normal);
    }
    // Comes last because the cursor lies within the new range and would otherwise be overwritten
    // as selected.
    const int32_t cursor = ClampBand(cursorBar);
    Ui_Send(&editor->bar[cursor].head, UiMsg_Set, UiProp_Focus, static_cast<intptr_t>(GeqBarFocus::Cursor));
    touched[cursor] = true;
    if (!repaint) {
        return;
    }
    // Painting waits until the looks are final, so a bar whose look was set more than once is
    // drawn once.
    for (int32_t k = std::min(p1, p2); k < kGeqBands; ++k) {
        if (touched[k]) {
            Ui_Send(&editor->bar[k].head, UiMsg_PaintFocus);
        }
    }
    // The markers follow the bars, whose background restore has just wiped them.
    RepaintMarkers(editor, std::min(p1, p2), std::max(p3, p4));
}

// Records the gains that Shape starts from, and in sweep mode ends the sweep instead. Width and
// frequency modes change nothing.
void GeqBandEditor_Snapshot(GeqBandEditor* editor)
{
    switch (GeqEditMode()) {
    case GeqMode_Sweep: ResetSweep(); break;
    case GeqMode_Curve:
        for (int k = 0; k < kGeqBands; ++k) {
            GeqEdit.snapshot[k] = {GeqBandEditor_Gain(editor, k), 1};
        }
        break;
    case GeqMode_Mirror: {
        const int32_t s = GeqBandEditor_Gain(editor, GeqBandEditor_CursorIndex(editor));
        for (int k = 0; k < kGeqBands; ++k) {
            const int32_t g = GeqBandEditor_Gain(editor, k);
            // Bands on the cursor's side of zero move with it, the others against it, and a gain
            // of 0 counts as the cursor's side. With the cursor at 8, a neighbour at -4 gets
            // weight -1; raising the cursor by 4 takes it to -4 - 4 / 2 = -6.
            const bool withCursor = s >= 0 ? g >= 0 : g <= 0;
            GeqEdit.snapshot[k] = {g, withCursor ? 1 : -1};
        }
        break;
    }
    default: break;
    }
}

// Sorts encoder messages by mode and sends what it does not handle to the bar panel.
intptr_t GeqBandEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    GeqBandEditor* e = AsEditor(object);
    const int32_t mode = GeqEditMode();
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Encoder2) {
            return GeqCursor();
        }
        if (a == UiProp_Encoder3) {
            if (mode == GeqMode_Sweep) {
                return GeqSweepOffset.value;
            }
            return mode >= GeqMode_Width ? GeqWidth() : 0;
        }
        break;
    case UiMsg_Set:
        if (a == UiProp_TakeFocus) {
            SelectBar(e, static_cast<int32_t>(b));
            // Clears the looks above band b only; the bars below it are left as they are, which is
            // enough for a new editor whose bars start out normal.
            GeqBandEditor_SetRange(e, GeqBandEditor_CursorIndex(e), static_cast<int32_t>(b), static_cast<int32_t>(b),
                                   static_cast<int32_t>(b), kGeqLastBand, false);
            return GeqBandEditor_CursorIndex(e);
        }
        if (a == UiProp_Encoder2) {
            MoveCursor(e, static_cast<int32_t>(std::clamp<intptr_t>(b, 0, kGeqLastBand)), false);
            return 1;
        }
        if (a == UiProp_Encoder3) {
            if (mode == GeqMode_Sweep) {
                Ui_Send(&GeqSweepOffset.head, UiMsg_Set, UiProp_Value, b);
            } else if (mode >= GeqMode_Width) {
                SetWidth(e, b, false);
            }
            // Frequency mode has no value for this encoder, so it reports that nothing was set.
            return mode == GeqMode_Frequency ? 0 : 1;
        }
        break;
    case UiMsg_Adjust:
        if (a == UiProp_Encoder2) {
            return OnFirstEncoder(e, b);
        }
        if (a == UiProp_Encoder3) {
            return OnSecondEncoder(e, b);
        }
        if (a == UiProp_Encoder4) {
            return OnGainEncoder(e, b);
        }
        break;
    case UiMsg_Activate: Activate(e); return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // Bars before markers, as a bar's background restore covers the place of its marker.
        for (GeqBar& bar : e->bar) {
            Ui_Send(&bar.head, msg);
        }
        for (int k = 0; k < e->markerCount; ++k) {
            Ui_Send(&e->marker[k].head, msg);
        }
        return 1;
    case UiMsg_Ok:
        if (mode != GeqMode_Sweep) {
            // Outside a sweep OK flips the selected gains. In a sweep it keeps the gain under the
            // cursor, provided the sweep has moved, by marking it Kept and making it the snapshot
            // value, so the next move does not take it back.
            Invert(e);
        } else if (GeqEdit.sweepMoved != 0) {
            const int32_t i = GeqBandEditor_CursorIndex(e);
            GeqEdit.sweepState = GeqSweep::Kept;
            Ui_Send(&e->bar[i].head, UiMsg_Paint);
            GeqEdit.snapshot[i].value = GeqBandEditor_Gain(e, i);
        }
        return 1;
    case UiMsg_Reset:
        // Leaves the gains alone: it takes them as the new starting point, where the mode uses
        // one, and has the graph update.
        GeqBandEditor_Snapshot(e);
        Ui_Send(&GraEqGraph.head, UiMsg_Update);
        return 1;
    default: break;
    }
    return Ui_Send(&e->bars.head, msg, a, b, c);
}
