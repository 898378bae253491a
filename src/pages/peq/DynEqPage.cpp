/*
 * Runs the page for a two-band dynamic equaliser: the fields of both bands, the drive and type
 * fields, a graph of each band's reach and a pair of gain reduction bars. A switcher above it
 * shows either this page or the full-band page, as the current channel's type value says. The
 * values live in the parameter objects of EqParams, one set per channel; the fields are bound
 * again to the current channel's objects at each activation, and the graph reads those objects
 * directly. The build message must come first, since it attaches the objects to their ids and
 * creates the fields. After that, hub notifications repaint the graph and the meters or reopen the
 * group, and update messages re-read one channel's values.
 */
#include "pages/peq/DynEqPage.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/MeterBars.h"
#include "pages/peq/FullEqPage.h"
#include "pages/peq/ParEqPage.h"
#include "pages/peq/DynTexts.h"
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
#include <cmath>

DynEqPageRecord DynEqPage;
DynGraphView DynBandView{StaticHead(&DynBandView_Proc), {}, {}};
Switcher DynEqPageGroup;

namespace {

// Not the 3-band page's list, on purpose: this page writes "8:1" and "Inf.:1" where that one
// writes "8.0:1" and "Infin:1", each as its own page has always shown them. Do not merge them.
const char* const kRatioNames[] = {"Off",   "1.03:1", "1.06:1", "1.12:1", "1.18:1", "1.25:1", "1.32:1", "1.4:1",
                                   "1.5:1", "1.6:1",  "1.7:1",  "1.8:1",  "1.9:1",  "2.0:1",  "2.5:1",  "3.2:1",
                                   "4.0:1", "5.6:1",  "8:1",    "16:1",   "32:1",   "64:1",   "Inf.:1", nullptr};
// Entries 1 to 32 of both width lists. Entry 0 differs by band, a low shelf or a high shelf, so
// one raw value means the same width on either band except at 0. The null ends the list.
#define DYN_WIDTHS                                                                                                  \
    "0.10", "0.12", "0.14", "0.16", "0.18", "0.20", "0.24", "0.28", "0.32", "0.36", "0.40", "0.45", "0.50", "0.60", \
        "0.70", "0.80", "0.90", "1.00", "1.12", "1.25", "1.40", "1.60", "1.80", "2.00", "2.20", "2.40", "2.60",     \
        "2.80", "3.10", "3.40", "3.70", "4.00", nullptr
const char* const kWidthNamesLow[] = {"LoSh", DYN_WIDTHS};
const char* const kWidthNamesHigh[] = {"HiSh", DYN_WIDTHS};
#undef DYN_WIDTHS

// Runs parallel to kRatioNames: index 13 is "2.0:1" here and there, and a change to one list needs
// the same change in the other. The zeros at index 0 (off) and 22 (infinite) are never divided by,
// because DynBandView_Spans handles both cases before it reads the table.
constexpr double kRatioValues[] = {0,   1.03, 1.06, 1.12, 1.18, 1.25, 1.32, 1.4,  1.5,  1.6,  1.7, 1.8,
                                   1.9, 2.0,  2.5,  3.2,  4.0,  5.6,  8.0,  16.0, 32.0, 64.0, 0};
// Runs parallel to the width names from index 1 on, so index 18 is 1.00. Entry 0 is no width of
// its own but the slope of a shelf: half of 4.0 gives 2 columns per row.
constexpr double kWidthValues[] = {4.0,  0.10, 0.12, 0.14, 0.16, 0.18, 0.20, 0.24, 0.28, 0.32, 0.36,
                                   0.40, 0.45, 0.50, 0.60, 0.70, 0.80, 0.90, 1.00, 1.12, 1.25, 1.40,
                                   1.60, 1.80, 2.00, 2.20, 2.40, 2.60, 2.80, 3.10, 3.40, 3.70, 4.00};
constexpr int kRatioInf = 22;
// Held as single-precision values, as the unit's display has always computed them.
constexpr float kRowsPerHalfDb = kDynGraphRowsPerHalfDb;

// Band columns start at x 67 and 133, and rows lie 18 pixels apart from y 81, so the frequency row
// (k = 4) sits at y 153. The id is that of channel 0 whatever channel is shown; it names the band
// and parameter, and the binding supplies the channel.
constexpr LayoutRow BandRow(int band, int k)
{
    // Both arrays here are indexed by parameter number, so their order must follow the DynEqParam
    // values. Parameters without a text list are painted as numbers.
    const char* const* texts[kDynEqBandParams] = {
        nullptr, kRatioNames, kDynAttackNames, kDynReleaseNames, nullptr, band == 0 ? kWidthNamesLow : kWidthNamesHigh};
    const int32_t style[kDynEqBandParams] = {PaintReq_ValueHalf, PaintReq_Text,     PaintReq_Text,
                                             PaintReq_Text,      PaintReq_FreqUnit, PaintReq_Text};
    return LayoutRow{DynEqId_Band(0, band, k),
                     band == 0 ? 67 : 133,
                     81 + 18 * k,
                     61,
                     14,
                     texts[k],
                     k == DynEqParam_Threshold ? "dB" : nullptr,
                     k == DynEqParam_Threshold ? 2 : 0,
                     0,
                     style[k],
                     nullptr};
}
constexpr LayoutRow kEnd{kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr};
const LayoutRow kBand1Rows[] = {BandRow(0, 0), BandRow(0, 1), BandRow(0, 2), BandRow(0, 3),
                                BandRow(0, 4), BandRow(0, 5), kEnd};
const LayoutRow kBand2Rows[] = {BandRow(1, 0), BandRow(1, 1), BandRow(1, 2), BandRow(1, 3),
                                BandRow(1, 4), BandRow(1, 5), kEnd};
// The order, drive before type, must match the field numbers that follow the two bands, as RowIdOf
// and the focus index count on it.
const LayoutRow kSingleRows[] = {
    {DynEqId_Drive(0), 257, 139, 55, 14, nullptr, "dB", 2, 0, PaintReq_ValueQuarter, nullptr},
    {DynEqId_Type(0), 257, 171, 55, 14, kDynTypeNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    kEnd,
};

// The type field's names fill its width: a narrower margin keeps "Flexband" whole.
constexpr UiRect kMeterFrame{288, kDynGrBarTop, 20, kDynGrBarHeight};
// Two bars of 8 pixels with a 2 pixel gap, both inside the 20 pixel frame that starts at the same
// x.
constexpr UiRect kMeterBars[2] = {{288, kDynGrBarTop, 8, kDynGrBarHeight}, {298, kDynGrBarTop, 8, kDynGrBarHeight}};

UiObject* Self() { return &DynEqPage.page.head; }
UiObject* Modal() { return DynEqPage.page.modal; }
UiObject* Body() { return &DynEqPage.body.head; }
UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Group() { return &DynEqPageGroup.head; }
int32_t Current() { return EqChannel_Current(); }
// The tables are held by parameter first, then by channel and band together. The reference is to
// the shared object itself, so a send through it acts on the real parameter.
ParamModel& BandObject(int ch, int band, int k) { return EqParams.dynEqBand[k][DynEqIndex(ch, band)]; }

// ---- Band graph -------------------------------------------------------------------------------

// A row of a region, clipped to the graph: no row reaches left of the picture or past its right
// edge, and nothing of zero or negative width is drawn.
void Emit(double x0, double width, int y, std::vector<DynSpan>* out)
{
    if (y < 0 || y >= kDynGraphRows) {
        return;
    }
    // Clamping comes before the casts because converting a double that the integer type cannot
    // hold is undefined. Position and width are each cut towards zero before they are added: x0
    // -4.5 with width 10.9 becomes left -4 and w 10, so the span runs from column 0 up to 6.
    const int64_t left = static_cast<int64_t>(std::clamp(x0, -1e9, 1e9));
    const int64_t w = static_cast<int64_t>(std::clamp(width, -1e9, 1e9));
    const int64_t start = std::max<int64_t>(left, 0);
    const int64_t end = std::min<int64_t>(left + w, kDynGraphWidth);
    if (end > start) {
        out->push_back(DynSpan{static_cast<int32_t>(start), y, static_cast<int32_t>(end - start)});
    }
}

// ---- Fields and objects -----------------------------------------------------------------------

const LayoutRow* RowsOf(int field)
{
    // Fields are numbered band by band: 0 to 5 for the first band, 6 to 11 for the second, then
    // the single fields.
    if (field < kDynEqBandParams) {
        return kBand1Rows;
    }
    return field < 2 * kDynEqBandParams ? kBand2Rows : kSingleRows;
}

// Inverse of that numbering: field 9 gives band 1, parameter 3. DynEqBandField_Proc later takes
// the same id apart to find its parameter object.
int32_t RowIdOf(int field)
{
    if (field < 2 * kDynEqBandParams) {
        return DynEqId_Band(0, field / kDynEqBandParams, field % kDynEqBandParams);
    }
    return field == kDynEqDriveField ? DynEqId_Drive(0) : DynEqId_Type(0);
}

void AttachToLink(ParamModel* m, UiProc proc)
{
    // The former procedure is kept as baseProc. The test against proc stops a repeated call from
    // storing the new procedure as its own base.
    if (proc != nullptr && m->head.proc != proc) {
        m->head.baseProc = m->head.proc;
        m->head.proc = proc;
    }
    Ui_Attach(&m->head, m->id, &DynEqParamLink_Proc);
}

void BuildBody()
{
    DynEqPageRecord& p = DynEqPage;
    Panel_Create(&p.body, &DynEqBody_Proc, &Panel_Proc, Self());
    Ui_SetPointer(Body(), UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), Body());
    for (int field = 0; field < kDynEqFields; ++field) {
        ValueField* f = &p.fields[field];
        const bool band = field < 2 * kDynEqBandParams;
        ValueField_Create(f, band ? &DynEqBandField_Proc : nullptr, band ? &ValueField_Proc : nullptr, Body());
        if (band) {
            // Channel 0 is only the starting binding; activation replaces it with the current
            // channel's object.
            Ui_SetPointer(&f->head, UiProp_Binding,
                          &BandObject(0, field / kDynEqBandParams, field % kDynEqBandParams).head);
        } else if (field == kDynEqTypeField) {
            Ui_SetPointer(&f->head, UiProp_Binding, &EqParams.dynEqType[0].head);
        }
        Ui_SetLayout(&f->head, RowIdOf(field), RowsOf(field));
        Ui_SetPointer(&f->head, UiProp_Style, field == kDynEqTypeField ? &kTypeStyle : &kFieldStyle);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 3, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Align, field == kDynEqTypeField ? 0 : 1, 0);
        if (!band) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
        }
        // Fields are appended in field number order, so the child index of the focused field
        // equals its field number. The second encoder, the sideways focus step and the click test
        // all rely on this.
        Ui_Append(Body(), &f->head);
    }
    // Objects of all channels are attached, not just those of the current one, so a change of
    // channel needs no new attachment. The in/out and type objects are attached in BuildGroup.
    for (int ch = 0; ch < kEqChannels; ++ch) {
        for (int b = 0; b < kDynEqBands; ++b) {
            for (int k = 0; k < kDynEqBandParams; ++k) {
                AttachToLink(&BandObject(ch, b, k), nullptr);
            }
        }
        AttachToLink(&EqParams.dynEqDrive[ch], nullptr);
    }
    Panel_FocusChild(&p.body, 0, false, nullptr);
    Ui_Send(&p.fields[0].head, UiMsg_Set, UiProp_Focus, 1, 0);
}

