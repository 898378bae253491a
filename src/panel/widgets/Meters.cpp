/*
 * Shows measured values and list entries in three widgets: an indicator coloured by range, a row
 * whose field changes its look with the focus, and a bar that can hold its peak and fall back in
 * steps. Samples for the indicator and the bar arrive as UiMsg_Notify, are averaged or held, and
 * lead to a repaint when the resulting value, or for the bar its rectangle, changes. Each
 * procedure answers its own properties, leaves head properties to the default procedure and hands
 * the rest to its base or to the embedded frame or field. A bar needs its rectangle and limits
 * before its scale is computed.
 */
#include "panel/widgets/Meters.h"

#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>

namespace {

// ---- Indicator --------------------------------------------------------------------------------

// Subclassed indicators hand what they do not know to their base; the class itself to its frame.
intptr_t IndicatorOther(Indicator* ind, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &ind->head;
    // A base equal to Indicator_Proc must not be called from here: it would come straight back and
    // recurse without end. An object whose procedure is Indicator_Proc itself goes to the frame
    // whatever its base is.
    if (self->proc == &Indicator_Proc || self->baseProc == &Indicator_Proc || self->baseProc == nullptr) {
        return Ui_Send(&ind->frame.head, msg, a, b, c);
    }
    return self->baseProc(self, msg, a, b, c);
}

void IndicatorSample(Indicator* ind, int32_t b)
{
    // Samples that arrive while hidden are dropped and do not enter the average.
    if (ind->frame.hidden != 0) {
        return;
    }
    int32_t next = b;
    if (ind->weight > 0) {
        // The sample takes `weight` entries: the free ones first, then the ring from its index.
        // Storing ten or more times into a full ring leaves every entry b, so the stores beyond
        // that only move the index.
        int64_t stores = ind->weight;
        // With 8 entries filled and weight 3, two stores take entries 8 and 9 and the third
        // overwrites the entry at index. A larger weight makes the average follow new samples
        // faster.
        while (stores > 0 && ind->filled < kIndicatorRing) {
            ind->ring[ind->filled++] = b;
            --stores;
        }
        if (stores >= kIndicatorRing) {
            std::fill(std::begin(ind->ring), std::end(ind->ring), b);
            // Index 4 and 23 stores give 27 % 10 = 7, where 23 single steps would end as well.
            ind->index = static_cast<int32_t>((ind->index + stores) % kIndicatorRing);
            stores = 0;
        }
        for (; stores > 0; --stores) {
            ind->ring[ind->index] = b;
            ind->index = (ind->index + 1) % kIndicatorRing;
        }
        // Since weight is above 0, at least one entry is filled by now, so the division below has
        // no zero divisor.
        int64_t sum = 0;
        for (int i = 0; i < ind->filled; ++i) {
            sum += ind->ring[i];
        }
        // Rounded to the nearest value; cutting toward zero would show a ring full of -7 as -6.
        next = static_cast<int32_t>(std::floor(static_cast<double>(sum) / ind->filled + 0.5));
    }
    if (next != ind->value) {
        ind->value = next;
        Ui_Send(&ind->head, UiMsg_Paint, 0, 0, 0);
    }
}

intptr_t IndicatorPaint(Indicator* ind, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The frame paints first, then the same rectangle is filled in the state's colour, which
    // covers what the frame drew inside it; ring outlines lie outside and stay.
    const intptr_t answer = Ui_Send(&ind->frame.head, msg, a, b, c);
    if (ind->frame.hidden == 0) {
        // The upper limit is outside: with low 10 and high 20, values 10 to 19 take colour B,
        // while 9 and 20 take colour A.
        const bool inside = ind->low <= ind->value && ind->value < ind->high;
        const uint32_t colour =
            static_cast<uint32_t>(Ui_Send(&ind->frame.head, UiMsg_Get, inside ? UiProp_ColourB : UiProp_ColourA));
        UiRect r = Frame_Rect(ind->frame);
        Ui_PaintRect(msg, PaintReq_Fill, colour, r);
    }
    return answer;
}

// ---- ListRow ----------------------------------------------------------------------------------

intptr_t ListRowOther(ListRow* row, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &row->head;
    if (self->proc == &ListRow_Proc || self->baseProc == &ListRow_Proc || self->baseProc == nullptr) {
        return Ui_Send(&row->field.head, msg, a, b, c);
    }
    return self->baseProc(self, msg, a, b, c);
}

void ListRowFollowFocus(ListRow* row, intptr_t focused)
{
    // Sent straight to the field: through the row's own procedure the focus colour would be stored
    // as normalColour, and the row could not return to its normal look.
    Ui_Send(&row->field.head, UiMsg_Set, UiProp_TextColour, focused != 0 ? row->focusColour : row->normalColour);
    Ui_Send(&row->field.head, UiMsg_Set, UiProp_Font, focused != 0 ? row->focusFont : row->normalFont);
}

// ---- BarMeter ---------------------------------------------------------------------------------

intptr_t MeterOther(BarMeter* m, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* self = &m->head;
    if (self->proc == &BarMeter_Proc || self->baseProc == &BarMeter_Proc || self->baseProc == nullptr) {
        return Ui_Send(&m->frame.head, msg, a, b, c);
    }
    return self->baseProc(self, msg, a, b, c);
}

bool SameRect(const UiRect& p, const UiRect& q) { return p.x == q.x && p.y == q.y && p.w == q.w && p.h == q.h; }

void ComputeScale(BarMeter* m)
{
    const int64_t range = int64_t{m->maximum} - m->minimum;
    if (range == 0) {
        m->scale = 0.0f;  // an empty range has no scale; the bar stays empty or full
        return;
    }
    // The scale is pixels per unit along the longer side: 200 by 20 with limits 0 and 100 gives
    // 2.0. Later changes to the rectangle or limits do not renew it; UiProp_Scale has to be sent
    // again.
    const int32_t longer = m->frame.width >= m->frame.height ? m->frame.width : m->frame.height;
    m->scale = static_cast<float>(static_cast<double>(longer) / static_cast<double>(range));
}

void MeterSample(BarMeter* m, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (m->frame.hidden != 0) {
        return;
    }
    const int32_t sample = static_cast<int32_t>(b);
    int32_t next = sample;
    if (m->holdPeriod != 0) {
        // A sample at or above the shown value is taken at once and restarts the hold. Lower ones
        // wait: with holdPeriod 3, a full counter, fallStep 5 and 50 shown, samples of 20 give 50,
        // 50, 45, then 45, 45, 40.
        if (sample >= m->value) {
            m->holdCounter = m->holdPeriod;
        } else {
            if (m->holdCounter > 0) {
                --m->holdCounter;
            }
            if (m->holdCounter > 0) {
                next = m->value;  // held
            } else {
                const int64_t floor = int64_t{m->value} - m->fallStep;
                // The larger of the two, so a step does not fall below the sample: from 50 with
                // step 5, a sample of 48 gives 48.
                next = static_cast<int32_t>(std::max<int64_t>(sample, floor));
                m->holdCounter = m->holdPeriod;
            }
        }
    }
    if (next == m->value) {
        return;
    }
    m->value = next;
    UiRect bar{};
    BarMeter_ComputeBar(m, &bar, msg, a, b, c);
    // A change smaller than one pixel causes no repaint: at scale 0.25 the values 8 and 9 both
    // give length 2.
    if (!SameRect(bar, m->bar)) {
        m->bar = bar;
        Ui_Send(&m->head, UiMsg_Paint, 0, 0, 0);
    }
}

intptr_t MeterPaint(BarMeter* m, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const intptr_t answer = Ui_Send(&m->frame.head, msg, a, b, c);
    if (m->frame.hidden == 0 && m->bar.w > 0 && m->bar.h > 0) {
        const uint32_t colour = static_cast<uint32_t>(Ui_Send(&m->frame.head, UiMsg_Get, UiProp_ColourB));
        UiRect r = m->bar;
        Ui_PaintRect(msg, PaintReq_Fill, colour, r);
    }
    return answer;
}

}  // namespace

