/*
 * Runs the graphic-EQ page over gain, style and low-cut objects that belong to the parameter
 * store, so a channel change swaps bindings and creates nothing. Encoder steps enter through the
 * field panel and go to the band cursor or the editor; change notices come back through
 * ParamNotifyHub and lead to new bindings, a recomputed curve and a repaint. The graph mode
 * decides whether bars, curve or both are drawn. Values must be polled before the editor's
 * snapshot and the curve are taken from them. Range steps and limit queries over many channels use
 * the same field panel.
 */
#include "pages/geq/GraEqPage.h"

#include "device/bridge/ParamBridge.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"
#include "pages/geq/GeqLimits.h"
#include "pages/geq/GroupModel.h"
#include "pages/channel/EqResetDialog.h"
#include "pages/views/EqSectionKeys.h"
#include "pages/channel/GeqEditors.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>

GraEqPageRecord GraEqPage;

const char* const GeqBandNames[] = {
    "31Hz",  "40Hz",   "50Hz",  "63Hz",  "80Hz",    "100Hz",   "125Hz",  "160Hz",       "200Hz",  "250Hz",   "315Hz",
    "400Hz", "500Hz",  "630Hz", "800Hz", "1kHz",    "1.25kHz", "1.6kHz", "2kHz",        "2.5kHz", "3.16kHz", "4kHz",
    "5kHz",  "6.3kHz", "8kHz",  "10kHz", "12.5kHz", "16kHz",   "20kHz",  "Reset Graph", nullptr};
const char* const GeqStyleNames[] = {"Osprey", "Kestrel Broad", "Kestrel Narrow.Wide", "Tapered 27", nullptr};