void BuildMeters()
{
    DynGrBars_Build(&DynEqPage.meters, &DynGainReductionPair_Proc, &kPanelStyle, kMeterFrame, DynEqPage.bars,
                    kMeterBars, &kTroughBarStyle, Self());
}

// Re-reads one channel's drive and band values, and repaints only if a value changed and that
// channel is the one shown. An update for another channel just leaves its objects current for the
// next time it is opened.
intptr_t Refresh(intptr_t a)
{
    const int32_t ch = EqChannel_OfUpdate(a);
    bool changed = Ui_Send(&EqParams.dynEqDrive[ch].head, UiMsg_Update, 1, 0, 0) != 0;
    for (int b = 0; b < kDynEqBands; ++b) {
        for (int k = 0; k < kDynEqBandParams; ++k) {
            // The compound assignment does not short-circuit, so each object is still re-read
            // after the first change is found. Writing this with a logical or would leave later
            // values stale.
            changed |= Ui_Send(&BandObject(ch, b, k).head, UiMsg_Update, 1, 0, 0) != 0;
        }
    }
    PageBase_Proc(Self(), UiMsg_Update, ch, 0, 0);
    if (changed && ch == Current()) {
        Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
    }
    return 1;
}

// ---- Group ------------------------------------------------------------------------------------