// ---- Indicator --------------------------------------------------------------------------------

void Indicator_Create(Indicator* indicator, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(indicator, &Indicator_Proc, procedure, baseProcedure, owner);
    // The frame gets the indicator's owner as its own, so border kinds that need the surrounding
    // colour ask that owner and not the indicator.
    Frame_CreatePart(&indicator->frame, owner);
}

intptr_t Indicator_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Indicator* ind = UiObject_AsClass<Indicator>(object, &Indicator_Proc);
    const int32_t v = static_cast<int32_t>(b);
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_Value: return ind->value;
        case UiProp_Min: return ind->low;
        case UiProp_Max: return ind->high;
        case UiProp_Averaging: return ind->weight;
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return IndicatorOther(ind, msg, a, b, c);
    case UiMsg_Set:
        switch (a) {
        case UiProp_Value:
            if (v != ind->value) {
                if (ind->weight != 0) {
                    // The whole ring takes the new value, so the average starts from it: after
                    // setting 40, a sample of 50 with weight 1 gives (9 * 40 + 50) / 10 = 41. Old
                    // samples would otherwise pull the value back.
                    std::fill(std::begin(ind->ring), std::end(ind->ring), v);
                    ind->filled = kIndicatorRing;
                    ind->index = 0;
                }
                ind->value = v;
                Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            }
            return 1;
        case UiProp_Min: ind->low = v; return 1;
        case UiProp_Max: ind->high = v; return 1;
        case UiProp_Averaging: ind->weight = v; return 1;
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return IndicatorOther(ind, msg, a, b, c);
    case UiMsg_Activate: ind->ring[0] = ind->ring[2]; return 1;
    case UiMsg_Notify: IndicatorSample(ind, v); return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return IndicatorPaint(ind, msg, a, b, c);
    default: return IndicatorOther(ind, msg, a, b, c);
    }
}

