/*
 * Holds what the curve pages have in common: a row of relative band objects, three value fields
 * and the message handling that turns encoder input into channel edits. A gain step moves the
 * channels and the page's band objects by the same delta, so the page shows a shared offset and
 * not any one channel's gain. The band cursor object is shared, and its change notification makes
 * the gain field point at the new band. Messages not handled here return false, which leaves them
 * to the caller.
 */
#include "pages/geq/GeqCurvePanel.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/GraEqPage.h"
#include "pages/channel/EqResetDialog.h"
#include "panel/object/NotifyHub.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>

namespace {

bool Locked() { return LockGate_IsLocked(kLockClassGeq); }

// Points the gain field at the band object under the shared cursor. It must run after each cursor
// move, or the field would go on showing and editing the previous band.
void RebindGain(const GeqCurvePage& page, bool repaint)
{
    Ui_SetPointer(&page.gainField->head, UiProp_Binding, &page.bands[GeqCursor()].head);
    if (repaint) {
        Ui_Send(&page.gainField->head, UiMsg_PaintFocus);
    }
}

}  // namespace

void GeqCurve_BuildBands(ParamModel* bands, int32_t baseId, UiObject* owner)
{
    static const ParamDescriptor kRows[] = {
        {0, 0, -kGraphicEqMaxGain, kGraphicEqMaxGain, kLockClassGeq, {}},
        {kParamDescriptorEnd, 0, 0, 0, 0, {}},
    };
    for (int b = 0; b < kGeqBands; ++b) {
        ParamModel* m = &bands[b];
        ParamModel_Create(m, nullptr, nullptr, owner);
        Ui_SetDescriptors(&m->head, 0, kRows);
        Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
        // Ids run consecutively from baseId, so band b answers to baseId + b.
        Ui_Send(&m->head, UiMsg_Build, baseId + b, 0, 0);
    }
}

// The append order fixes the child indices: 0 is the band cursor, 1 the gain, 2 the page's own
// last field. GeqCurvePanel_Handle tells the fields apart by these indices. The gain field starts
// on band 0 and is bound to the cursor's band on activation.
void GeqCurve_BuildFields(ValueField (&fields)[3], UiObject* panel, ParamModel* bands, UiObject* last, UiProc lastProc,
                          const LayoutRow* rows)
{
    UiObject* const models[3] = {&GeqBandCursor.head, &bands[0].head, last};
    for (int i = 0; i < 3; ++i) {
        ValueField* f = &fields[i];
        const bool isLast = i == 2;
        ValueField_Create(f, isLast ? lastProc : nullptr, isLast ? &ValueField_Proc : nullptr, panel);
        Ui_SetPointer(&f->head, UiProp_Binding, models[i]);
        Ui_SetLayout(&f->head, rows[i].id, rows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        if (i == 0) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        }
        Ui_Append(panel, &f->head);
    }
}

// Returns 0 with nothing changed while the lock is on, else 1, even for a zero delta.
intptr_t GeqCurve_Step(const GeqCurvePage& page, int32_t delta)
{
    if (Locked()) {
        return 0;
    }
    // The range is read once so that channels and band objects move over the same bands.
    const GeqBandRange range = GraEqBandRange();
    GraEqRangeAdjust(page.query, delta, range);
    for (int32_t b = range.first; b <= range.last; ++b) {
        Ui_Send(&page.bands[b].head, UiMsg_Adjust, UiProp_Value, delta);
    }
    return 1;
}

// Sets the page's band objects to zero without a range adjustment, so this function itself asks
// for no change to the channel gains.
void GeqCurve_Zero(const GeqCurvePage& page)
{
    for (int b = 0; b < kGeqBands; ++b) {
        Ui_Send(&page.bands[b].head, UiMsg_Set, UiProp_Value, 0);
    }
}

// Re-reads the channels first and the markers afterwards, because a marker's state is worked out
// from channel gains. If first is above last after clamping, no channel is read but the markers
// are still updated.
void GeqCurve_FollowChannels(const GeqCurvePage& page, int32_t first, int32_t last, bool paint)
{
    first = std::clamp(first, 0, kEqChannels - 1);
    last = std::clamp(last, 0, kEqChannels - 1);
    for (int32_t ch = first; ch <= last; ++ch) {
        // The markers count present channels only: presence is read afresh too, as no channel
        // bar on these pages keeps it.
        Ui_Send(&ChannelPresent.head, UiMsg_Update, 1, ch, 0);
        for (int b = 0; b < kGeqBands; ++b) {
            Ui_Send(&EqParams.graEqGain[GraEqIndex(ch, b)].head, UiMsg_Update, 1);
        }
        Ui_Send(&EqParams.graEqLowCut[ch].head, UiMsg_Update, 1);
    }
    GeqBandEditor* e = page.editor;
    for (int b = 0; b < e->markerCount; ++b) {
        GeqBandMarker* m = &e->marker[b];
        const int32_t before = m->state;
        Ui_Send(&m->head, UiMsg_Update, 1);
        // Repaints just the markers whose state flipped, which keeps a refresh over many channels
        // cheap to draw.
        if (paint && m->state != before) {
            Ui_Send(&m->head, UiMsg_Paint);
        }
    }
}