void OpenGroup(int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // Chooses and opens the page for the current channel. The type is re-read first because the
    // choice depends on it.
    const int32_t ch = Current();
    ParamModel* type = &EqParams.dynEqType[ch];
    Ui_Send(&type->head, UiMsg_Update, 1, 0, 0);
    UiObject* page = nullptr;
    // The type value is the child index, 0 for this page and 1 for the full-band page, and a value
    // outside that range is clamped to the nearer one. The switcher hands back the chosen page
    // through the last argument, and the message is then sent to that page.
    Switcher_Proc(Group(), UiMsg_Set, UiProp_Current, std::clamp<int32_t>(type->value, 0, 1), Ui_Word(&page));
    Ui_Send(page, msg, a, b, c);
    Ui_Subscribe(Hub(), kUiIdCurrentChannel, Group());
    // The type id depends on the channel, so the subscription is made anew at each opening. A
    // change of channel or type then comes back as a notification that opens the group again.
    Ui_Subscribe(Hub(), DynEqId_Type(ch), Group());
}

void BuildGroup(intptr_t a, intptr_t b, intptr_t c)
{
    for (int ch = 0; ch < kEqChannels; ++ch) {
        AttachToLink(&EqParams.dynEqOnOff[ch], &DynEqOnOff_Proc);
        AttachToLink(&EqParams.dynEqType[ch], nullptr);
    }
    UiObject* full = FullEqPage_Create(Group());
    PageRecord_InitStatic(&DynEqPage.page, &DynEqPage_Proc, Group(), kImageDynEq);
    // The append order fixes the child indexes that OpenGroup selects by, so this page must come
    // before the full-band page.
    Ui_Append(Group(), Self());
    Ui_Append(Group(), full);
    Switcher_Proc(Group(), UiMsg_Set, UiProp_Current, 0, 0);
    Switcher_Proc(Group(), UiMsg_Build, a, b, c);
}

}  // namespace

