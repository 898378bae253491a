/*
 * Runs the parametric EQ page: a value panel for one selected band, a row of band icons sorted by
 * frequency, and the response graph. The values live in the shared EqParams store; Build hooks
 * this page's procedures into those objects, and later code only rebinds the on-screen fields to
 * them. An edit goes through ParEqParam_Step, which limits the value, recomputes that band's
 * response and notifies, after which the page sums the bands and redraws the graph. The channel's
 * selector object links the two halves: moving the icon focus writes it, and the band panel binds
 * to the band it names. Values must be refreshed and responses recomputed before a draw, because
 * drawing only sums what is already there.
 */
#include "pages/peq/ParEqPage.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/views/EqSectionKeys.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>

ParEqPageRecord ParEqPage;

namespace {

// Band types first, then the Q labels: the type field shows entry [type], the Q field the list
// from entry 4 on.
const char* const kBandTypeNames[] = {
    "Off",  "Shelve", "Param", "Notch", "0.05", "0.06", "0.08", "0.10", "0.12", "0.15", "0.18", "0.22", "0.26",
    "0.30", "0.35",   "0.42",  "0.50",  "0.60", "0.70", "0.80", "0.90", "1.00", "1.10", "1.20", "1.30", "1.40",
    "1.50", "1.60",   "1.80",  "2.00",  "2.30", "2.60", "3.00", "3.50", "4.00", "5.00", nullptr};
// Four type names stand before the Q labels, so Q index 0 shows "0.05" and index 31 shows "5.00".
// Adding or removing a type name means changing this offset too.
constexpr int kQLabelsAt = 4;

// Row order must follow the ParEqField order: Build takes the row by field number, and
// ParEqPage_HitTest uses the row it hits as a field number. The ids are those of channel 0, band
// 0, and serve here as layout keys; they don't say which band a field is bound to.
const LayoutRow kBandRows[] = {
    {ParEqId_Freq(0, 0), 8, 173, 42, 14, nullptr, nullptr, 0, 0, PaintReq_FreqK, nullptr},
    {ParEqId_Q(0, 0), 54, 173, 33, 14, &kBandTypeNames[kQLabelsAt], nullptr, 0, 0, PaintReq_Text, nullptr},
    {ParEqId_Gain(0, 0), 91, 173, 40, 14, nullptr, nullptr, 0, 0, PaintReq_ValueQuarter, nullptr},
    {ParEqId_Type(0, 0), 135, 173, 41, 14, kBandTypeNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// Icons are 19 wide at a pitch of 22, so icon 0 starts at x 184, icon 1 at 206 and icon 5 at 294.
// The place i is a position in the row, which after sorting need not be band i.
constexpr LayoutRow IconRow(int i)
{
    return LayoutRow{ParEqId_Type(0, i), 184 + 22 * i, 168, 19, 19, nullptr, nullptr, 0, 0, 0, nullptr};
}
// ParEqPage_HitTest takes the index of the row it hits as the icon's place, so the rows must stay
// in left-to-right order and end with the kTableEnd row.
const LayoutRow kIconRows[] = {
    IconRow(0),
    IconRow(1),
    IconRow(2),
    IconRow(3),
    IconRow(4),
    IconRow(5),
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

const FrameStyle g_iconStyle{.colourA = kColourBody, .focusColour = kColourMarked, .kind = FrameKind_Ring};

ParEqPageRecord& P() { return ParEqPage; }
UiObject* Self() { return &ParEqPage.page.head; }
UiObject* Modal() { return ParEqPage.page.modal; }
UiObject* BandPanel() { return &ParEqPage.bandPanel.head; }
UiObject* Icons() { return &ParEqPage.icons.head; }
UiObject* Hub() { return &ParamNotifyHub.head; }

int32_t Current() { return EqChannel_Current(); }
// The clamp keeps the result usable as an array index whatever the selector holds: a negative
// value reads as band 0, one too large as the last band. The stored selector itself isn't
// corrected.
int32_t Selected(int ch) { return std::clamp<int32_t>(EqParams.parEqSelector[ch].value, 0, kEqParametricBands - 1); }

// Answers the first element of the store's array for a field; callers add ParEqIndex(ch, band).
// Any field number without a case of its own gets the type array.
ParamModel* ArrayOf(int field)
{
    switch (field) {
    case ParEqField_Freq: return EqParams.parEqFreq;
    case ParEqField_Q: return EqParams.parEqQ;
    case ParEqField_Gain: return EqParams.parEqGain;
    default: return EqParams.parEqType;
    }
}

// Takes 64 bits so that callers can add or multiply first and limit afterwards, without a signed
// 32-bit overflow on the way.
int32_t Saturate(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// ---- Objects ----------------------------------------------------------------------------------

// The store's object takes this page's set path and link; attaching twice changes nothing.
void Attach(ParamModel* m, UiProc proc)
{
    // The test matters on a second call: without it baseProc would be overwritten with this page's
    // own procedure and the one saved first would be lost.
    if (m->head.proc != proc) {
        m->head.baseProc = m->head.proc;
        m->head.proc = proc;
    }
    Ui_Attach(&m->head, m->id, &ParEqLink_Proc);
}

// Covers every channel at once, so a channel change needs no new attaching. The selectors get the
// link only and keep their own procedure, while the band values and the on switches also get one
// of this page's procedures.
void AttachObjects()
{
    for (int ch = 0; ch < kEqChannels; ++ch) {
        for (int b = 0; b < kEqParametricBands; ++b) {
            for (int field = 0; field < kParEqBandFields; ++field) {
                Attach(&ArrayOf(field)[ParEqIndex(ch, b)], &ParEqParam_Proc);
            }
        }
        Ui_Attach(&EqParams.parEqSelector[ch].head, ParEqId_Selector(ch), &ParEqLink_Proc);
        Attach(&EqParams.parEqOn[ch], &ParEqOn_Proc);
    }
}

// Recomputes one band from the values now in the store. The summed curve isn't touched here;
// DrawGraph adds the bands up when it draws.
void ResponseOf(int ch, int band) { ParametricBandResponse(ch, band, EqParamStore_ParEqBand(ch, band)); }

// ---- Band panel -------------------------------------------------------------------------------

ValueField* FocusedField();
void SetFieldFocus(ValueField* f, int on);

// Hidden and NoFocus change together, so a field that can't be seen can't take the focus either.
// With repaint set, the field is painted when it appears, disappears or stays hidden; one that was
// shown and stays shown is left to the caller's paint of the panel.
void SetShown(ValueField* f, bool shown, bool repaint)
{
    const bool was = f->frame.hidden == 0;
    Ui_Send(&f->head, UiMsg_Set, UiProp_Hidden, shown ? 0 : 1, 0);
    Ui_Send(&f->head, UiMsg_Set, UiProp_NoFocus, shown ? 0 : 1, 0);
    if (repaint && (was != shown || !shown)) {
        Ui_Send(&f->head, UiMsg_Paint, 0, 0, 0);
    }
}

// Points the four fields at the selected band's objects, then fits the panel to its type: a shelf
// hides Q, a notch hides both Q and gain, other types show everything. It must run again after a
// change of channel, selected band or type.
void BindBandPanel(int ch, bool repaint)
{
    const int i = ParEqIndex(ch, Selected(ch));
    for (int field = 0; field < kParEqBandFields; ++field) {
        Ui_SetPointer(&P().fields[field].head, UiProp_Binding, &ArrayOf(field)[i].head);
    }
    const int32_t type = EqParams.parEqType[i].value;
    SetShown(&P().fields[ParEqField_Q], type != kEqTypeShelf && type != kEqTypeNotch, repaint);
    SetShown(&P().fields[ParEqField_Gain], type != kEqTypeNotch, repaint);
    // A field that hides under the focus hands it to the type field, which never hides: no key
    // or encoder is left on a field that takes nothing.
    ValueField* focused = FocusedField();
    if (focused != nullptr && focused->frame.hidden != 0) {
        // The type field becomes the panel's current field in either case, but gets the focus mark
        // only if the panel is the page's current child. Otherwise a field would light up while
        // the icons hold the focus.
        const bool shown = ChildList_CurrentIndex(&P().page.children) == ParEqChild_BandPanel;
        SetFieldFocus(focused, 0);
        ChildList_Select(&P().bandPanel.children, ParEqField_Type, nullptr);
        SetFieldFocus(&P().fields[ParEqField_Type], shown ? 1 : 0);
        if (repaint) {
            Ui_Send(&P().fields[ParEqField_Type].head, UiMsg_Paint, 0, 0, 0);
        }
    }
}

// Passes pointers to the channel's first band, so the graph code relies on a channel's bands lying
// next to each other in each array.
void DrawMarkers(int ch)
{
    const int i = ParEqIndex(ch, 0);
    EqGraph_DrawBandMarkers(&ParEqGraph, kEqParametricBands, Selected(ch), &EqParams.parEqType[i],
                            &EqParams.parEqGain[i], &EqParams.parEqFreq[i]);
}

// Moves the band panel's subscription from one band's type id to another's.
void MoveTypeSubscription(int ch, int32_t fromBand, int32_t toBand)
{
    // Callers must read the old band before they move the icon focus, since that move rewrites the
    // selector. When the band stays the same, the subscription is left alone.
    if (fromBand != toBand) {
        Ui_SendPointer(Hub(), UiMsg_Rebind, ParEqId_Type(ch, fromBand), ParEqId_Type(ch, toBand), BandPanel());
    }
}

// The focused field of the band panel, or null.
ValueField* FocusedField()
{
    // The range check covers a panel with no current child, so callers must be ready for null;
    // SetFieldFocus accepts it.
    const int32_t i = ChildList_CurrentIndex(&P().bandPanel.children);
    return i >= 0 && i < kParEqBandFields ? &P().fields[i] : nullptr;
}

void SetFieldFocus(ValueField* f, int on)
{
    if (f != nullptr) {
        Ui_Send(&f->head, UiMsg_Set, UiProp_Focus, on, 0);
    }
}

// ---- Icons ------------------------------------------------------------------------------------

intptr_t IconFocus(int msg, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    // The panel moves its focus first and answers the new place in the row. That place is not a
    // band number: order[] translates it, and since its entries hold store indexes, the channel's
    // first index is taken off. If place 0 holds the entry for the channel's first index plus 3,
    // band 3 becomes the selected one. An answer outside the row leaves the selector unchanged.
    const intptr_t at = Panel_Proc(Icons(), msg, UiProp_Focus, b, c);
    if (at >= 0 && at < kEqParametricBands) {
        const int32_t band = P().order[at].band - ParEqIndex(ch, 0);
        Ui_Send(&EqParams.parEqSelector[ch].head, UiMsg_Set, UiProp_Value, band, 0);
    }
    return at;
}

// Starts from plain band order, where place i is band i, so the selected band number can be used
// directly as the place to focus. Only then does the sort move the icons and carry the focus
// along. The frequency subscriptions are what trigger a new sort when a band moves later.
void OpenIcons()
{
    const int32_t ch = Current();
    for (int i = 0; i < kEqParametricBands; ++i) {
        Ui_SetPointer(&P().iconFields[i].head, UiProp_Binding, &EqParams.parEqType[ParEqIndex(ch, i)].head);
        P().order[i] = ParEqBandOrderEntry{ParEqIndex(ch, i), EqParams.parEqFreq[ParEqIndex(ch, i)].value};
        Ui_Subscribe(Hub(), ParEqId_Freq(ch, i), Icons());
    }
    Panel_FocusChild(&P().icons, Selected(ch), false, nullptr);
    ParEqPage_SortBands();
    Ui_Subscribe(Hub(), kUiIdCurrentChannel, Icons());
}

// ---- Page -------------------------------------------------------------------------------------

void Activate(intptr_t a, intptr_t b)
{
    const int32_t ch = Current();
    // The odd half of a linked pair edits the pair's band as its even partner shows it.
    if ((ch & 1) != 0 && Status_PairLink(ch) != 0) {
        // Written straight into the value, so no notification goes out. It has to come before the
        // children are activated, because they read the selector to choose their band.
        EqParams.parEqSelector[ch].value = EqParams.parEqSelector[ch - 1].value;
    }
    // Order matters from here on: the values are brought up to date first, then each band's
    // response is computed from them, and only then are the children activated, which bind by type
    // and sort by frequency.
    for (int band = 0; band < kEqParametricBands; ++band) {
        for (int field = 0; field < kParEqBandFields; ++field) {
            Ui_Send(&ArrayOf(field)[ParEqIndex(ch, band)].head, UiMsg_Update, 1, 0, 0);
        }
    }
    PageBase_Proc(Self(), UiMsg_Update, 1, 0, 0);
    for (int band = 0; band < kEqParametricBands; ++band) {
        ResponseOf(ch, band);
    }
    PageBase_Activate(Self(), a, b, Hub());
    Ui_Subscribe(Hub(), kUiIdCurrentChannel, Self());
    Ui_Subscribe(Hub(), kUiIdChannelInOut + ch, Self());
    Ui_Subscribe(Hub(), ParEqId_Selector(ch), Self());
}

// Takes new values for the channel the update names, which need not be the one on screen.
// Responses are recomputed just for the bands that changed, and sorting and painting happen only
// if that channel is the current one.
intptr_t Refresh(intptr_t a)
{
    const int32_t ch = EqChannel_OfUpdate(a);
    bool changed = false;
    for (int band = 0; band < kEqParametricBands; ++band) {
        const int i = ParEqIndex(ch, band);
        bool bandChanged = false;
        for (ParamModel* m : {&EqParams.parEqFreq[i], &EqParams.parEqQ[i], &EqParams.parEqGain[i]}) {
            // The |= runs every update even after one has reported a change. A short-circuiting ||
            // would skip the remaining values of the band.
            bandChanged |= Ui_Send(&m->head, UiMsg_Update, 1, 0, 0) != 0;
        }
        // The type goes through its set path, so a lock keeps the panel's type.
        bandChanged |= Ui_Send(&EqParams.parEqType[i].head, UiMsg_Update, 0, 0, 0) != 0;
        if (bandChanged) {
            ResponseOf(ch, band);
            changed = true;
        }
    }
    PageBase_Proc(Self(), UiMsg_Update, ch, 0, 0);
    if (changed && ch == Current()) {
        // The values were taken quietly, so the icons heard of no frequency change: a band
        // moved elsewhere (another station, the unit, the desktop's graph) takes its place
        // among them before the page is drawn.
        ParEqPage_SortBands();
        Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
    }
    return 1;
}

// Handles controls when no modal is open. The encoders act on the selected band's fields whichever
// child has the focus, while the focus controls move between the two rows or inside the current
// one. The answer for a row move is the child index moved to.
intptr_t OnInput(intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    ChildList* children = &P().page.children;
    switch (a) {
    case UiProp_Encoder2: {
        const int32_t step = ParEq_FrequencyStep(EncoderSpeed_Get(UiProp_Encoder2), b);
        // Sent to the bound object itself, not to the field, with the step already scaled by
        // speed. At speed 2500 a turn of -2 arrives as -6.
        Ui_Send(P().fields[ParEqField_Freq].model, UiMsg_Adjust, UiProp_Value, step, 0);
        ParEqPage_RedrawGraph();
        return 1;
    }
    case UiProp_Encoder3:
    case UiProp_Encoder4: {
        ValueField* f = &P().fields[a == UiProp_Encoder3 ? ParEqField_Q : ParEqField_Gain];
        Ui_Send(&f->head, UiMsg_Adjust, UiProp_Value, b, 0);
        ParEqPage_RedrawGraph();
        return 1;
    }
    case UiProp_FocusRow: {
        const int32_t from = ChildList_CurrentIndex(children);
        // The field loses its focus mark before the icons become current, so that the mark doesn't
        // stay behind in the band panel.
        if (from == ParEqChild_BandPanel && b > 0) {
            SetFieldFocus(FocusedField(), 0);
        }
        const int32_t to = b > 0 ? ParEqChild_Icons : ParEqChild_BandPanel;
        ChildList_Select(children, to, nullptr);
        if (from == ParEqChild_Icons && b < 0) {
            // The gain field, or the type field while a notch hides the gain.
            const bool gainShown = P().fields[ParEqField_Gain].frame.hidden == 0;
            SetFieldFocus(FocusedField(), 0);
            ChildList_Select(&P().bandPanel.children, gainShown ? ParEqField_Gain : ParEqField_Type, nullptr);
            SetFieldFocus(FocusedField(), 1);
        }
        Ui_Send(BandPanel(), UiMsg_Paint, 0, 0, 0);
        return to;
    }
    case UiProp_Focus:
    case UiProp_FocusColumn: {
        UiObject* child = ChildList_Current(children, nullptr);
        // Read before the message is sent: if the icons are current, the focus move runs
        // IconFocus, which may change the selector. The old and new band are both needed to move
        // the panel's type subscription.
        const int32_t before = Selected(ch);
        const intptr_t at = Ui_Send(child, UiMsg_Adjust, UiProp_Focus, b, c);
        if (child == Icons()) {
            MoveTypeSubscription(ch, before, Selected(ch));
        }
        BindBandPanel(ch, true);
        Ui_Send(BandPanel(), UiMsg_Paint, 0, 0, 0);
        return at;
    }
    default: {
        // Other input may change a value of the focused child, so the graph is redrawn whatever
        // the answer is.
        const intptr_t answer = PageBase_Proc(Self(), UiMsg_Adjust, a, b, c);
        ParEqPage_RedrawGraph();
        return answer;
    }
    }
}

// Creates the children and hooks up the store. The append order is part of the design, because
// children are found by index: the fields must be appended in ParEqField order for FocusedField to
// match a child index to fields[].
void Build()
{
    ParEqPageRecord& p = P();
    EqGraphs_Setup();
    UiObject* self = Self();
    Panel_Create(&p.bandPanel, &ParEqBandPanel_Proc, &Panel_Proc, self);
    Ui_SetPointer(BandPanel(), UiProp_Style, &kPanelStyle);
    Ui_Append(self, BandPanel());
    for (int field = 0; field < kParEqBandFields; ++field) {
        ValueField* f = &p.fields[field];
        ValueField_Create(f, nullptr, nullptr, BandPanel());
        // Bound to channel 0, band 0 for now; BindBandPanel replaces this when the panel is
        // activated.
        Ui_SetPointer(&f->head, UiProp_Binding, &ArrayOf(field)[0].head);
        Ui_SetLayout(&f->head, kBandRows[field].id, kBandRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
        if (field == ParEqField_Q) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        }
        Ui_Append(BandPanel(), &f->head);
    }
    AttachObjects();
    Panel_FocusChild(&p.bandPanel, ParEqField_Type, false, nullptr);
    // The type field stays the panel's current field but drops its focus mark, since the page
    // starts on the icons.
    SetFieldFocus(&p.fields[ParEqField_Type], 0);

    Panel_Create(&p.icons, &ParEqTypeIcons_Proc, &Panel_Proc, self);
    Ui_SetPointer(Icons(), UiProp_Style, &kPanelStyle);
    for (int i = 0; i < kEqParametricBands; ++i) {
        ValueField* f = &p.iconFields[i];
        ValueField_Create(f, &ParEqTypeIcon_Proc, &ValueField_Proc, Icons());
        Ui_SetPointer(&f->head, UiProp_Binding, &EqParams.parEqType[i].head);
        Ui_SetLayout(&f->head, kIconRows[i].id, kIconRows);
        Ui_SetPointer(&f->head, UiProp_Style, &g_iconStyle);
        Ui_Append(Icons(), &f->head);
        p.order[i] = ParEqBandOrderEntry{i, EqParams.parEqFreq[i].value};
    }
    Panel_FocusChild(&p.icons, 0, false, nullptr);
    Ui_Append(self, Icons());

    // One link object serves all the attached parameters: ParEqLink_Proc ignores the object it is
    // called for and works on this one.
    UiObject_InitStatic(&p.link, &ParEqLink_Proc, &ParamBound_Proc, self);
    Ui_Append(self, &p.link);
    ChannelBar_Create(&p.bar, nullptr, nullptr, self);
    ChildList_Select(&p.page.children, ParEqChild_Icons, nullptr);
    Ui_Send(Icons(), UiMsg_Set, UiProp_TakeFocus, 3, 0);
}

}  // namespace

// ---- Band objects -----------------------------------------------------------------------------

int32_t ParEqParam_Step(ParamModel* m, int64_t value)
{
    const ParamDescriptor* d = m->descriptor;
    // Tested before anything is written, so a locked parameter keeps both its value and its held
    // value, and nobody is notified.
    if (d != nullptr && LockGate_IsLocked(d->lockClass)) {
        return m->value;
    }
    const int32_t v = Saturate(value);
    if (m->hold != 0) {
        // The held value is stored before the range limit. Say the maximum is 100 and the value
        // 95: a step of +10 holds 105 and shows 100, then -3 holds 102 and still shows 100, and
        // another -3 gives 99.
        m->held = v;
    }
    const int32_t old = m->value;
    // Equal limits in the descriptor count as no range, as does a missing descriptor; the value is
    // then kept as it came.
    m->value = d != nullptr && d->minimum != d->maximum ? std::clamp(v, d->minimum, d->maximum) : v;
    if (m->value != old) {
        // Recovers channel and band from the id. Within a channel's stride the band values start
        // at offset 2, four per band: offsets 2 to 5 are band 0, and offset 9 gives (9 - 2) / 4 =
        // 1. Offsets 0 and 1 would also divide to 0, because integer division rounds towards zero,
        // so the test for at least 2 is needed to keep them from counting as band 0.
        const int32_t k = m->id - kParEqIdBase;
        const int ch = k / kParEqIdStride;
        const int band = (k % kParEqIdStride - 2) / 4;
        if (ch >= 0 && ch < kEqChannels && k % kParEqIdStride >= 2) {
            ResponseOf(ch, band);
        }
        // Notified only after the response is recomputed, so a listener that redraws at once finds
        // the new one. An unchanged value sends nothing.
        if (m->notifyTarget != nullptr) {
            Ui_SendPointer(m->notifyTarget, UiMsg_Notify, m->id, kUiNotifyChange, m);
        }
    }
    return m->value;
}

intptr_t ParEqParam_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* m = ParamModel_Of(object);
    if (a == UiProp_Value && msg == UiMsg_Set) {
        ParEqParam_Step(m, b);
        return 1;
    }
    if (a == UiProp_Value && msg == UiMsg_Adjust) {
        // Continues from the held value while hold is on, otherwise from the limited one. The sum
        // is made in 64 bits and saturated in ParEqParam_Step.
        ParEqParam_Step(m, int64_t{m->hold != 0 ? m->held : m->value} + b);
        return 1;
    }
    return ParamModel_Proc(object, msg, a, b, c);
}

// Adds one answer to the plain parameter: its channel, worked out from the id. An id two strides
// past ParEqId_On(0) gives channel 2.
intptr_t ParEqOn_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_Channel) {
        return (ParamModel_Of(object)->id - ParEqId_On(0)) / kParEqIdStride;
    }
    return ParamModel_Proc(object, msg, a, b, c);
}

intptr_t ParEqLink_Proc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* link = &ParEqPage.link;
    if (msg == UiMsg_Activate) {
        const int32_t ch = Current();
        const bool linked = Status_PairLink(ch) != 0;
        // Clearing the lowest bit gives the pair's even channel: with channel 5 linked, the link
        // listens to 4 and 5. An unlinked channel listens to its own ids only. The inner loop
        // relies on the ids from the first band's frequency to the last band's type forming one
        // unbroken run.
        const int32_t base = linked ? (ch & ~1) : ch;
        for (int32_t k = base; k <= (linked ? base + 1 : base); ++k) {
            for (int32_t id = ParEqId_Freq(k, 0); id <= ParEqId_Type(k, kEqParametricBands - 1); ++id) {
                Ui_Subscribe(Hub(), id, link);
            }
        }
        return 1;
    }
    return ParamBound_Proc(link, msg, a, b, c);
}

