#include "pages/peq/FullEqPage.h"

#include "pages/channel/CopyPasteBox.h"
#include "pages/channel/MeterBars.h"
#include "pages/peq/DynGraph.h"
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

FullEqPageRecord FullEqPage;

namespace {

const char* const kCrossoverNames[] = {"Off",     "25Hz",    "32Hz",    "40Hz",    "50Hz",    "63Hz",    "80Hz",
                                       "100Hz",   "125Hz",   "160Hz",   "200Hz",   "250Hz",   "315Hz",   "400Hz",
                                       "500Hz",   "630Hz",   "800Hz",   "1.00kHz", "1.25kHz", "1.60kHz", "2.00kHz",
                                       "2.50kHz", "3.15kHz", "4.00kHz", "5.00kHz", "6.30kHz", "8.00kHz", "10.0kHz",
                                       "12.5kHz", "16.0kHz", nullptr};
// Not the 2-band page's list, on purpose: this page writes "8.0:1" and "Infin:1" where that one
// writes "8:1" and "Inf.:1", each as its own page has always shown them. Do not merge them.
const char* const kRatioNames[] = {"Off",   "1.03:1", "1.06:1", "1.12:1", "1.18:1", "1.25:1", "1.32:1",  "1.4:1",
                                   "1.5:1", "1.6:1",  "1.7:1",  "1.8:1",  "1.9:1",  "2.0:1",  "2.5:1",   "3.2:1",
                                   "4.0:1", "5.6:1",  "8.0:1",  "16:1",   "32:1",   "64:1",   "Infin:1", nullptr};

// The parameter of each grid row, top to bottom.
constexpr int kRowParam[kFullEqGridRows] = {FullEqParam_Threshold, FullEqParam_Ratio, FullEqParam_Attack,
                                            FullEqParam_Release, FullEqParam_MakeUp};
constexpr int32_t kRowY[kFullEqGridRows + 1] = {81, 99, 117, 135, 153, 171};
constexpr int32_t kColumnX[kFullEqColumns] = {67, 85, 141, 198};
constexpr int32_t kColumnW[kFullEqColumns] = {14, 52, 53, 54};
constexpr float kRowsPerHalfDb = kDynGraphRowsPerHalfDb;

constexpr LayoutRow GridRow(int field)
{
    const int row = field / kFullEqColumns;
    const int c = field % kFullEqColumns;
    const int k = kRowParam[row];
    const char* const* texts = k == FullEqParam_Ratio     ? kRatioNames
                               : k == FullEqParam_Attack  ? kDynAttackNames
                               : k == FullEqParam_Release ? kDynReleaseNames
                                                          : nullptr;
    const bool db = k == FullEqParam_Threshold || k == FullEqParam_MakeUp;
    const int32_t style = c == 0 ? PaintReq_FocusArrow : (db ? PaintReq_ValueHalf : PaintReq_Text);
    return LayoutRow{FullEqId(0, c, k),   kColumnX[c], kRowY[row], kColumnW[c], 14,     texts,
                     db ? "dB" : nullptr, db ? 2 : 0,  0,          style,       nullptr};
}
constexpr LayoutRow kEnd{kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr};
// Every field of the grid and the crossover row, in child order.
const LayoutRow kGridRows[] = {
    GridRow(0),
    GridRow(1),
    GridRow(2),
    GridRow(3),
    GridRow(4),
    GridRow(5),
    GridRow(6),
    GridRow(7),
    GridRow(8),
    GridRow(9),
    GridRow(10),
    GridRow(11),
    GridRow(12),
    GridRow(13),
    GridRow(14),
    GridRow(15),
    GridRow(16),
    GridRow(17),
    GridRow(18),
    GridRow(19),
    {FullEqId(0, 0, FullEqParam_Crossover), 67, 171, 14, 14, nullptr, nullptr, 0, 0, PaintReq_FocusArrow, nullptr},
    {FullEqId(0, 1, FullEqParam_Crossover), 85, 171, 82, 14, kCrossoverNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    {FullEqId(0, 2, FullEqParam_Crossover), 171, 171, 81, 14, kCrossoverNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    kEnd,
};
const LayoutRow kSingleRows[] = {
    {FullEqId_Drive(0), 257, 139, 55, 14, nullptr, "dB", 2, 0, PaintReq_ValueQuarter, nullptr},
    {DynEqId_Type(0), 257, 171, 55, 14, kDynTypeNames, nullptr, 0, 0, PaintReq_Text, nullptr},
    kEnd,
};

const FrameStyle g_markedStyle{
    .marginX = 2, .colourA = kColourWell, .focusColour = kColourMarked, .kind = FrameKind_BorderRing};
constexpr UiRect kMeterFrame{277, kDynGrBarTop, 30, kDynGrBarHeight};
constexpr UiRect kMeterBars[3] = {{277, kDynGrBarTop, 8, kDynGrBarHeight},
                                  {287, kDynGrBarTop, 8, kDynGrBarHeight},
                                  {297, kDynGrBarTop, 8, kDynGrBarHeight}};

UiObject* Self() { return &FullEqPage.page.head; }
UiObject* Modal() { return FullEqPage.page.modal; }
UiObject* Body() { return &FullEqPage.body.head; }
UiObject* Hub() { return &ParamNotifyHub.head; }
int32_t Current() { return EqChannel_Current(); }
int32_t CurrentField() { return ChildList_CurrentIndex(&FullEqPage.body.children); }

ParamModel& Object(int ch, int column, int k) { return EqParams.fullEq[k][FullEqIndex(ch, column)]; }

// The object of grid field i (0..22) for channel ch.
ParamModel& GridObject(int ch, int i)
{
    if (i >= kFullEqCrossoverMaster) {
        return Object(ch, i - kFullEqCrossoverMaster, FullEqParam_Crossover);
    }
    return Object(ch, i % kFullEqColumns, kRowParam[i / kFullEqColumns]);
}

// The band fields a master arrow moves (and highlights): first index and count; 0 for any other.
int Followers(int i, int* first)
{
    *first = i + 1;
    if (i < kFullEqCrossoverMaster && i % kFullEqColumns == 0) {
        return 3;
    }
    return i == kFullEqCrossoverMaster ? 2 : 0;
}

int FieldIndex(UiObject* object)
{
    for (int i = 0; i < kFullEqFields; ++i) {
        if (object == &FullEqPage.fields[i].head) {
            return i;
        }
    }
    return -1;
}

// The ring the highlighted style draws around a field: two pixels on every side.
constexpr int32_t kRingWidth = 2;

// Paints the page's own background where a highlight ring was, so no trace of it stays.
void EraseRing(const ValueField& f)
{
    const UiRect r = Frame_Rect(f.frame);
    const int32_t x = std::max(r.x - kRingWidth, 0);
    const int32_t y = std::max(r.y - kRingWidth, 0);
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0,
                 UiRect{x, y, r.x + r.w + kRingWidth - x, r.y + r.h + kRingWidth - y});
}

// The row of a master arrow shows that the arrow moves it: its band fields take the highlighted
// style and the focus flag while the arrow has the focus. Unmarking clears the band fields'
// flags and ring before anything else takes the focus, so the field the focus moves to (the
// first band field when moving right from the arrow) keeps its own flag.
void MarkRow(int i, bool on)
{
    int first = 0;
    const int n = i >= 0 ? Followers(i, &first) : 0;
    for (int k = first; k < first + n; ++k) {
        ValueField* f = &FullEqPage.fields[k];
        Ui_Send(&f->head, UiMsg_Set, UiProp_Focus, on ? 1 : 0, 0);
        Ui_SetPointer(&f->head, UiProp_Style, on ? &g_markedStyle : &kFieldStyle);
        if (!on) {
            EraseRing(*f);
        }
        Ui_Send(&f->head, UiMsg_Paint, 0, 0, 0);
    }
    if (on && n > 0) {
        Ui_Send(&FullEqPage.fields[i].head, UiMsg_Paint, 0, 0, 0);
    }
}

// Moves the body's focus to field `to`: the old row is unmarked first, then the focus moves,
// then the new row is marked.
int MoveTo(int to)
{
    const int from = CurrentField();
    if (to == from) {
        return from;
    }
    MarkRow(from, false);
    const int at = static_cast<int>(Panel_FocusChild(&FullEqPage.body, to, true, nullptr));
    MarkRow(at, true);
    return at;
}

// A master arrow's step of one band field: the plain field path, so each field is held only by
// its own range (the crossover fields' order rule is for their own encoder steps).
void Adjust(int i, intptr_t b) { ValueField_Proc(&FullEqPage.fields[i].head, UiMsg_Adjust, UiProp_Value, b, 0); }

void BuildBody()
{
    FullEqPageRecord& p = FullEqPage;
    Panel_Create(&p.body, &FullEqBody_Proc, &Panel_Proc, Self());
    Ui_SetPointer(Body(), UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), Body());
    for (int i = 0; i < kFullEqFields; ++i) {
        ValueField* f = &p.fields[i];
        ValueField_Create(f, &FullEqField_Proc, &ValueField_Proc, Body());
        const bool grid = i < kFullEqDriveField;
        if (grid) {
            Ui_SetPointer(&f->head, UiProp_Binding, &GridObject(0, i).head);
        }
        Ui_SetLayout(&f->head, grid ? kGridRows[i].id : kSingleRows[i - kFullEqDriveField].id,
                     grid ? kGridRows : kSingleRows);
        Ui_SetPointer(&f->head, UiProp_Style, i == kFullEqTypeField ? &kTypeStyle : &kFieldStyle);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 3, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Align, i == kFullEqTypeField ? 0 : 1, 0);
        Ui_Append(Body(), &f->head);
    }
    for (int ch = 0; ch < kEqChannels; ++ch) {
        for (int i = 0; i < kFullEqDriveField; ++i) {
            ParamModel& m = GridObject(ch, i);
            Ui_Attach(&m.head, m.id, &FullEqParamLink_Proc);
        }
        Ui_Attach(&EqParams.fullEqDrive[ch].head, FullEqId_Drive(ch), &FullEqParamLink_Proc);
    }
    Panel_FocusChild(&p.body, 0, false, nullptr);
    Ui_Send(&p.fields[0].head, UiMsg_Set, UiProp_Focus, 1, 0);
    MarkRow(0, true);
}