// ---- Objects ----------------------------------------------------------------------------------

intptr_t DynEqOnOff_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_Channel) {
        // With b zero the question is about the object's own id, otherwise about the id in b.
        // In/out ids lie one stride apart, so an id two strides above the first belongs to channel
        // 2.
        const int32_t id = b == 0 ? ParamModel_Of(object)->id : static_cast<int32_t>(b);
        const int32_t k = id - DynEqId_OnOff(0);
        // An id that is none of the 64 in/out ids has no index.
        if (k < 0 || k % kDynEqIdStride != 0 || k / kDynEqIdStride >= kEqChannels) {
            return -1;
        }
        return k / kDynEqIdStride;
    }
    return ParamModel_Proc(object, msg, a, b, c);
}

// Like the 3-band page's link but not one with it: this page's channel block is all in the
// device, while the 3-band page skips its master column, which the device does not hold.
intptr_t DynEqParamLink_Proc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The object passed in is ignored: whichever object this is called for, the page's one link
    // does the work.
    UiObject* link = &DynEqPage.link;
    if (msg == UiMsg_Activate) {
        const int32_t ch = Current();
        // The in/out id is the first of a channel's block, so this loop covers one full stride of
        // ids, including those that no field on the page shows.
        for (int32_t id = DynEqId_OnOff(ch); id < DynEqId_OnOff(ch) + kDynEqIdStride; ++id) {
            Ui_Subscribe(Hub(), id, link);
        }
        return 1;
    }
    return ParamBound_Proc(link, msg, a, b, c);
}

