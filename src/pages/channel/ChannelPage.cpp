/*
 * Edits one channel at a time through nine fields that are pointed at that channel's parameter
 * objects whenever their panel is activated. The build makes 64 objects per parameter, and these
 * have ParamNotifyHub as notify target, where the page, the device link and the graph subscribe.
 * ChannelPage_Proc steers it: activation polls quietly, subscribes and recomputes the curve, while
 * an update polls loudly and redraws the graph only if the curve moved. A change of the current
 * channel runs the activation again. The page must be created, then built, then activated, because
 * the fields bind to objects made in the build.
 */
#include "pages/channel/ChannelPage.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"
#include "pages/channel/UiSettings.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamBound.h"
#include "panel/object/UiState.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <array>
#include <cstdio>

// Rows for channel 0; channel ch's objects carry id + 6 * ch.
const ParamDescriptor ChannelParamDescriptors[] = {
    {ChanId_Mute, 0, 0, 1, kLockClassChannel, {}},           {ChanId_InLevel, -720, 0, 720, kLockClassChannel, {}},
    {ChanId_OutLevel, -720, 0, 720, kLockClassChannel, {}},  {ChanId_Delay, 0, 0, 6000, kLockClassChannel, {}},
    {ChanId_Threshold, -60, 0, 60, kLockClassChannel, {}},   {ChanId_Release, 0, 1, 9, kLockClassChannel, {}},
    {ChanId_DelayFeet, 0, 0, 6000, kLockClassChannel, {}},   {ChanId_DelayMetres, 0, 0, 6000, kLockClassChannel, {}},
    {ChanId_DelayFrames, 0, 0, 6000, kLockClassChannel, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

// Static storage, so the pointers the fields hold into it stay valid. ChannelPage_Create resets
// the page record but not these arrays.
ChannelParamArrays ChannelParams;
ChannelPageRecord ChannelPage;
// One link serves all 64 channels: its procedure ignores the object it is handed and works on this
// one.
UiObject ChannelParamLink = StaticHead(&ChannelParamLink_Proc, &ParamBound_Proc);

namespace {

const char* const kReleaseTexts[] = {"",       "20 ms",  "50 ms",  "70 ms",  "100 ms", "140 ms",
                                     "200 ms", "300 ms", "500 ms", "700 ms", "1.0 s",  "1.4 s",
                                     "2.0 s",  "3.0 s",  "5.0 s",  "7.0 s",  nullptr};

// Used twice: a field is laid out from the row with its id, and ChannelPage_HitTest tests clicks
// against the same rows, so both follow a change made here.
const LayoutRow kFieldRows[] = {
    {ChanId_Mute, 9, 112, 11, 11, nullptr, nullptr, 0, 0, PaintReq_LevelDb, nullptr},
    {ChanId_InLevel, 9, 140, 53, 14, nullptr, nullptr, 0, 0, PaintReq_LevelDb, nullptr},
    {ChanId_OutLevel, 9, 171, 53, 14, nullptr, nullptr, 0, 0, PaintReq_LevelDb, nullptr},
    {ChanId_Delay, 163, 126, 40, 14, nullptr, nullptr, 0, 1, PaintReq_ValueUnit, nullptr},
    {ChanId_Threshold, 255, 140, 55, 14, nullptr, "dB", 2, 0, PaintReq_ValueHalf, nullptr},
    {ChanId_Release, 255, 171, 55, 14, kReleaseTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};
// These ids follow directly on the channel ids: channel 63 ends at 0x2000 + 6 * 63 + 5 = 0x217F
// and the read-outs start at 0x2180. A larger stride or more channels would run into them.
const LayoutRow kReadoutRows[] = {
    {ChanId_DelayFeet, 163, 141, 40, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {ChanId_DelayMetres, 163, 156, 40, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {ChanId_DelayFrames, 163, 171, 40, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// Covers x 22 to 306 and y 33 to 93. Only this area is restored before a curve is drawn, so
// anything drawn outside it would stay behind.
constexpr UiRect kGraphRestore{22, 33, 285, 61};
// Frames per 0.1 ms of delay, indexed by the frame-rate setting: 0.0024 is 24 frames per second
// times 0.0001 s.
constexpr double kFramesPer[5] = {0.0024, 0.0025, 0.002997, 0.003, 0.003};

UiObject* Self() { return &ChannelPage.page.head; }
UiObject* Modal() { return ChannelPage.page.modal; }
UiObject* MeterPanel() { return &ChannelPage.meters.panel.head; }

// Clamped because the result indexes the 64-object arrays and is built into parameter ids with no
// further check.
int32_t Current() { return std::clamp<int32_t>(Ui_CurrentChannel(), 0, 63); }

// The object array of each field (the read-outs show the delay).
ParamModel* ArrayOf(int field)
{
    switch (field) {
    case ChannelField_Mute: return ChannelParams.mute;
    case ChannelField_InLevel: return ChannelParams.inLevel;
    case ChannelField_OutLevel: return ChannelParams.outLevel;
    case ChannelField_Threshold: return ChannelParams.threshold;
    case ChannelField_Release: return ChannelParams.release;
    // Delay and its three read-outs share the delay objects, so four fields show one value in
    // different units.
    default: return ChannelParams.delay;
    }
}

int32_t RowIdOf(int field)
{
    // In the order of the field indexes, not of the ids: delay has the lowest id but is field 3.
    // The index is not checked, so callers must keep to 0..8.
    constexpr int32_t kIds[kChannelFields] = {ChanId_Mute,        ChanId_InLevel,   ChanId_OutLevel,
                                              ChanId_Delay,       ChanId_DelayFeet, ChanId_DelayMetres,
                                              ChanId_DelayFrames, ChanId_Threshold, ChanId_Release};
    return kIds[field];
}

intptr_t ReadoutText(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c, int which)
{
    // Only a request for the text that brings a buffer is answered here, with the buffer size in b
    // and its address in c. Everything else, painting included, is left to ValueField_Proc.
    if (msg == UiMsg_Get && a == UiProp_Text && c != 0) {
        const auto* field = ValueField_Of(object);
        const int32_t v =
            field->model != nullptr ? static_cast<int32_t>(Ui_Send(field->model, UiMsg_Get, UiProp_Value)) : 0;
        // With a size of zero or less the default is assumed, so such a caller's buffer must hold
        // at least kUiTextCopyDefault characters.
        const size_t size = b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault;
        char* out = Ui_Ptr<char>(c);
        if (which == 0) {
            DelayFeetText_Format(v, out, size);
        } else if (which == 1) {
            DelayMetresText_Format(v, out, size);
        } else {
            // The frame rate is read at each request, so a changed setting shows the next time the
            // text is fetched.
            DelayFramesText_Format(v, UiState_Setting(kUiIdFramerate, 0), out, size);
        }
        return 1;
    }
    return ValueField_Proc(object, msg, a, b, c);
}
intptr_t DelayFeetText(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ReadoutText(o, msg, a, b, c, 0);
}
intptr_t DelayMetresText(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ReadoutText(o, msg, a, b, c, 1);
}
intptr_t DelayFramesText(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ReadoutText(o, msg, a, b, c, 2);
}

// Makes one parameter's objects for all channels. Accelerated ones get EncoderAccel_Proc with
// ParamModel_Proc as its base; mute and release are made without it.
void MakeObjects(ParamModel* array, int32_t rowId, bool accelerated, UiObject* owner)
{
    for (int ch = 0; ch < 64; ++ch) {
        ParamModel* m = &array[ch];
        ParamModel_Create(m, accelerated ? &EncoderAccel_Proc : nullptr, accelerated ? &ParamModel_Proc : nullptr,
                          owner);
        Ui_SetDescriptors(&m->head, rowId, ChannelParamDescriptors);
        Ui_SetPointer(&m->head, UiProp_NotifyTarget, &ParamNotifyHub.head);
        // Only this id tells the channels apart, since the descriptor row above is the same for
        // all: the threshold of channel 5 gets 0x2004 + 6 * 5 = 0x2022.
        Ui_Attach(&m->head, rowId + kChannelParamStride * ch, &ChannelParamLink_Proc);
    }
}

// The objects come before the fields, which need something to bind to. Channel 0 is only the first
// binding; OpenParamPanel replaces it on activation.
void BuildParamPanel()
{
    ChannelPageRecord& p = ChannelPage;
    Panel_Create(&p.params, &ChannelParamPanel_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&p.params.head, UiProp_Style, &kPanelStyle);
    MakeObjects(ChannelParams.mute, ChanId_Mute, false, Self());
    MakeObjects(ChannelParams.inLevel, ChanId_InLevel, true, Self());
    MakeObjects(ChannelParams.outLevel, ChanId_OutLevel, true, Self());
    MakeObjects(ChannelParams.delay, ChanId_Delay, true, Self());
    MakeObjects(ChannelParams.threshold, ChanId_Threshold, true, Self());
    MakeObjects(ChannelParams.release, ChanId_Release, false, Self());
    // Indexed by field. A procedure named here runs in front of ValueField_Proc, which it calls
    // itself for messages it does not handle.
    const UiProc procs[kChannelFields] = {&MuteBox_Proc,    nullptr,          nullptr, nullptr, &DelayFeetText,
                                          &DelayMetresText, &DelayFramesText, nullptr, nullptr};
    // Fields are appended in index order, so a child's position in the panel equals its
    // ChannelField_ value. The focus call below and ChannelParamPanel_ColumnTarget both depend on
    // that.
    for (int i = 0; i < kChannelFields; ++i) {
        ValueField* f = &p.fields[i];
        ValueField_Create(f, procs[i], procs[i] != nullptr ? &ValueField_Proc : nullptr, &p.params.head);
        Ui_SetPointer(&f->head, UiProp_Binding, &ArrayOf(i)[0].head);
        const bool readout = i >= ChannelField_Feet && i <= ChannelField_Frames;
        Ui_SetLayout(&f->head, RowIdOf(i), readout ? kReadoutRows : kFieldRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        if (i != ChannelField_Mute) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        }
        Ui_Append(&p.params.head, &f->head);
    }
    Panel_FocusChild(&p.params, ChannelField_InLevel, false, nullptr);
}

// Every field bound to the current channel's object of its array.
void OpenParamPanel()
{
    // Only the bindings change: no value is copied and nothing is painted here, so the caller has
    // to see to the repaint.
    const int32_t ch = Current();
    for (int i = 0; i < kChannelFields; ++i) {
        Ui_SetPointer(&ChannelPage.fields[i].head, UiProp_Binding, &ArrayOf(i)[ch].head);
    }
}

void SubscribeGraph(int32_t ch)
{
    UiObject* hub = &ParamNotifyHub.head;
    UiObject* graph = &ChannelPage.graph;
    Ui_Subscribe(hub, GraEqId_Style(ch), graph);
    Ui_Subscribe(hub, GraEqId_LowCut(ch), graph);
    for (int b = 0; b < kGraphicEqBands; ++b) {
        Ui_Subscribe(hub, GraEqId_Gain(ch, b), graph);
    }
    // Walks every id from the first band's frequency to the last band's type, which relies on a
    // channel's parametric ids forming one unbroken run with these two at its ends.
    for (int32_t id = ParEqId_Freq(ch, 0); id <= ParEqId_Type(ch, kEqParametricBands - 1); ++id) {
        Ui_Subscribe(hub, id, graph);
    }
}

// The current channel's six objects re-read from the device; a loud poll notifies the changed
// ones, so their fields repaint and the link sees nothing new to write.
void PollObjects(intptr_t quiet)
{
    const int32_t ch = Current();
    for (ParamModel* array : {ChannelParams.mute, ChannelParams.inLevel, ChannelParams.outLevel, ChannelParams.delay,
                              ChannelParams.threshold, ChannelParams.release}) {
        Ui_Send(&array[ch].head, UiMsg_Update, quiet, 0, 0);
    }
}

intptr_t Open(int msg, intptr_t a, intptr_t b)
{
    // Both polls are quiet and come before the activation, so the page opens on fresh values
    // without a burst of change notices.
    PageBase_Proc(Self(), UiMsg_Update, 1, 0, 0);
    PollObjects(1);
    const intptr_t answer = PageBase_Activate(Self(), a, b, &ParamNotifyHub.head);
    Ui_Subscribe(&ParamNotifyHub.head, kUiIdCurrentChannel, Self());
    // Passes the activation's own words on, so the link picks its channel by the same a and b.
    // After a channel change both are 0, which means the current one.
    ChannelParamLink_Proc(nullptr, msg, a, b, 0);
    // Computes the curve and subscribes the graph but draws nothing; the curve appears with the
    // page's next paint.
    Ui_Send(&ChannelPage.graph, UiMsg_Activate, 0, 0, 0);
    return answer;
}

// The property is Hidden, so the argument is inverted: 1 shows the meters, 0 hides them.
void ShowMeters(int32_t shown) { Ui_Send(MeterPanel(), UiMsg_Set, UiProp_Hidden, shown != 0 ? 0 : 1, 0); }

// Tells the copy and paste box from any other modal, since only the box is sent the section and
// channel with its keys.
bool BoxOpen() { return Modal() == &CopyPasteBox.box.head; }

}  // namespace

// ---- Read-outs --------------------------------------------------------------------------------

void DelayFeetText_Format(int32_t v, char* out, size_t size) { std::snprintf(out, size, "%.2f", v * 0.112); }

// Metres use the factor of the unit's speed of sound, not the metric equivalent of the feet.
void DelayMetresText_Format(int32_t v, char* out, size_t size) { std::snprintf(out, size, "%.2f", v * 0.0334); }

void DelayFramesText_Format(int32_t v, int32_t framerate, char* out, size_t size)
{
    // The clamp keeps the setting inside the five-entry table. A delay of 1000 (100 ms) at setting
    // 2 gives 1000 * 0.002997 = "2.997".
    const double f = kFramesPer[std::clamp(framerate, 0, 4)];
    std::snprintf(out, size, "%.3f", v * f);
}

// ---- Fields -----------------------------------------------------------------------------------

int ChannelParamPanel_ColumnTarget(int from, intptr_t b)
{
    // The fields form three columns: 0..2, 3..6 and 7..8. Crossing lands on a column's first
    // field, so InLevel with b = 1 goes to Delay. Moving outward at the edge steps along the
    // column instead: OutLevel with b = -1 goes to InLevel, Threshold with b = 1 to Release.
    int target = from;
    if (from <= ChannelField_OutLevel) {
        target = b > 0 ? ChannelField_Delay : static_cast<int>(from + b);
    } else if (from <= ChannelField_Frames) {
        // The middle column has no staying put: a step of 0 goes right to Threshold, while in the
        // outer columns it leaves the field unchanged.
        target = b >= 0 ? ChannelField_Threshold : ChannelField_Mute;
    } else {
        target = b < 0 ? ChannelField_Delay : static_cast<int>(from + b);
    }
    // Stops the outward steps at the ends: Mute with b = -1 gives -1 and stays 0, Release with b =
    // 1 gives 9 and stays 8.
    return std::clamp(target, 0, kChannelFields - 1);
}

intptr_t ChannelParamPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Activate) {
        // Rebinding comes first, so that Panel_Proc handles the activation with the fields already
        // on the current channel's objects.
        OpenParamPanel();
        return Panel_Proc(object, msg, a, b, c);
    }
    if (msg == UiMsg_Adjust && a == UiProp_FocusColumn) {
        // A negative index means no child has the focus; the move then starts from field 0.
        const int from = ChildList_CurrentIndex(&ChannelPage.params.children);
        const int target = ChannelParamPanel_ColumnTarget(from < 0 ? 0 : from, b);
        Ui_Send(object, UiMsg_Set, UiProp_Focus, target, 0);
        return target;
    }
    return Panel_Proc(object, msg, a, b, c);
}

intptr_t MuteBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* f = ValueField_Of(object);
    switch (msg) {
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        if (f->frame.hidden != 0) {
            return 0;
        }
        UiRect r = Frame_Rect(f->frame);
        // The whole frame is filled first, in the focus or well colour, and a set mute lays a
        // smaller patch on top. With the 11 by 11 cell of the layout row the patch is 7 by 7,
        // leaving a 2-pixel rim that still shows the focus.
        Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, f->frame.focused != 0 ? kColourFocus : kColourWell, r);
        if (f->model != nullptr && Ui_Send(f->model, UiMsg_Get, UiProp_Value) != 0) {
            UiRect inner{r.x + 2, r.y + 2, r.w - 4, r.h - 4};
            Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourAlert, inner);
        }
        return 1;
    }
    case UiMsg_Ok:
        if (f->model != nullptr) {
            const intptr_t v = Ui_Send(f->model, UiMsg_Get, UiProp_Value);
            // Any non-zero value becomes 0. The change goes through the bound object rather than
            // the field, so it takes the same path as every other parameter change.
            Ui_Send(f->model, UiMsg_Set, UiProp_Value, v == 0 ? 1 : 0, 0);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    default: return ValueField_Proc(object, msg, a, b, c);
    }
}

// ---- Link to the device -----------------------------------------------------------------------

intptr_t ChannelParamLink_Proc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The object argument goes unused, which is why Open may pass null and why the procedure can
    // be attached to every parameter object.
    UiObject* link = &ChannelParamLink;
    if (msg == UiMsg_Activate) {
        // Not EqChannel_OfUpdate: an activation names its channel in the second word, and a first
        // word of 0 means "the current one", not channel 0.
        const int32_t ch = a == 0 ? Current() : static_cast<int32_t>(std::clamp<intptr_t>(b, 0, 63));
        // Covers the channel's six consecutive ids, for channel 5 from 0x201E to 0x2023.
        for (int k = 0; k < kChannelParamStride; ++k) {
            Ui_Subscribe(&ParamNotifyHub.head, ChanId_OfChannel(ch, k), link);
        }
        Ui_Subscribe(&ParamNotifyHub.head, DynEqId_Type(ch), link);
        // The Local view's pair levels, pair switches, single level and output sources live only
        // on the panel; the link passes their changes on like any other.
        for (int32_t id = kIdLocalParamFirst; id <= kIdLocalParamLast; ++id) {
            Ui_Subscribe(&ParamNotifyHub.head, id, link);
        }
        return 1;
    }
    return ParamBound_Proc(link, msg, a, b, c);
}

// ---- Final response graph ---------------------------------------------------------------------

bool FinalResponseGraph_Refresh()
{
    const int32_t ch = Current();
    // Without a built store there are no EQ objects to poll, but the curve is still computed and
    // compared below.
    if (EqParamStore_IsBuilt()) {
        for (int b = 0; b < kEqParametricBands; ++b) {
            for (int32_t id : {ParEqId_Freq(ch, b), ParEqId_Q(ch, b), ParEqId_Gain(ch, b), ParEqId_Type(ch, b)}) {
                // The 1 asks for a quiet poll. The graph listens to these same ids, so a loud one
                // could call back into this function.
                Ui_Send(&EqParamStore_Model(id)->head, UiMsg_Update, 1, 0, 0);
            }
        }
        Ui_Send(&EqParamStore_Model(GraEqId_Style(ch))->head, UiMsg_Update, 1, 0, 0);
        Ui_Send(&EqParamStore_Model(GraEqId_LowCut(ch))->head, UiMsg_Update, 1, 0, 0);
        for (int b = 0; b < kGraphicEqBands; ++b) {
            Ui_Send(&EqParamStore_Model(GraEqId_Gain(ch, b))->head, UiMsg_Update, 1, 0, 0);
        }
    }
    const std::span<double> curve = EqGraph_Curve(&FinalResponseGraph, ch);
    // The new curve is written over the old one in place, so the old points must be saved first.
    // No more than kEqMaxPoints are kept, and only those are compared.
    std::array<double, kEqMaxPoints> before{};
    const size_t points = std::min(curve.size(), before.size());
    std::copy_n(curve.begin(), points, before.begin());
    EqParamStore_FinalCurve(ch, curve);
    // The comparison is exact, without tolerance, so the smallest change in one point counts as a
    // change.
    return !std::equal(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(points), curve.begin());
}

void FinalResponseGraph_Draw()
{
    UiRect r = kGraphRestore;
    // Without this the previous curve would remain under the new one. The curve drawn is the one
    // last computed; nothing is recomputed here.
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
    EqGraph_DrawCurve(&FinalResponseGraph, Current());
}

intptr_t FinalResponseGraph_Proc(UiObject*, int msg, intptr_t, intptr_t, intptr_t)
{
    switch (msg) {
    case UiMsg_Activate:
        FinalResponseGraph_Refresh();
        EqParamStore_OpenLink(Current());
        SubscribeGraph(Current());
        return 1;
    case UiMsg_Notify:
    case UiMsg_Update:
        // The result is ignored: a notice or update sent to the graph redraws it even when the
        // curve is the same. The page's own update does use the result, to skip the drawing.
        FinalResponseGraph_Refresh();
        FinalResponseGraph_Draw();
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: FinalResponseGraph_Draw(); return 1;
    default: return 0;
    }
}

// ---- The page ---------------------------------------------------------------------------------

UiObject* ChannelPage_Create(UiObject* root)
{
    // The record has to be cleared before the page is set up in it, as clearing it later would
    // wipe that setup.
    ChannelPage = ChannelPageRecord{};
    PageRecord_InitStatic(&ChannelPage.page, &ChannelPage_Proc, root, kImageChannel);
    return Self();
}

intptr_t ChannelPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    switch (msg) {
    case UiMsg_Adjust: return PageBase_Proc(object, msg, a, b, c);
    // Brings the meters back in case they were still hidden for a paste.
    case UiMsg_Activate: ShowMeters(1); return Open(msg, a, b);
    case UiMsg_Notify:
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            // The fields, the link and the graph must all move to the new channel before anything
            // is drawn, or the paint below would show the old one.
            Open(UiMsg_Activate, 0, 0);
            Ui_Send(&ChannelPage.graph, UiMsg_Update, kUiNotifyChange, kUiIdCurrentChannel, 0);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Update:
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        // The base goes first, then the curve, then the modal, so that each is painted over the
        // one before. An update reaches the modal as a paint, because it must be drawn again once
        // the curve has gone over it.
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        // A notification repaints what it changed: the fields repaint themselves when their
        // objects change, and the graph (and a box drawn over it) only when the curve moved.
        bool drawn = true;
        if (msg == UiMsg_Update) {
            PollObjects(0);
            drawn = FinalResponseGraph_Refresh();
        }
        if (drawn) {
            FinalResponseGraph_Draw();
            if (Modal() != nullptr) {
                Ui_Send(Modal(), msg == UiMsg_Update ? UiMsg_Paint : msg, 0, 0, 0);
            }
        }
        return answer;
    }
    case UiMsg_Remove: {
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        // The meters return only after the base has dealt with the removal of the modal, whichever
        // way that came about.
        if (a == UiProp_Modal) {
            ShowMeters(1);
        }
        return answer;
    }
    case UiMsg_Ok:
        if (Modal() == nullptr) {
            // With nothing open the key belongs to the parameter panel, where a focused mute box
            // toggles on it.
            return Ui_Send(&ChannelPage.params.head, msg, a, b, c);
        }
        if (BoxOpen()) {
            return Ui_SendPointer(Modal(), UiMsg_Ok, kSectionWholeChannel, ch, object);
        }
        return Ui_SendPointer(Modal(), msg, a, b, object);
    // Not EqSectionKeys_Route: the whole channel's copy and paste is refused while the unit is
    // locked, paste hides the meters under the box, and the reset key is no key of this page.
    case UiMsg_Copy:
        if (Modal() == nullptr && UiState_LockLevel() == 0) {
            return Ui_SendPointer(&CopyPasteBox.box.head, UiMsg_Copy, kSectionWholeChannel, ch, object);
        }
        return 0;
    case UiMsg_Paste:
        if (Modal() == nullptr && UiState_LockLevel() == 0) {
            // The first press hides the meters and opens the box; a press while the box is open
            // goes to the box below. Hiding comes first so that the meters do not draw over it.
            ShowMeters(0);
            Ui_SendPointer(&CopyPasteBox.box.head, UiMsg_Activate, kSectionWholeChannel, ch, object);
            Ui_Send(Modal(), UiMsg_Paint, 0, 0, 0);
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
            return 0;
        }
        if (BoxOpen()) {
            return Ui_SendPointer(Modal(), UiMsg_Paste, kSectionWholeChannel, ch, object);
        }
        return 0;
    case UiMsg_Build: {
        BuildParamPanel();
        // Appended first, so the parameter panel is child 0, the index selected at the end of the
        // build.
        Ui_Append(object, &ChannelPage.params.head);
        ChannelMeterPanel_Create(&ChannelPage.meters, nullptr, nullptr, object);
        Ui_Append(object, MeterPanel());
        ChannelBar_Create(&ChannelPage.bar, nullptr, nullptr, object);
        // The graph is not appended as a child here; the page sends it its activation and updates
        // itself and draws the curve in its own paint.
        UiObject_Init(&ChannelPage.graph, &FinalResponseGraph_Proc, nullptr, object);
        Ui_Send(object, UiMsg_Set, UiProp_ChildIndex, 0, 0);
        return 0;
    }
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

bool ChannelPage_HitTest(int x, int y)
{
    // The read-outs have a table of their own, so a click that misses the first table is tried
    // against the second.
    if (Page_HitTest(x, y, Self(), kFieldRows) != 0) {
        return true;
    }
    return Page_HitTest(x, y, Self(), kReadoutRows) != 0;
}