void BuildMeters()
{
    DynGrBars_Build(&FullEqPage.meters, &FullEqMeters_Proc, &kPanelStyle, kMeterFrame, FullEqPage.bars, kMeterBars,
                    &kTroughBarStyle, Self());
}

void Activate(intptr_t a, intptr_t b)
{
    const int32_t ch = Current();
    PageBase_Proc(Self(), UiMsg_Update, 1, 0, 0);
    PageBase_Activate(Self(), a, b, Hub());
    for (int c = 0; c < kFullEqColumns; ++c) {
        Ui_Subscribe(Hub(), FullEqId(ch, c, FullEqParam_Threshold), Self());
        if (c < kFullEqColumns - 1) {
            Ui_Subscribe(Hub(), FullEqId(ch, c, FullEqParam_Crossover), Self());
        }
    }
}

intptr_t Refresh(intptr_t a)
{
    const int32_t ch = EqChannel_OfUpdate(a);
    bool changed = false;
    for (int c = 1; c < kFullEqColumns; ++c) {
        bool column = false;
        for (int k :
             {FullEqParam_Threshold, FullEqParam_Ratio, FullEqParam_Attack, FullEqParam_Release, FullEqParam_MakeUp}) {
            column |= Ui_Send(&Object(ch, c, k).head, UiMsg_Update, 1, 0, 0) != 0;
        }
        if (c < kFullEqColumns - 1) {
            column |= Ui_Send(&Object(ch, c, FullEqParam_Crossover).head, UiMsg_Update, 1, 0, 0) != 0;
        }
        if (c == 1) {
            column |= Ui_Send(&EqParams.fullEqDrive[ch].head, UiMsg_Update, 1, 0, 0) != 0;
        }
        if (column && ch == Current()) {
            FullEqGraph_Paint();
        }
        changed |= column;
    }
    PageBase_Proc(Self(), UiMsg_Update, ch, 0, 0);
    if (changed && ch == Current()) {
        Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
    }
    return 1;
}

}  // namespace