// ---- Band graph -------------------------------------------------------------------------------

void DynBandView_Spans(int band, int32_t threshold, int32_t ratio, int32_t freq, int32_t width,
                       std::vector<DynSpan>* out)
{
    // Both values index the tables below, so a value out of range is brought to the nearest entry.
    const int r = std::clamp(ratio, 0, kRatioInf);
    const int w = std::clamp(width, 0, 32);
    const int32_t x = DynGraph_Column(freq);
    // Depth of the band in rows. The threshold counts half decibels and is scaled by 1 - 1/ratio:
    // 2.0:1 gives half the full depth, 4.0:1 three quarters, and infinite its limit, the whole.
    // Off leaves the depth at 0, which draws no shelf rows and only the single apex column of a
    // peaking band.
    int32_t h = 0;
    if (r == kRatioInf) {
        h = static_cast<int32_t>(threshold * static_cast<double>(kRowsPerHalfDb));
    } else if (r != 0) {
        h = static_cast<int32_t>((1.0 - 1.0 / kRatioValues[r]) * threshold * static_cast<double>(kRowsPerHalfDb));
    }
    if (w == 0) {
        // A shelf: the low one narrows from its right end, the high one from its left end.
        const double step = kWidthValues[0] * 0.5;
        // The low shelf starts at column 0 and ends at the band's frequency; the high one starts
        // there and runs to the right edge.
        double x0 = band == 0 ? 0.0 : x;
        double wd = band == 0 ? x : kDynGraphWidth - x;
        for (int y = 0; y < h && y < kDynGraphRows; ++y) {
            Emit(x0, wd, y, out);
            const double previous = wd;
            // For the high shelf, x0 moves right by 2 and the width drops by 2, so the right end
            // stays on the edge: 60 columns, then 58, then 56. The low shelf takes the other
            // branch and loses 2 columns at its right end only. Once the width falls to zero or
            // below, Emit drops the row.
            if (x0 > 0) {
                x0 += step;
                wd -= previous + x0 < kDynGraphWidth ? 2 * step : step;
            } else if (x0 == 0 && previous + x0 < kDynGraphWidth) {
                wd -= step;
            }
        }
        return;
    }
    // A peaking band: a wedge whose apex lies h rows down at its frequency.
    double step = kWidthValues[w] * 0.5;
    // Depth grows with the threshold while the step shrinks with it, so the wedge keeps about the
    // same width at the top for any threshold at a given ratio. With width 1.00 the step is 0.5
    // column per side at -90 and 1 column at -45. A zero threshold is left out because it would
    // divide by zero.
    if (threshold != 0) {
        step *= -90.0 / threshold;
    }
    double x0 = x;
    double wd = 1.0;
    // Works upwards from the apex, widening on both sides: with x 100 and step 1 the rows cover
    // column 100, then 99 to 101, then 98 to 102. It starts at h even when that is below the
    // picture; Emit drops those rows, but they must be counted for the visible ones to have the
    // right width.
    for (int y = h; y >= 0; --y) {
        Emit(x0, wd, y, out);
        const double previous = wd;
        if (x0 > 0) {
            // x0 moves before the test, so previous + x0 tells whether the right side still has
            // room. Once one side has met its edge, only the other grows, by a single step.
            x0 -= step;
            wd += previous + x0 < kDynGraphWidth ? 2 * step : step;
        } else if (previous + x0 < kDynGraphWidth) {
            wd += step;
        }
    }
}