namespace {

// Rows stand in GraEqField order because GraEqPage_FocusedId reads them by field index. The ids
// are channel 0's and stay so while the bindings move to other channels.
const LayoutRow kFieldRows[] = {
    {kGeqIdBandCursor, 9, 171, 71, 16, GeqBandNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {GraEqId_Gain(0, 0), 85, 171, 65, 16, nullptr, "dB", 2, 0, PaintReq_ValueQuarter, nullptr},
    {GraEqId_Style(0), 163, 171, 83, 16, GeqStyleNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {GraEqId_LowCut(0), 251, 171, 59, 16, nullptr, nullptr, 0, 0, PaintReq_FreqKUnit, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

constexpr int kFieldFont = 3;
constexpr UiRect kPlot{22, 26, kEqGridPoints, 120};

UiObject* Self() { return &GraEqPage.page.head; }
UiObject* Modal() { return GraEqPage.page.modal; }
UiObject* Editor() { return &GraEqPage.editor.head; }
UiObject* FieldPanel() { return &GraEqPage.fields.head; }

int32_t Current() { return EqChannel_Current(); }

ParamModel* Gain(int ch, int b) { return &EqParams.graEqGain[GraEqIndex(ch, b)]; }

bool Locked() { return LockGate_IsLocked(kLockClassGeq); }

// Encoder input that would change bands while graphic-EQ edits are locked: the gain encoder and
// the sweep. The cursor and the width are no edits of a channel and stay free.
bool EditLocked(intptr_t a)
{
    return Locked() && (a == UiProp_Encoder4 || (a == UiProp_Encoder3 && GeqEditMode() == GeqMode_Sweep));
}

// The current channel's 29 gain objects in band order.
void ChannelGains(int ch, ParamModel* out[kGeqBands])
{
    for (int b = 0; b < kGeqBands; ++b) {
        out[b] = Gain(ch, b);
    }
}

// Answers exactly 0 or 1, so that Poll can OR many answers into one changed flag.
int32_t QuietPoll(ParamModel* m) { return Ui_Send(&m->head, UiMsg_Update, 1) != 0 ? 1 : 0; }

void BindFields(int ch)
{
    // The band field is left out because the cursor object is the same for all channels. The gain
    // field depends on channel and cursor, so GraEqFieldPanel_Proc binds it again when the cursor
    // moves.
    GraEqPageRecord& p = GraEqPage;
    Ui_SetPointer(&p.field[GraEqField_Style].head, UiProp_Binding, &EqParams.graEqStyle[ch].head);
    Ui_SetPointer(&p.field[GraEqField_LowCut].head, UiProp_Binding, &EqParams.graEqLowCut[ch].head);
    Ui_SetPointer(&p.field[GraEqField_Gain].head, UiProp_Binding, &Gain(ch, GeqCursor())->head);
}

// The focused field keeps its place but every field's focus flag is written again: activation of
// the fields leaves whatever flags they had.
void RefocusFields()
{
    Panel* panel = &GraEqPage.fields;
    // A negative index, meaning no current child, falls back to field 0.
    const int32_t index = std::max(0, ChildList_CurrentIndex(&panel->children));
    // The focus goes to another field and back, so it ends where it was: index 2 goes by way of 0,
    // index 0 by way of 1.
    Panel_FocusChild(panel, index == 0 ? 1 : 0, false, nullptr);
    Panel_FocusChild(panel, index, false, nullptr);
}

void BuildFieldPanel()
{
    GraEqPageRecord& p = GraEqPage;
    Panel_Create(&p.fields, &GraEqFieldPanel_Proc, &Panel_Proc, Self());
    Ui_SetPointer(FieldPanel(), UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), FieldPanel());
    // Channel 0's objects are just the first bindings; BindFields puts in the current channel's
    // when the panel is activated.
    UiObject* const models[kGraEqFields] = {&GeqBandCursor.head, &Gain(0, 0)->head, &EqParams.graEqStyle[0].head,
                                            &EqParams.graEqLowCut[0].head};
    for (int i = 0; i < kGraEqFields; ++i) {
        ValueField* f = &p.field[i];
        ValueField_Create(f, nullptr, nullptr, FieldPanel());
        Ui_SetPointer(&f->head, UiProp_Binding, models[i]);
        Ui_SetLayout(&f->head, kFieldRows[i].id, kFieldRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, kFieldFont, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
        if (i == GraEqField_Band) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        }
        Ui_Append(FieldPanel(), &f->head);
    }
    Panel_FocusChild(&p.fields, GraEqField_Band, false, nullptr);
}

intptr_t Listener_Proc(UiObject*, int msg, intptr_t, intptr_t, intptr_t)
{
    if (msg == UiMsg_Activate) {
        EqParamStore_OpenLink(Current());
        return 1;
    }
    return 0;
}

void Build(UiObject* object)
{
    GraEqPageRecord& p = GraEqPage;
    GeqShared_Build(object);
    GroupModel_Build(object);
    // The store's objects get this page's procedure so that they can answer which channel they
    // belong to; the base procedure still does the rest.
    for (ParamModel& on : EqParams.graEqOn) {
        on.head.proc = &GraEqOn_Proc;
        on.head.baseProc = &ParamModel_Proc;
    }
    BuildFieldPanel();
    UiObject_Init(&p.listener, &Listener_Proc, nullptr, object);
    Ui_Append(object, &p.listener);
    ChannelBar_Create(&p.bar, nullptr, nullptr, object);
    ParamModel* gains[kGeqBands];
    ChannelGains(0, gains);
    GeqBandEditor_Create(&p.editor, &GraEqEditor_Proc, object, gains, 0);
    // No base procedure is needed, as GraEqGraph_Proc answers 0 itself for messages it does not
    // handle.
    GraEqGraph.head.proc = &GraEqGraph_Proc;
    GraEqGraph.head.baseProc = nullptr;
    Ui_Send(object, UiMsg_Set, UiProp_ChildIndex, 0, 0);
    // The hooks are read, changed in two places and written back whole, so entries set elsewhere
    // survive.
    GeqEditorsHooks hooks = GeqEditors_Hooks();
    hooks.graEqEditor = Editor();
    hooks.groupFlag = &GroupModel_IsMember;
    GeqEditors_SetHooks(hooks);
}

void Activate(intptr_t a, intptr_t b)
{
    // The gains are polled first because the snapshot and the curve below are both taken from the
    // objects' values; in the other order they would show what the objects held before.
    const int ch = Current();
    for (int k = 0; k < kGeqBands; ++k) {
        QuietPoll(Gain(ch, k));
    }
    GeqBandEditor_Snapshot(&GraEqPage.editor);
    // This goes straight to the base procedure, since GraEqPage_Proc would turn the Update into a
    // Poll.
    PageBase_Proc(Self(), UiMsg_Update, 1, 0, 0);
    GraEqGraph_Recompute();
    PageBase_Activate(Self(), a, b, &ParamNotifyHub.head);
    // This subscription brings a channel change to GraEqPage_Proc, which then runs this whole
    // function again for the new channel.
    Ui_Subscribe(&ParamNotifyHub.head, kUiIdCurrentChannel, Self());
}

void Poll(intptr_t a, intptr_t b, intptr_t c)
{
    const int ch = EqChannel_OfUpdate(a);
    // The answers are joined with | and not ||, which would stop at the first change and leave the
    // remaining objects unpolled.
    int32_t changed =
        QuietPoll(&EqParams.graEqOn[ch]) | QuietPoll(&EqParams.graEqStyle[ch]) | QuietPoll(&EqParams.graEqLowCut[ch]);
    for (int k = 0; k < kGeqBands; ++k) {
        changed |= QuietPoll(Gain(ch, k));
    }
    PageBase_Proc(Self(), UiMsg_Update, ch, b, c);
    // Without a change the snapshot, the curve and the screen are left alone, so an idle poll
    // costs no repaint.
    if (changed != 0) {
        GeqBandEditor_Snapshot(&GraEqPage.editor);
        GraEqGraph_Recompute();
        Ui_Send(Self(), UiMsg_Paint);
    }
}

void EditorActivate()
{
    GeqBandEditor& e = GraEqPage.editor;
    const int ch = Current();
    // In curve mode the bars are hidden as a whole, and EditorPaint then draws the cursor's bar by
    // itself.
    Ui_Send(&e.bars.head, UiMsg_Set, UiProp_Hidden, GeqGraphMode() == GeqGraph::Curve ? 1 : 0);
    ParamModel* gains[kGeqBands];
    ChannelGains(ch, gains);
    GeqBandEditor_Bind(&e, gains);
    UiObject* hub = &ParamNotifyHub.head;
    // These ids arrive in EditorNotify: the channel rebinds the editor, the cursor moves the
    // marked band, and style and low cut reshape the curve.
    for (int32_t id :
         {static_cast<int32_t>(kUiIdCurrentChannel), kGeqIdBandCursor, GraEqId_Style(ch), GraEqId_LowCut(ch)}) {
        Ui_Subscribe(hub, id, Editor());
    }
    // The gains too, so that a gain changed in its field redraws the curve at once.
    for (int b = 0; b < kGeqBands; ++b) {
        Ui_Subscribe(hub, GraEqId_Gain(ch, b), Editor());
    }
    GraEqGraph_Recompute();
    // The base procedure is called directly because GraEqEditor_Proc answers Activate with this
    // very function; a message sent to the editor would come straight back here.
    GeqBandEditor_Proc(Editor(), UiMsg_Activate, 0, 0, Ui_Word(hub));
}

void EditorPaint(int msg)
{
    const GeqGraph mode = GeqGraphMode();
    if (mode != GeqGraph::Curve) {
        GeqBandEditor_Proc(Editor(), msg, 0, 0, 0);
    }
    // The curve follows the bars so that it lies over them where both are shown.
    if (mode != GeqGraph::Bars) {
        Ui_Send(&GraEqGraph.head, UiMsg_Paint);
    }
    // The graph restores the plot's background in curve mode, so the cursor's bar has to be
    // painted after it or it would be wiped out.
    if (mode == GeqGraph::Curve) {
        UiObject* cursor = ChildList_Current(&GraEqPage.editor.bars.children, nullptr);
        Ui_Send(cursor, msg);
    }
}

intptr_t EditorNotify(intptr_t b, intptr_t c)
{
    // GraEqEditor_Proc also comes here after an Adjust, and b is then the encoder property instead
    // of the id of a changed object.
    if (b == kUiIdCurrentChannel) {
        // The gains must be rebound before painting, or the bars would still show the previous
        // channel.
        EditorActivate();
        EditorPaint(UiMsg_Paint);
        return 1;
    }
    if (b == kGeqIdBandCursor) {
        // The base procedure moves the bar cursor to the new band. With a curve on the plot the
        // editor is then painted again, since curve and cursor bar share the same area.
        const intptr_t answer = GeqBandEditor_Proc(Editor(), UiMsg_Set, UiProp_Encoder2, GeqCursor(), 0);
        if (GeqGraphMode() != GeqGraph::Bars) {
            EditorPaint(UiMsg_Paint);
        }
        return answer;
    }
    // In bars mode there is no curve to refresh, so nothing is drawn from here. Otherwise Update
    // recomputes the curve without drawing, and EditorPaint then puts bars and curve down in the
    // right order.
    if (GeqGraphMode() != GeqGraph::Bars) {
        Ui_Send(&GraEqGraph.head, UiMsg_Update, kUiNotifyChange, b, c);
        EditorPaint(UiMsg_Paint);
    }
    return 1;
}

}  // namespace

// ---- Objects ----------------------------------------------------------------------------------

intptr_t GraEqOn_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_Channel) {
        const auto* m = ParamModel_Of(object);
        // Switch ids of neighbouring channels lie one stride apart: an id three strides above
        // channel 0's gives channel 3.
        return (m->id - GraEqId_On(0)) / kGraEqIdStride;
    }
    return ParamModel_Proc(object, msg, a, b, c);
}

// ---- Range adjust and limits ------------------------------------------------------------------

int32_t GraEqRangeAdjust(int32_t query, int32_t delta, GeqBandRange range)
{
    if (Locked()) {
        return 0;
    }
    // Both ends are clamped, so {-2, 1} steps bands 0 and 1. A range whose first lies after its
    // last changes no band, yet the answer is still 1.
    const int32_t first = std::clamp(range.first, 0, kGeqLastBand);
    const int32_t last = std::clamp(range.last, 0, kGeqLastBand);
    for (int ch = 0; ch < kEqChannels; ++ch) {
        const bool member = query != kGeqQueryGroup || GroupModel_IsMember(ch) != 0;
        if (member) {
            for (int32_t b = first; b <= last; ++b) {
                // The bridge gets the step itself, while the panel's own object is moved and
                // clamped here. The plain write to value sends no notification of its own.
                ParamBridge_AddDelta(static_cast<uint32_t>(GraEqId_Gain(ch, b)), delta);
                ParamModel* m = Gain(ch, b);
                // The sum is made in 64 bits so that a large delta cannot overflow before the
                // clamp. With a maximum of 48, a gain of 46 and a step of 4 give 50, stored as 48.
                const int64_t v = int64_t{m->value} + delta;
                m->value = static_cast<int32_t>(std::clamp<int64_t>(v, -kGraphicEqMaxGain, kGraphicEqMaxGain));
            }
        }
        // The extra increment passes over the partner, the next channel up: a link found at
        // channel 2 makes the loop go on at 4, so 3 is not stepped from here.
        if (Status_PairLink(ch) != 0) {
            ++ch;
        }
    }
    return 1;
}

GeqBandRange GraEqBandRange()
{
    // Width w reaches to both sides and is cut at the ends: cursor 10 with w = 3 gives 7..13,
    // cursor 1 gives 0..4, and cursor 27 gives 24..28.
    const int32_t w = static_cast<int32_t>(GeqBandEditor_Proc(Editor(), UiMsg_Get, UiProp_Encoder3, 0, 0));
    const int32_t cursor = GeqCursor();
    return GeqBandRange{std::clamp(cursor - w, 0, kGeqLastBand), std::clamp(cursor + w, 0, kGeqLastBand)};
}

int32_t GraEqPage_BandAtLimit(int32_t query, int32_t band) { return GeqBandAtLimit(query, band); }

// ---- Graph ------------------------------------------------------------------------------------

void GraEqGraph_Recompute()
{
    // Before the store is built there are no usable objects to read, so the curve stays as it is.
    if (!EqParamStore_IsBuilt()) {
        return;
    }
    const int ch = Current();
    const int32_t style = EqParams.graEqStyle[ch].value;
    for (int b = 0; b < kGraphicEqBands; ++b) {
        GraphicEqResponse(ch, b, Gain(ch, b)->value, style);
    }
    LowCutResponse(ch, EqParams.graEqLowCut[ch].value);
    // Combining comes last because it draws on the band and low-cut responses worked out just
    // above; run earlier, it would give the curve of the old settings.
    EqResponse_Combine(ch, EqGraph_Curve(&GraEqGraph, ch), 0);
}

intptr_t GraEqGraph_Proc(UiObject*, int msg, intptr_t, intptr_t, intptr_t)
{
    switch (msg) {
    case UiMsg_Activate:
    case UiMsg_Update: GraEqGraph_Recompute(); return 1;
    // A notification recomputes and then also paints, whereas Update leaves the painting to its
    // sender.
    case UiMsg_Notify: GraEqGraph_Recompute(); [[fallthrough]];
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        const GeqGraph mode = GeqGraphMode();
        if (mode == GeqGraph::Bars) {
            return 0;
        }
        // Where the curve stands alone, the old one has to be cleared first. With bars shown too,
        // this restore is left out, because it would erase the bars just painted beneath.
        if (mode == GeqGraph::Curve) {
            UiRect r = kPlot;
            Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
        }
        EqGraph_DrawCurve(&GraEqGraph, Current());
        return 1;
    }
    default: return 0;
    }
}