// ---- Band panel -------------------------------------------------------------------------------

intptr_t ParEqBandPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    switch (msg) {
    case UiMsg_Activate: {
        // Bound before the panel procedure activates the fields, so that they start on the current
        // band's objects. Nothing is painted here.
        BindBandPanel(ch, false);
        const intptr_t answer = Panel_Proc(object, msg, a, b, c);
        Ui_Subscribe(Hub(), ParEqId_Type(ch, Selected(ch)), object);
        Ui_Subscribe(Hub(), ParEqId_Selector(ch), object);
        return answer;
    }
    case UiMsg_Notify:
        if (a != kUiNotifyChange) {
            return Panel_Proc(object, msg, a, b, c);
        }
        // A new selection changes which marker stands out, so the markers are redrawn. Any other
        // change is taken as one of type, which can show or hide fields, so that branch asks for
        // their repaint.
        if (b == ParEqId_Selector(ch)) {
            BindBandPanel(ch, false);
            DrawMarkers(ch);
        } else {
            BindBandPanel(ch, true);
        }
        Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
        return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

// ---- Icons ------------------------------------------------------------------------------------

int ParEqTypeIcon_Image(int type, int band)
{
    if (type <= kEqTypeOff) {
        return 0;
    }
    // By the type list, a shelf (1) gives image 1 for the lower bands and 2 from band 4 on, a
    // param (2) gives 3 and a notch (3) gives 5. Off and anything below it give 0.
    if (type == kEqTypeShelf && band >= 4) {
        return 2;
    }
    return 2 * type - 1;
}

// Rebuilds the order from the current channel's frequencies and answers whether any icon now shows
// another band, so the caller knows if a paint is due. Frequencies of 300, 100 and 200 for bands
// 0, 1 and 2 put them in the order 1, 2, 0. Painting is left to the caller.
bool ParEqPage_SortBands()
{
    ParEqPageRecord& p = P();
    const int32_t ch = Current();
    ParEqBandOrderEntry order[kEqParametricBands];
    for (int b = 0; b < kEqParametricBands; ++b) {
        order[b] = ParEqBandOrderEntry{ParEqIndex(ch, b), EqParams.parEqFreq[ParEqIndex(ch, b)].value};
        // An entry moves down only past strictly greater frequencies: equal ones keep band order.
        for (int k = b; k > 0 && order[k - 1].freq > order[k].freq; --k) {
            std::swap(order[k - 1], order[k]);
        }
    }
    bool rebound = false;
    int focus = 0;
    for (int i = 0; i < kEqParametricBands; ++i) {
        // Written before the focus moves below, so that a place already translates to its new band
        // when the focus arrives there.
        p.order[i] = order[i];
        ParamModel* type = &EqParams.parEqType[order[i].band];
        // Only icons whose object differs are rebound, which is also what makes the answer true.
        if (p.iconFields[i].model != &type->head) {
            Ui_SetPointer(&p.iconFields[i].head, UiProp_Binding, &type->head);
            rebound = true;
        }
        if (order[i].band == ParEqIndex(ch, Selected(ch))) {
            focus = i;
        }
    }
    Panel_FocusChild(&p.icons, focus, false, nullptr);
    // The selected band's icon shows its ring even when the focus did not have to move.
    Ui_Send(&p.iconFields[focus].head, UiMsg_Set, UiProp_Focus, 1, 0);
    return rebound;
}

// Adds sorting and band selection to a plain panel. Focus messages are diverted to IconFocus so
// that the selector follows the focus, and OpenIcons binds the icons before the panel activates
// them.
intptr_t ParEqTypeIcons_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: OpenIcons(); return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            // A channel change sorts without painting, since the page itself repaints its children
            // for that notification.
            if (ParEqPage_SortBands() && b != kUiIdCurrentChannel) {
                Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            }
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Set:
    case UiMsg_Adjust:
        if (a == UiProp_Focus) {
            return IconFocus(msg, b, c);
        }
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        ParEqPageRecord& p = P();
        Ui_SendPointer(&p.icons.frame.head, msg, a, b, object);
        // Neighbouring rings share a column: the focused icon goes last, so that its ring is
        // whole, as a focus move (the old icon first, then the new one) leaves it.
        const int32_t focused = ChildList_CurrentIndex(&p.icons.children);
        for (int i = 0; i < kEqParametricBands; ++i) {
            if (i != focused) {
                Ui_Send(&p.iconFields[i].head, msg, 1, p.order[i].band, 0);
            }
        }
        if (focused >= 0 && focused < kEqParametricBands) {
            Ui_Send(&p.iconFields[focused].head, msg, 1, p.order[focused].band, 0);
        }
        return 1;
    }
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t ParEqTypeIcon_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg != UiMsg_Paint && msg != UiMsg_PaintFocus) {
        return ValueField_Proc(object, msg, a, b, c);
    }
    auto* f = ValueField_Of(object);
    UiRect r = Frame_Rect(f->frame);
    if (a != 0) {
        // The parent passes a = 1 and the band's store index in b; the remainder turns that index
        // into a band number within its channel. When a is 0, b carries no band and this part is
        // left out.
        Ui_PaintRect(msg, PaintReq_ParEqBand, b % kEqParametricBands, r);
    }
    ValueField_Proc(object, msg, 0, 0, 0);
    if (f->model != nullptr) {
        const auto* m = ParamModel_Of(f->model);
        // Taken from the bound object's id, because after sorting the icon's place in the row no
        // longer tells the band.
        const int band = (m->id - kParEqIdBase) % kParEqIdStride / 4;
        Ui_PaintRect(msg, PaintReq_ParEqType, ParEqTypeIcon_Image(m->value, band), r);
    }
    return 1;
}