// ---- ListRow ----------------------------------------------------------------------------------

void ListRow_Create(ListRow* row, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(row, &ListRow_Proc, procedure, baseProcedure, owner);
    ValueField_Create(&row->field, &ValueField_Proc, &ValueField_Proc, &row->head);
}

intptr_t ListRow_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ListRow* row = UiObject_AsClass<ListRow>(object, &ListRow_Proc);
    if (msg == UiMsg_Set) {
        switch (a) {
        case UiProp_FocusColour: row->focusColour = static_cast<uint32_t>(b); return 1;
        case UiProp_TextColour:
            row->normalColour = static_cast<uint32_t>(b);
            return Ui_Send(&row->field.head, msg, a, b, c);
        case UiProp_Focus:
        case UiProp_TakeFocus:
        case UiProp_FocusRow: ListRowFollowFocus(row, b); return Ui_Send(&row->field.head, msg, a, b, c);
        default: break;
        }
    } else if (msg == UiMsg_Adjust && (a == UiProp_Focus || a == UiProp_FocusRow)) {
        // The new state is the present one plus the step, worked out before the field is adjusted:
        // 1 with a step of -1 gives 0 and the normal look.
        ListRowFollowFocus(row, Ui_Send(&row->field.head, UiMsg_Get, UiProp_FocusRow) + b);
        return Ui_Send(&row->field.head, msg, a, b, c);
    }
    if ((msg == UiMsg_Get || msg == UiMsg_Set) && Ui_IsHeadProperty(a)) {
        return UiObject_DefaultProc(object, msg, a, b, c);
    }
    return ListRowOther(row, msg, a, b, c);
}

// ---- BarMeter ---------------------------------------------------------------------------------

void BarMeter_Create(BarMeter* meter, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(meter, &BarMeter_Proc, procedure, baseProcedure, owner);
    Frame_CreatePart(&meter->frame, owner);
}