// ---- Graph ------------------------------------------------------------------------------------

int32_t FullEqGraph_CrossoverX(int32_t n)
{
    if (n <= 0) {
        return 0;
    }
    return n == 1 ? 2 : 10 * n - 16;
}

void FullEqGraph_Blocks(int32_t crossover1, int32_t crossover2, const int32_t thresholds[3],
                        std::vector<FullEqBlock>* out)
{
    const int32_t x1 = FullEqGraph_CrossoverX(crossover1);
    const int32_t x2 = FullEqGraph_CrossoverX(crossover2);
    const int32_t left[3] = {0, x1 + 1, x2 + 1};
    const int32_t width[3] = {x1, x2 - (x1 + 1), kDynGraphWidth - (x2 + 1)};
    for (int band = 0; band < 3; ++band) {
        if (thresholds[band] >= 0) {
            continue;  // no reduction: no block
        }
        const auto depth = static_cast<int32_t>(thresholds[band] * static_cast<double>(kRowsPerHalfDb));
        // Clipped to the graph: crossovers that meet give a band of no width, which draws nothing.
        const int32_t start = std::clamp(left[band], 0, kDynGraphWidth);
        const int32_t end = std::clamp(left[band] + width[band], 0, kDynGraphWidth);
        if (end > start) {
            out->push_back(FullEqBlock{start, end - start, std::clamp(depth, 1, kDynGraphRows)});
        }
    }
}