// ---- Page -------------------------------------------------------------------------------------

int32_t ParEq_FrequencyStep(int32_t speed, intptr_t b)
{
    // Both limits belong to the slower step: speed 1000 gives 1, 1001 gives 3, 4000 still 3, and
    // above that 7. Limiting b to an eighth of the 32-bit range leaves room for the factor 7.
    const int32_t factor = speed <= 1000 ? 1 : (speed <= 4000 ? 3 : 7);
    return Saturate(int64_t{factor} * std::clamp<intptr_t>(b, INT32_MIN / 8, INT32_MAX / 8));
}

namespace {
// The graph over the background: laid again first unless the page's whole paint has just laid it.
void DrawGraph(bool onFreshBackground)
{
    const int32_t ch = Current();
    // Summed at each draw, so the curve takes in every band response recomputed since the last
    // one. The markers are drawn after the curve so that it doesn't cover them.
    ParametricEq_SumBands(ch, EqGraph_Curve(&ParEqGraph, ch));
    if (!onFreshBackground) {
        UiRect r = kParEqGraphRestore;
        Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
    }
    EqGraph_FillCurve(&ParEqGraph, ch);
    DrawMarkers(ch);
}
}  // namespace

void ParEqPage_RedrawGraph() { DrawGraph(false); }

namespace {
// The whole page with its graph over it, as one page paint: the painter draws again only the
// cells where this picture changed, so a band's change redraws the curve's changed columns, not
// the graph. No part of the page draws on the graph, so the graph stands on the background the
// paint has just laid: restoring it there again would only blit it twice over every changed cell.
void PaintWhole(UiObject* object, intptr_t a, intptr_t b)
{
    PageBase_Proc(object, UiMsg_Paint, a, b, 0);
    DrawGraph(true);
    // Painted last, as the page and graph would otherwise cover the open modal.
    if (Modal() != nullptr) {
        Ui_Send(Modal(), UiMsg_Paint, 0, 0, 0);
    }
}
}  // namespace