int BarMeter_ComputeBar(BarMeter* m, UiRect* bar, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiRect r = Frame_Rect(m->frame);
    const bool atMin = m->value <= m->minimum;
    const bool atMax = m->value >= m->maximum;
    // At or beyond a limit neither the scale nor the map procedure is used. Direction 0 is full at
    // the maximum, the other direction at the minimum.
    if (atMin || atMax) {
        // An empty range (minimum = maximum) shows nothing.
        const bool full = m->minimum != m->maximum && (m->direction == 0 ? atMax : atMin);
        *bar = full ? r : UiRect{};
        return full ? 1 : 0;
    }
    const bool horizontal = m->orientation != 0;
    const int32_t length = horizontal ? r.w : r.h;
    int64_t p;
    if (m->mapProc != nullptr) {
        // The map procedure answers a length in pixels, which takes the place of value times
        // scale.
        p = m->mapProc(&m->head, msg, a, b, c);
    } else {
        // A negative value grows from the far edge: its bar is measured along the meter's length.
        double d = static_cast<double>(m->value) * m->scale + 0.5;
        if (m->value < 0) {
            d += length;
        }
        // Adding 0.5 and cutting rounds to whole pixels. The clamp comes before the cast because
        // converting a double that is out of range for int64_t is undefined.
        d = std::clamp(std::trunc(d), -1.0e9, 1.0e9);
        p = static_cast<int64_t>(d);
    }
    // This also holds the map procedure's answer within the frame. The max keeps the upper bound
    // from going below 0, which std::clamp does not allow.
    p = std::clamp<int64_t>(p, 0, std::max(length, 0));
    const int32_t n = static_cast<int32_t>(p);
    auto moved = [](int32_t from, int32_t by) {
        const int64_t v = int64_t{from} + by;
        return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    if (horizontal) {
        if (m->direction != 0) {
            // The bar sits at the right end: x 10, width 100 and n 30 give x 80. r.w still has to
            // be the full width here.
            r.x = moved(r.x, r.w - n);
        }
        r.w = n;
    } else if (m->direction == 0) {
        r.y = moved(r.y, r.h - n);
        r.h = n;
    } else if (m->value < 0) {
        // Here n is the part left empty: length 120, scale 2 and value -20 give n 80 and a bar 40
        // high from the top, which grows as the value nears the minimum.
        r.h -= n;
    } else {
        r.h = n;
    }
    *bar = r;
    return 1;
}

// A bar meter holds a peak, a fall and a direction an indicator has not: each widget answers its
// own record's fields, only the hand-on to the head is alike.
intptr_t BarMeter_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    BarMeter* m = UiObject_AsClass<BarMeter>(object, &BarMeter_Proc);
    const int32_t v = static_cast<int32_t>(b);
    switch (msg) {
    case UiMsg_Get:
        switch (a) {
        case UiProp_Value: return m->value;
        case UiProp_Min: return m->minimum;
        case UiProp_Max: return m->maximum;
        case UiProp_Orientation: return m->orientation;
        case UiProp_Averaging: return m->holdPeriod;
        case UiProp_HoldCounter: return m->holdCounter;
        case UiProp_FallStep: return m->fallStep;
        case UiProp_Direction: return m->direction;
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return MeterOther(m, msg, a, b, c);
    case UiMsg_Set:
        switch (a) {
        case UiProp_Value: m->value = v; return b;
        case UiProp_Min: m->minimum = v; return 1;
        case UiProp_Max: m->maximum = v; return 1;
        case UiProp_Rect: {
            const intptr_t answer = Ui_Send(&m->frame.head, msg, a, b, c);
            // A frame wider than high turns the meter horizontal; a high one does not turn it
            // back, which takes UiProp_Orientation.
            if (m->frame.height < m->frame.width) {
                m->orientation = 1;
            }
            return answer;
        }
        case UiProp_Orientation: m->orientation = v; return b;
        case UiProp_HoldCounter: m->holdCounter = v; return b;
        case UiProp_FallStep: m->fallStep = v; return b;
        case UiProp_Direction: m->direction = v; return b;
        case UiProp_Averaging:
            m->holdPeriod = v;
            // Starting the counter at the full period lets the first lower sample be held like
            // later ones.
            m->holdCounter = v;
            return b;
        case UiProp_Scale:
            // A non-zero b is the scale itself, in whole pixels per unit; 0 has it computed from
            // the rectangle and limits, which must be set before.
            if (b != 0) {
                m->scale = static_cast<float>(b);
            } else {
                ComputeScale(m);
            }
            return 1;
        case UiProp_MapProc: m->mapProc = reinterpret_cast<UiProc>(c); return 1;
        default: break;
        }
        if (Ui_IsHeadProperty(a)) {
            return UiObject_DefaultProc(object, msg, a, b, c);
        }
        return MeterOther(m, msg, a, b, c);
    case UiMsg_Activate:
        // The bar is computed along with the value, so the next paint does not show an old length;
        // no paint is sent here.
        m->value = m->minimum;
        BarMeter_ComputeBar(m, &m->bar, msg, a, b, c);
        return 1;
    case UiMsg_Notify: MeterSample(m, msg, a, b, c); return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return MeterPaint(m, msg, a, b, c);
    default: return MeterOther(m, msg, a, b, c);
    }
}