void FullEqGraph_Paint()
{
    const int32_t ch = Current();
    DynGraph_DrawBack(&FullEqPage.graph);
    const int32_t thresholds[3] = {Object(ch, 1, FullEqParam_Threshold).value,
                                   Object(ch, 2, FullEqParam_Threshold).value,
                                   Object(ch, 3, FullEqParam_Threshold).value};
    const int32_t crossover[2] = {Object(ch, 1, FullEqParam_Crossover).value,
                                  Object(ch, 2, FullEqParam_Crossover).value};
    std::vector<FullEqBlock> blocks;
    FullEqGraph_Blocks(crossover[0], crossover[1], thresholds, &blocks);
    const UiRect& a = kDynGraphArea;
    for (const FullEqBlock& b : blocks) {
        DynGraph_DrawPart(&FullEqPage.graph, kImageDynGraphBlocks, UiRect{a.x + b.x, a.y, b.width, b.height},
                          UiRect{b.x, 0, b.width, b.height});
        // The block's floor is its depth: a light edge on the last row the part covers (an image
        // part is drawn one line longer than its height, within the picture), which reads against
        // the grid below it.
        const int32_t floor = std::min(b.height, kDynGraphRows - 1);
        Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourDepthEdge, UiRect{a.x + b.x, a.y + floor, b.width, 1});
    }
    DynGraph_DrawScale(&FullEqPage.graph);
    // Each crossover: a light line through the whole height in a dark channel three columns wide,
    // so that neighbouring blocks stand apart and a band without reduction still shows its span.
    for (const int32_t n : crossover) {
        const int32_t x = FullEqGraph_CrossoverX(n);
        if (x <= 0 || x >= kDynGraphWidth - 1) {
            continue;
        }
        DynGraph_DrawPart(&FullEqPage.graph, kImageDynGraphBack, UiRect{a.x + x - 1, a.y, 3, a.h},
                          UiRect{x - 1, 0, 3, a.h});
        Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourCrossover, UiRect{a.x + x, a.y, 1, a.h});
    }
}

intptr_t FullEqGraph_Proc(UiObject*, int msg, intptr_t a, intptr_t, intptr_t c)
{
    switch (msg) {
    case UiMsg_Paint: FullEqGraph_Paint(); return 1;
    case UiMsg_Get: return DynGraphView_Get(&FullEqPage.graph, a, c);
    default: return 0;
    }
}

// ---- Fields -----------------------------------------------------------------------------------

int FullEqBody_Target(int from, intptr_t a, intptr_t b)
{
    int step = static_cast<int>(std::clamp<intptr_t>(b, -kFullEqFields, kFullEqFields));
    if (a == UiProp_FocusColumn) {
        if (b >= 1 && from < kFullEqCrossoverMaster && (from + b) % kFullEqColumns == 0) {
            step = kFullEqDriveField - from;  // right from the third band: the input drive
        } else if (b < 1 && from > kFullEqDriveField) {
            step = -2;  // left from the type: the second crossover
        }
    } else {
        if (from >= kFullEqDriveField) {
            step = static_cast<int>(b);
        } else if (from == 19 && b > 0) {
            step = 3;
        } else if ((from == kFullEqCrossoverMaster || from == kFullEqCrossover1) && b > 0) {
            step = kFullEqDriveField - from;
        } else if (from == kFullEqCrossover2) {
            step = b > 0 ? 1 : -3;
        } else {
            step = 4 * step;
        }
    }
    return std::clamp(from + step, 0, kFullEqFields - 1);
}