void DynBandView_Draw()
{
    const int32_t ch = Current();
    // Drawing order matters: the background wipes the old bands, the spans go over it, and the
    // scale comes last so that the bands do not cover it.
    DynGraph_DrawBack(&DynBandView);
    std::vector<DynSpan> spans;
    for (int b = 0; b < kDynEqBands; ++b) {
        spans.clear();
        DynBandView_Spans(b, BandObject(ch, b, DynEqParam_Threshold).value, BandObject(ch, b, DynEqParam_Ratio).value,
                          BandObject(ch, b, DynEqParam_Freq).value, BandObject(ch, b, DynEqParam_Width).value, &spans);
        for (const DynSpan& s : spans) {
            // Source and target use the same position within the graph, so each span uncovers its
            // own part of one full-size picture rather than a stretched or shifted piece.
            DynGraph_DrawPart(&DynBandView, kImageDynGraphRows,
                              UiRect{kDynGraphArea.x + s.x, kDynGraphArea.y + s.y, s.width, 1},
                              UiRect{s.x, s.y, s.width, 1});
        }
    }
    DynGraph_DrawScale(&DynBandView);
}

intptr_t DynBandView_Proc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        const int32_t ch = Current();
        for (int b = 0; b < kDynEqBands; ++b) {
            // Only these four parameters shape the graph. Attack and release are left out, so
            // changing them does not redraw it.
            for (int k : {DynEqParam_Threshold, DynEqParam_Ratio, DynEqParam_Freq, DynEqParam_Width}) {
                Ui_Subscribe(Hub(), DynEqId_Band(ch, b, k), &DynBandView.head);
            }
        }
        return 0;
    }
    case UiMsg_Notify:
        // A notification arrives outside a page paint, so the drawing is flushed here; the paint
        // message below leaves that to its caller.
        DynBandView_Draw();
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
        return 1;
    case UiMsg_Paint: DynBandView_Draw(); return 1;
    case UiMsg_Get: return DynGraphView_Get(&DynBandView, a, c);
    default: return 0;
    }
}

// ---- Fields -----------------------------------------------------------------------------------