// ---- Field panel ------------------------------------------------------------------------------

intptr_t GraEqFieldPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        // For a limit query the property is the query code and b is the band.
        if (a == kGeqQueryAll || a == kGeqQueryGroup) {
            return GraEqPage_BandAtLimit(static_cast<int32_t>(a), static_cast<int32_t>(b));
        }
        break;
    case UiMsg_Set:
        // The cursor object takes the new band, and its notification brings the gain field along,
        // so the field is not touched here.
        if (a == UiProp_Encoder2) {
            return Ui_Send(&GeqBandCursor.head, UiMsg_Set, UiProp_Value, b);
        }
        break;
    case UiMsg_Adjust:
        switch (a) {
        case kGeqQueryAll:
        case kGeqQueryGroup: {
            // In a range step b is the delta and c points to the range; a null pointer changes
            // nothing and answers 0.
            const auto* range = Ui_Ptr<GeqBandRange>(c);
            return range != nullptr ? GraEqRangeAdjust(static_cast<int32_t>(a), static_cast<int32_t>(b), *range) : 0;
        }
        case UiProp_Encoder2:
        case UiProp_Encoder4: return Ui_Send(Editor(), msg, a, b, c);
        case UiProp_Encoder3:
            // In frequency mode this encoder steps the band cursor; in the other modes it belongs
            // to the editor, which applies the lock to a sweep.
            if (GeqEditMode() == GeqMode_Frequency) {
                return Ui_Send(&GeqBandCursor.head, UiMsg_Adjust, UiProp_Value, b);
            }
            return Ui_Send(Editor(), msg, a, b, c);
        default: break;
        }
        break;
    case UiMsg_Activate: {
        // The fields are bound before Panel_Proc activates them, so they start on the current
        // channel. Focus is repaired afterwards because that activation disturbs the flags.
        BindFields(Current());
        Ui_Subscribe(&ParamNotifyHub.head, kGeqIdBandCursor, object);
        const intptr_t answer = Panel_Proc(object, msg, a, b, c);
        RefocusFields();
        return answer;
    }
    case UiMsg_Notify:
        if (a == kUiNotifyChange && b == kGeqIdBandCursor) {
            ValueField* gain = &GraEqPage.field[GraEqField_Gain];
            // Of the fields, the gain alone shows a different object when the cursor moves, so it
            // is rebound and repainted without touching the rest.
            Ui_SetPointer(&gain->head, UiProp_Binding, &Gain(Current(), GeqCursor())->head);
            Ui_Send(&gain->head, UiMsg_PaintFocus);
            return 1;
        }
        break;
    default: break;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// ---- Editor -----------------------------------------------------------------------------------