intptr_t FullEqField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg != UiMsg_Adjust || a != UiProp_Value) {
        return ValueField_Proc(object, msg, a, b, c);
    }
    const int i = FieldIndex(object);
    int first = 0;
    if (const int n = Followers(i, &first); n > 0) {
        // A master arrow moves its row's bands, each within its own range; its own object stays.
        for (int k = first; k < first + n; ++k) {
            Adjust(k, b);
        }
        return 1;
    }
    if (i == kFullEqCrossover1 || i == kFullEqCrossover2) {
        const int32_t ch = Current();
        const int32_t v = GridObject(ch, i).value;
        const int64_t wanted = int64_t{v} + std::clamp<intptr_t>(b, -1000, 1000);
        const int64_t low = i == kFullEqCrossover1 ? 0 : GridObject(ch, kFullEqCrossover1).value;
        const int64_t high = i == kFullEqCrossover1 ? GridObject(ch, kFullEqCrossover2).value : 29;
        const int64_t next = std::clamp(wanted, std::min(low, high), std::max(low, high));
        return ValueField_Proc(object, msg, a, static_cast<intptr_t>(next - v), c);
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t FullEqBody_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    FullEqPageRecord& p = FullEqPage;
    switch (msg) {
    case UiMsg_Activate: {
        const int32_t ch = Current();
        for (int i = 0; i < kFullEqDriveField; ++i) {
            Ui_SetPointer(&p.fields[i].head, UiProp_Binding, &GridObject(ch, i).head);
        }
        Ui_SetPointer(&p.fields[kFullEqDriveField].head, UiProp_Binding, &EqParams.fullEqDrive[ch].head);
        Ui_SetPointer(&p.fields[kFullEqTypeField].head, UiProp_Binding, &EqParams.dynEqType[ch].head);
        return Panel_Proc(object, msg, a, b, c);
    }
    case UiMsg_Adjust:
        if (a == UiProp_FocusColumn || a == UiProp_FocusRow) {
            return MoveTo(FullEqBody_Target(CurrentField(), a, b));
        }
        return Panel_Proc(object, msg, a, b, c);
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

// ---- Link and meters --------------------------------------------------------------------------

// Like the 2-band page's link but not one with it: that page listens to its whole channel
// block, this one to the type, the drive and the band columns only.
intptr_t FullEqParamLink_Proc(UiObject*, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    UiObject* link = &FullEqPage.link;
    if (msg == UiMsg_Activate) {
        const int32_t ch = Current();
        Ui_Subscribe(Hub(), DynEqId_Type(ch), link);
        Ui_Subscribe(Hub(), FullEqId_Drive(ch), link);
        // The band columns only: the master column has nothing in the device.
        for (int32_t id = FullEqId(ch, 1, 0); id <= FullEqId(ch, 3, FullEqParam_MakeUp); ++id) {
            Ui_Subscribe(Hub(), id, link);
        }
        return 0;
    }
    return ParamBound_Proc(link, msg, a, b, c);
}

intptr_t FullEqMeters_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Activate) {
        return DynGrBars_Activate(object, FullEqPage.bars, Current(), kMeterKDyn3, a, b, c);
    }
    return Panel_Proc(object, msg, a, b, c);
}

// ---- Page -------------------------------------------------------------------------------------

UiObject* FullEqPage_Create(UiObject* group)
{
    FullEqPage = FullEqPageRecord{};
    PageRecord_InitStatic(&FullEqPage.page, &FullEqPage_Proc, group, kImageFullEq);
    return Self();
}

intptr_t FullEqPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int32_t ch = Current();
    switch (msg) {
    case UiMsg_Activate: Activate(a, b); return 1;
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            FullEqGraph_Paint();
            Ui_Paint(UiMsg_Flush, 0, 0, 0);
        }
        return 0;
    case UiMsg_Update: return Refresh(a);
    case UiMsg_Ok:
    case UiMsg_Copy:
    case UiMsg_Paste:
    case UiMsg_Reset:
        return EqSectionKeys_Route(&FullEqPage.page, msg, a, b, c, {kSectionDyn3, ch, true, &PageBase_Proc});
    case UiMsg_Build:
        BuildBody();
        UiObject_InitStatic(&FullEqPage.graph.head, &FullEqGraph_Proc, nullptr, object);
        Ui_Append(object, &FullEqPage.graph.head);
        DynPage_BuildRest(&FullEqPage.page, &FullEqPage.link, &FullEqParamLink_Proc, &BuildMeters, &FullEqPage.bar);
        return 0;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

int FullEqPage_HitTest(int x, int y)
{
    UiObject* self = Self();
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, self, kGridRows);
    }
    int i = Page_ChildAtPoint(x, y, self, kGridRows);
    if (i < 0) {
        i = Page_ChildAtPoint(x, y, self, kSingleRows);
    }
    // Outside every field, or on the one that has the focus: nothing changes.
    if (i < 0 || i == CurrentField()) {
        return 0;
    }
    MoveTo(i);
    return 1;
}