// Returns true when the message was dealt with, and only then is *answer written.
bool GeqCurvePanel_Handle(const GeqCurvePage& page, UiObject* panel, int msg, intptr_t a, intptr_t b, intptr_t c,
                          intptr_t* answer)
{
    GeqBandEditor* e = page.editor;
    switch (msg) {
    case UiMsg_Set:
        if (a == UiProp_Encoder2) {
            const int32_t band = static_cast<int32_t>(std::clamp<intptr_t>(b, 0, kGeqLastBand));
            // The cursor object accepts a relative move, so the target is sent as a difference:
            // from band 15 to band 20 it gets +5.
            Ui_Send(&GeqBandCursor.head, UiMsg_Adjust, UiProp_Value, band - GeqCursor());
            *answer = Ui_Send(&e->head, UiMsg_Set, UiProp_Encoder2, band);
            return true;
        }
        if (a == UiProp_Encoder4) {
            // An absolute gain becomes a step from the cursor band's value: with 8 there and 20
            // asked for, the whole range moves by +12, keeping the differences between its bands.
            const int32_t gain = static_cast<int32_t>(std::clamp<intptr_t>(b, -kGraphicEqMaxGain, kGraphicEqMaxGain));
            *answer = GeqCurve_Step(page, gain - page.bands[GeqCursor()].value);
            return true;
        }
        return false;
    case UiMsg_Adjust:
        switch (a) {
        case UiProp_Encoder2: {
            const int32_t i = GeqBandEditor_CursorIndex(e);
            // The sum is made in 64 bits so a large delta cannot overflow before it is clamped;
            // from band 27, +5 stops at 28.
            const int32_t j = static_cast<int32_t>(std::clamp<int64_t>(int64_t{i} + b, 0, kGeqLastBand));
            // At either end the clamped index equals the old one, and nothing is sent or
            // repainted.
            if (j != i) {
                ChildList_Select(&e->bars.children, j, nullptr);
                Ui_Send(&GeqBandCursor.head, UiMsg_Adjust, UiProp_Value, j - i);
                GeqBandEditor_SetRange(e, j, i, j, j, i, true);
            }
            *answer = j;
            return true;
        }
        case UiProp_Encoder3:
            *answer = 0;  // no width on these pages
            return true;
        case UiProp_Value: {
            // The value encoder on the band or gain field acts as the band or gain encoder: the
            // curve is relative, so a value written into a band object alone would leave the
            // channels behind it, and the bars follow the cursor only through the editor.
            const int32_t field = ChildList_CurrentIndex(&Panel_Of(panel)->children);
            if (field == 0 || field == 1) {
                return GeqCurvePanel_Handle(page, panel, msg, field == 0 ? UiProp_Encoder2 : UiProp_Encoder4, b, c,
                                            answer);
            }
            // The last field is the page's own, so its value edits go back to the caller.
            return false;
        }
        case UiProp_Encoder4:
            *answer = GeqCurve_Step(
                page, static_cast<int32_t>(std::clamp<intptr_t>(b, -2 * kGraphicEqMaxGain, 2 * kGraphicEqMaxGain)));
            return true;
        case UiProp_Focus:
        case UiProp_FocusRow:
        case UiProp_FocusColumn:
            *answer = Panel_Proc(panel, msg, a, b, c);
            Ui_Send(panel, UiMsg_Paint);
            return true;
        default: return false;
        }
    case UiMsg_Activate:
        // The cursor may have moved on another page while this one was not subscribed, so the gain
        // field is bound afresh before the panel activates, without painting yet.
        RebindGain(page, false);
        Ui_Subscribe(&ParamNotifyHub.head, kGeqIdBandCursor, panel);
        *answer = Panel_Proc(panel, msg, a, b, c);
        return true;
    case UiMsg_Notify:
        // Reacts to the cursor object rather than to the encoder, so the gain field follows
        // whichever path moved the cursor.
        if (a == kUiNotifyChange && b == kGeqIdBandCursor) {
            RebindGain(page, true);
            *answer = 1;
            return true;
        }
        return false;
    default: return false;
    }
}