// Each page sets up its own static record; the page procedures share their first lines only.
UiObject* ParEqPage_Create(UiObject* root)
{
    // Puts the whole static record back to its initial state; the children are made later, when
    // UiMsg_Build arrives. The pointer answered refers to static storage, so the caller must not
    // free it.
    ParEqPage = ParEqPageRecord{};
    PageRecord_InitStatic(&ParEqPage.page, &ParEqPage_Proc, root, kImageParEq);
    return Self();
}

// Routes the page's messages. An open modal receives all the adjust input, so encoders and focus
// keys can't change the bands behind it.
intptr_t ParEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    switch (msg) {
    case UiMsg_Adjust:
        if (Modal() != nullptr) {
            return Ui_Send(Modal(), msg, a, b, c);
        }
        return OnInput(a, b, c);
    case UiMsg_Activate: Activate(a, b); return 1;
    case UiMsg_Notify:
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            Activate(0, 0);
            // PaintFocus draws the children and graph without the modal, and would paint over an
            // open one. In that case the full paint is used, which ends with the modal.
            Ui_Send(object, Modal() != nullptr ? UiMsg_Paint : UiMsg_PaintFocus, 0, 0, 0);
            return 1;
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Update: return Refresh(a);
    case UiMsg_Paint: ScreenPainter_PaintPage(object, &PaintWhole, object, a, b); return 1;
    case UiMsg_PaintFocus:
        ChildList_SendAll(&P().page.children, UiMsg_Paint, a, b, 0);
        ParEqPage_RedrawGraph();
        return 1;
    case UiMsg_Ok:
    case UiMsg_Copy:
    case UiMsg_Paste:
    case UiMsg_Reset:
        return EqSectionKeys_Route(&ParEqPage.page, msg, a, b, c, {kSectionParEq, ch, true, &PageBase_Proc});
    case UiMsg_Build: Build(); return 0;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

// Turns a click into a focus move and answers 1 only if something moved. Fields are tried first,
// then icons; a hidden field, the field already focused and the current icon all answer 0. While a
// modal is open, the page's own fields and icons are not tried.
int ParEqPage_HitTest(int x, int y)
{
    ParEqPageRecord& p = P();
    UiObject* self = Self();
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, self, nullptr);
    }
    ChildList* children = &p.page.children;
    const int field = Page_ChildAtPoint(x, y, self, kBandRows);
    if (field >= 0 && field < kParEqBandFields) {
        ValueField* f = &p.fields[field];
        const bool current = ChildList_CurrentIndex(children) == ParEqChild_BandPanel;
        if (f->frame.noFocus != 0 || (current && FocusedField() == f && f->frame.focused != 0)) {
            return 0;
        }
        ChildList_Select(children, ParEqChild_BandPanel, nullptr);
        Panel_FocusChild(&p.bandPanel, field, false, nullptr);
        SetFieldFocus(f, 1);
        Ui_Send(BandPanel(), UiMsg_Paint, 0, 0, 0);
        return 1;
    }
    const int icon = LayoutRow_AtPoint(x, y, kIconRows);
    if (icon < 0) {
        return 0;
    }
    const bool iconsCurrent = ChildList_CurrentIndex(children) == ParEqChild_Icons;
    if (iconsCurrent && ChildList_CurrentIndex(&p.icons.children) == icon) {
        return 0;
    }
    // Coming from the band panel, its field gives up the focus mark and the panel is repainted
    // before the icons take over.
    if (!iconsCurrent) {
        SetFieldFocus(FocusedField(), 0);
        ChildList_Select(children, ParEqChild_Icons, nullptr);
        Ui_Send(BandPanel(), UiMsg_Paint, 0, 0, 0);
    }
    const int32_t ch = Current();
    const int32_t before = Selected(ch);
    // Goes through IconFocus, which translates the clicked place to a band and writes the
    // selector. The steps after it match those in OnInput: move the type subscription, bind the
    // panel to the new band, then paint it.
    Ui_Send(Icons(), UiMsg_Set, UiProp_Focus, icon, 0);
    MoveTypeSubscription(ch, before, Selected(ch));
    BindBandPanel(ch, true);
    Ui_Send(BandPanel(), UiMsg_Paint, 0, 0, 0);
    return 1;
}