// The edit modes' steps over the bands; other procedures share the frame of its switch, not its
// work.
intptr_t GraEqEditor_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust:
        // While locked the step is dropped, but the message still counts as handled and the
        // display is refreshed as usual.
        if (!EditLocked(a)) {
            GeqBandEditor_Proc(object, msg, a, b, c);
        }
        return EditorNotify(a, c);
    case UiMsg_Activate: EditorActivate(); return 1;
    case UiMsg_Notify: return a == kUiNotifyChange ? EditorNotify(b, c) : 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: EditorPaint(msg); return 1;
    default: return GeqBandEditor_Proc(object, msg, a, b, c);
    }
}

// ---- The page ---------------------------------------------------------------------------------

UiObject* GraEqPage_Create(UiObject* root)
{
    // The whole record is cleared, so fields and editor are not usable until the page has received
    // UiMsg_Build.
    GraEqPage = GraEqPageRecord{};
    PageRecord_InitStatic(&GraEqPage.page, &GraEqPage_Proc, root, kImageGraEq);
    return Self();
}

namespace {

// OK without an open box: the editor's, and the curve drawn again where the page shows it.
intptr_t EditorOk(UiObject* object, int, intptr_t, intptr_t, intptr_t)
{
    Ui_Send(Editor(), UiMsg_Ok);
    if (GeqGraphMode() != GeqGraph::Bars) {
        // Update only recomputes; the new curve reaches the screen with the page's paint on the
        // next line.
        Ui_Send(&GraEqGraph.head, UiMsg_Update);
        Ui_Send(object, UiMsg_Paint);
    }
    return 1;
}

// The whole page: its background, then every part over it. The bars stand on that background
// as it was just laid, so they need not restore it first: 29 fewer image requests to record,
// compare and draw again.
void PaintWhole(UiObject* object, intptr_t a, intptr_t b)
{
    GeqBars_SetOnFreshBackground(true);
    PageBase_Proc(object, UiMsg_Paint, a, b, 0);
    // The flag must not outlive this paint: a bar repainted alone later stands on its old picture
    // and has to restore the background first.
    GeqBars_SetOnFreshBackground(false);
}

}  // namespace