intptr_t DynEqBandField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Activate) {
        const int32_t id = static_cast<int32_t>(Ui_Send(object, UiMsg_Get, UiProp_RowId, 0, 0));
        // The offset from the first band id splits into parameter and band: with six parameters
        // per band, 8 is band 1, parameter 2.
        const int k = (id - DynEqId_Band(0, 0, 0)) % kDynEqBandParams;
        const int band = (id - DynEqId_Band(0, 0, 0)) / kDynEqBandParams;
        // Both sign tests are needed because division cuts towards zero: an offset of -3 gives
        // band 0 with parameter -3, and -6 gives parameter 0 with band -1. The binding is set
        // before ValueField_Proc sees the activation, so the base procedure works on the current
        // channel's object.
        if (k >= 0 && band >= 0 && band < kDynEqBands) {
            Ui_SetPointer(object, UiProp_Binding, &BandObject(Current(), band, k).head);
        }
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t DynEqBody_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    DynEqPageRecord& p = DynEqPage;
    switch (msg) {
    case UiMsg_Activate: {
        // The single fields take the channel's objects before the panel subscribes them.
        const int32_t ch = Current();
        Ui_SetPointer(&p.fields[kDynEqDriveField].head, UiProp_Binding, &EqParams.dynEqDrive[ch].head);
        Ui_SetPointer(&p.fields[kDynEqTypeField].head, UiProp_Binding, &EqParams.dynEqType[ch].head);
        return Panel_Proc(object, msg, a, b, c);
    }
    case UiMsg_Adjust:
        if (a == UiProp_FocusColumn) {
            // Sideways is the same row of the other band column.
            return Panel_Proc(object, msg, a, b * kDynEqBandParams, c);
        }
        if (a == UiProp_Encoder2) {
            const int32_t focused = ChildList_CurrentIndex(&p.body.children);
            // The second encoder turns the frequency of the band that holds the focus, whichever
            // of its rows is focused: field 9 means band 1. With the focus on drive or type, or
            // nowhere, nothing is adjusted, but the message still counts as handled.
            if (focused >= 0 && focused / kDynEqBandParams < kDynEqBands) {
                const int32_t step = ParEq_FrequencyStep(EncoderSpeed_Get(UiProp_Encoder2), b);
                Ui_Send(&BandObject(Current(), focused / kDynEqBandParams, DynEqParam_Freq).head, UiMsg_Adjust,
                        UiProp_Value, step, 0);
            }
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t DynGainReductionPair_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        const int32_t ch = Current();
        // The meters also follow the channel's presence id, so a change there repaints the pair
        // through the notification case below.
        Ui_Subscribe(Hub(), kIdChannelPresent + ch, object);
        return DynGrBars_Activate(object, DynEqPage.bars, ch, kMeterKDyn2, a, b, c);
    }
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

// ---- Page -------------------------------------------------------------------------------------

namespace {
// The page with its band graph over it, as one page paint: the painter draws again only the cells
// where this picture changed, so a change of one field no longer redraws and converts the graph.
void PaintWhole(UiObject* object, intptr_t a, intptr_t b)
{
    PageBase_Proc(object, UiMsg_Paint, a, b, 0);
    DynBandView_Draw();
}
}  // namespace

intptr_t DynEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    switch (msg) {
    case UiMsg_Activate:
        PageBase_Proc(object, UiMsg_Update, 1, 0, 0);
        PageBase_Activate(object, a, b, Hub());
        // The graph gets its activation directly from the page, which is where its subscriptions
        // move to the current channel.
        Ui_Send(&DynBandView.head, UiMsg_Activate, 0, 0, 0);
        return 1;
    case UiMsg_Update: return Refresh(a);
    case UiMsg_Paint: ScreenPainter_PaintPage(object, &PaintWhole, object, a, b); return 1;
    case UiMsg_Ok:
    case UiMsg_Copy:
    case UiMsg_Paste:
    case UiMsg_Reset:
        return EqSectionKeys_Route(&DynEqPage.page, msg, a, b, c, {kSectionDyn2, ch, true, &PageBase_Proc});
    case UiMsg_Build:
        BuildBody();
        DynPage_BuildRest(&DynEqPage.page, &DynEqPage.link, &DynEqParamLink_Proc, &BuildMeters, &DynEqPage.bar);
        return 0;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

int DynEqPage_HitTest(int x, int y)
{
    UiObject* self = Self();
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, self, kSingleRows);
    }
    // Each table is tried in turn; a negative result means that no field of that table lies under
    // the point.
    for (const LayoutRow* rows : {kSingleRows, kBand1Rows, kBand2Rows}) {
        const int child = Page_ChildAtPoint(x, y, self, rows);
        if (child < 0) {
            continue;
        }
        // A click on the field that has the focus changes nothing.
        if (child == ChildList_CurrentIndex(&DynEqPage.body.children)) {
            return 0;
        }
        return Page_HitTest(x, y, self, rows);
    }
    return 0;
}

// ---- Group ------------------------------------------------------------------------------------

UiObject* DynEqPageGroup_Create(UiObject* root)
{
    Switcher_InitStatic(&DynEqPageGroup, &DynEqPageGroup_Proc, root);
    return Group();
}

intptr_t DynEqPageGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: OpenGroup(msg, a, b, c); return 1;
    case UiMsg_Notify:
        // The channel or its type has changed, so the page is chosen again and subscribed for the
        // new channel before it is painted.
        OpenGroup(UiMsg_Activate, 0, 0, 0);
        Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        return 1;
    case UiMsg_Update: {
        const int32_t ch = EqChannel_OfUpdate(a);
        // A non-zero answer means the type changed, and the shown page may then be the wrong one,
        // so the group is reopened. Otherwise the update goes on through the switcher.
        if (Ui_Send(&EqParams.dynEqType[ch].head, UiMsg_Update, 1, 0, 0) != 0) {
            OpenGroup(UiMsg_Activate, 0, 0, 0);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        Switcher_Proc(object, msg, a, b, c);
        return 1;
    }
    case UiMsg_Build: BuildGroup(a, b, c); return 1;
    default: break;
    }
    return Switcher_Proc(object, msg, a, b, c);
}