intptr_t GraEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    switch (msg) {
    case UiMsg_Activate: Activate(a, b); return 1;
    case UiMsg_Notify:
        // A new channel is treated as a fresh activation followed by a full paint, since bars,
        // curve and fields all show other objects.
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            Activate(0, 0);
            Ui_Send(object, UiMsg_Paint);
            return 1;
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Update: Poll(a, b, c); return 1;
    case UiMsg_Paint:
        ScreenPainter_PaintPage(object, &PaintWhole, object, a, b);
        // An open box is painted after the page so that it stays on top; the same holds for the
        // focus paint below.
        if (Modal() != nullptr) {
            Ui_Send(Modal(), UiMsg_Paint);
        }
        return 1;
    case UiMsg_PaintFocus: {
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        if (Modal() != nullptr) {
            Ui_Send(Modal(), UiMsg_Paint);
        }
        return answer;
    }
    case UiMsg_Ok:
    case UiMsg_Copy:
    case UiMsg_Paste:
    // The keys carry the current channel with them, and EditorOk is what an OK runs when no box is
    // open.
    case UiMsg_Reset: return EqSectionKeys_Route(&GraEqPage.page, msg, a, b, c, {kSectionGraEq, ch, true, &EditorOk});
    case UiMsg_Build: Build(object); return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

int GraEqPage_HitTest(int x, int y) { return Page_HitTest(x, y, Self(), kFieldRows); }

int32_t GraEqPage_FocusedId()
{
    const int32_t index = ChildList_CurrentIndex(&GraEqPage.fields.children);
    // With a box open no field counts as focused, and the index test keeps the row lookup within
    // the four fields.
    if (Modal() != nullptr || index < 0 || index >= kGraEqFields) {
        return 0;
    }
    return kFieldRows[index].id;
}

void GraEqPage_DragBand(int32_t band, int32_t gain)
{
    if (Locked() || band < 0 || band > kGeqLastBand) {
        return;
    }
    // A band outside the range is refused, but a gain outside it is clamped. No object is written
    // here, so the bar moves once the change comes back.
    ParamBridge_SetGeqBand(band, std::clamp(gain, -kGraphicEqMaxGain, kGraphicEqMaxGain));
}

void GraEqPage_ResetForTest() { GraEqPage = GraEqPageRecord{}; }
