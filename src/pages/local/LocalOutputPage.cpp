/*
 * Runs the output page of the Local view: strips for the input slots below a section of paired
 * level and switch fields that ends in a single level. Local1Page_Proc hands messages to Input,
 * Activate and Paint, which share Local1Page; the channel behind a strip comes from the slots kept
 * by LocalView, refilled on activation and update. The child lists hold the selection, while the
 * visible focus mark is a separate property of the fields. Code that moves the selection therefore
 * calls MarkFocus(false), selects, then calls MarkFocus(true). Local1Page_Init and then the Build
 * message have to come before other use.
 */
#include "pages/channel/ChannelPage.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/local/LocalView.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>

Local1PageRecord Local1Page;
ParamModel LocalSourceChoice[kLocalInputs];

namespace {

intptr_t Local1Strip_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t Local1NumberField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

static_assert(kIdLocalParamFirst == kIdLocalPairLevel && kIdLocalParamLast == kIdLocalSource + kLocalInputs - 1,
              "the channel parameter link carries every front-panel value of the Local view");

const ParamDescriptor kLocalRows[] = {
    {kIdLocalPairLevel, -720, 0, 720, kLockClassChannel, {}},
    {kIdLocalPairOn, 0, 0, 2, kLockClassChannel, {}},
    {kIdLocalSingleLevel, -720, 0, 720, kLockClassChannel, {}},
    {kIdLocalSource, 0, 0, 2, 0, {}},
    {kParamDescriptorEnd, 0, 0, 0, 0, {}},
};

const char* const kSourceTexts[] = {"L", "R", "L+R", nullptr};

// The order follows the Local1Row_ indices, since BuildStrip reads kStripRows[row].id as it counts
// row, and its model and procedure arrays run in the same order. Swapping two entries here alone
// would bind a field to the wrong model. The x positions are those of strip 0.
const LayoutRow kStripRows[] = {
    {kIdLocalSource, 10, 86, 34, 12, kSourceTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {ChannelId_Delay(0), 10, 173, 34, 12, nullptr, nullptr, 0, 1, PaintReq_ValueUnit, nullptr},
    {ChannelId_OutLevel(0), 10, 195, 34, 12, nullptr, nullptr, 0, 0, PaintReq_Level, nullptr},
    {kIdChannelInput, 10, 214, 34, 19, nullptr, nullptr, 0, 0, PaintReq_ChannelNumberSmall, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

const LayoutRow kPairRows[] = {
    {kIdLocalPairLevel, 9, 40, 54, 12, nullptr, nullptr, 0, 0, PaintReq_LevelDb, nullptr},
    {kIdLocalPairOn, 67, 40, 14, 12, nullptr, nullptr, 0, 0, 0, nullptr},
    {kIdLocalSingleLevel, 133, 63, 53, 12, nullptr, nullptr, 0, 0, PaintReq_LevelDb, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

constexpr uint32_t kOnMark = kColourAlert;
constexpr int32_t kPairPitch = 76;
// The single level comes after the pairs' fields, where pair j has its level at index 2j and its
// switch at 2j + 1.
constexpr int kSingleLevel = kLocalPairFields - 1;

UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Self() { return &Local1Page.page.head; }
UiObject* StripObject(int k) { return &Local1Page.strips[k].panel.head; }
UiObject* StripField(int k, int row) { return &Local1Page.strips[k].field[row].head; }
UiObject* Pairs() { return &Local1Page.pairs.head; }

int Current() { return std::clamp(ChildList_CurrentIndex(&Local1Page.page.children), 0, kLocalPairSection); }
// Stops at row 2 because the row after it, the channel number, takes no focus.
int RowOf(int k) { return std::clamp(ChildList_CurrentIndex(&Local1Page.strips[k].panel.children), 0, 2); }
int PairFieldIndex() { return std::clamp(ChildList_CurrentIndex(&Local1Page.pairs.children), 0, kSingleLevel); }
int Partner(int k) { return k % 2 == 0 ? k + 1 : k - 1; }

void SetFocus(UiObject* field, bool on)
{
    Ui_Send(field, UiMsg_Set, UiProp_Focus, on ? 1 : 0, 0);
    Ui_Send(field, UiMsg_Paint, 0, 0, 0);
}

// Focus on (or off) the current field: a row below the source of a linked pair is one field
// across both strips.
void MarkFocus(bool on)
{
    const int i = Current();
    if (i == kLocalPairSection) {
        SetFocus(&Local1Page.pairField[PairFieldIndex()].head, on);
        return;
    }
    const int r = RowOf(i);
    SetFocus(StripField(i, r), on);
    // Row 0, the source, stays separate per strip even in a linked pair. For the rows below, the
    // partner's selection is first brought to the same row, so a later MarkFocus(false) from
    // either strip clears both marks.
    if (r > 0 && LocalView_SlotLinked(i)) {
        const int p = Partner(i);
        ChildList_Select(&Local1Page.strips[p].panel.children, r, nullptr);
        SetFocus(StripField(p, r), on);
    }
}

void SelectStrip(int k, int row)
{
    ChildList_Select(&Local1Page.page.children, k, nullptr);
    ChildList_Select(&Local1Page.strips[k].panel.children, row, nullptr);
}

// The pair section's focus moved to n by the panel's rule (hidden pairs passed over), without
// touching the focus marks, which MarkFocus sets.
void SelectPairField(int n)
{
    // Fetched before the selection moves, so that the clear below reaches the field being left and
    // not the new one. If the selection stays where it was, that field is unmarked until the
    // caller's MarkFocus(true).
    UiObject* current = &Local1Page.pairField[PairFieldIndex()].head;
    Panel_FocusChild(&Local1Page.pairs, n, false, nullptr);
    Ui_Send(current, UiMsg_Set, UiProp_Focus, 0, 0);
}

intptr_t Input(intptr_t a, intptr_t b, intptr_t c)
{
    const int i = Current();
    if (a == UiProp_Value) {
        UiObject* target = i == kLocalPairSection ? Pairs() : StripObject(i);
        return Ui_Send(target, UiMsg_Adjust, a, b, c);
    }
    if (a != UiProp_FocusRow && a != UiProp_FocusColumn && a != UiProp_CurrentChannelStep) {
        return PageBase_Proc(Self(), UiMsg_Adjust, a, b, c);
    }
    MarkFocus(false);
    if (a == UiProp_FocusRow) {
        if (i < kLocalPairSection) {
            const int r = RowOf(i);
            // Up from row 0 leaves the strip for the pair section, on the field last selected
            // there; down stops at row 2. From row 1, b = 3 gives n = 4, which is cut to 2.
            const intptr_t n = r + b;
            if (n < 0) {
                ChildList_Select(&Local1Page.page.children, kLocalPairSection, nullptr);
            } else if (std::min<intptr_t>(n, 2) != r) {
                ChildList_Select(&Local1Page.strips[i].panel.children, static_cast<int32_t>(std::min<intptr_t>(n, 2)),
                                 nullptr);
            }
        } else if (b < 0) {
            // From top to bottom the page runs pair fields, single level, strips. Up asks for the
            // first pair field; down goes from a pair field to the single level, and from there to
            // the source row of strip 0.
            SelectPairField(0);
        } else if (PairFieldIndex() == kSingleLevel) {
            SelectStrip(0, 0);
        } else {
            SelectPairField(kSingleLevel);
        }
    } else if (i == kLocalPairSection) {
        const intptr_t n = PairFieldIndex() + b;
        if (n < kLocalPairFields) {
            SelectPairField(static_cast<int>(std::max<intptr_t>(n, 0)));
        } else {
            SelectStrip(0, RowOf(0));
        }
    } else {
        const int m = LocalView_MappedRun();
        const int r = RowOf(i);
        intptr_t t = i + b;
        if (t < 0) {
            ChildList_Select(&Local1Page.page.children, kLocalPairSection, nullptr);
            SelectPairField(kSingleLevel);
        } else if (t < m) {
            // MarkFocus covers both strips of a linked pair below the source row, so a single step
            // must go one further to leave the pair. With strips 0 and 1 linked and at least three
            // mapped, +1 from strip 0 gives 1, then 2; -1 from strip 2 gives 1, then 0. The clamp
            // holds the result inside the mapped run. On the source row the strips are separate
            // stops and no extra step is made.
            if (LocalView_SlotLinked(static_cast<int>(t)) && r > 0) {
                t = std::clamp<intptr_t>(b >= 1 ? t + 1 : t - 1, 0, m - 1);
            }
            if (t != i) {
                SelectStrip(static_cast<int>(t), r);
            }
        }
    }
    // Also needed when nothing moved, because the mark was taken off above.
    MarkFocus(true);
    return b;
}

void UpdatePairFields()
{
    for (int j = 0; j < kLocalPairs; ++j) {
        // The even slot of a pair decides for both of its fields. Hidden stops their normal
        // drawing and NoFocus takes them out of focus moves; the single level is not touched here,
        // so it stays available whatever is mapped.
        const bool hidden = LocalView_Slot(2 * j) < 0;
        for (int f : {2 * j, 2 * j + 1}) {
            Ui_Send(&Local1Page.pairField[f].head, UiMsg_Set, UiProp_Hidden, hidden ? 1 : 0, 0);
            Ui_Send(&Local1Page.pairField[f].head, UiMsg_Set, UiProp_NoFocus, hidden ? 1 : 0, 0);
        }
    }
}

void RestoreFocus()
{
    const int i = Current();
    if (i == kLocalPairSection) {
        // A pair hidden since the focus was put there gives the focus to the first field shown.
        if (Local1Page.pairField[PairFieldIndex()].frame.hidden != 0) {
            int first = 0;
            while (first < kSingleLevel && Local1Page.pairField[first].frame.hidden != 0) {
                ++first;
            }
            ChildList_Select(&Local1Page.pairs.children, first, nullptr);
        }
        MarkFocus(true);
        return;
    }
    // A strip outside the mapped run gets no mark. Its selection is kept, so the mark returns once
    // the run reaches that strip again.
    if (i < LocalView_MappedRun()) {
        MarkFocus(true);
    }
}

intptr_t Activate(int msg, intptr_t a, intptr_t b)
{
    // The order matters: the mapping fills the slots that the pair fields, the links and the focus
    // read. On UiMsg_Activate the pair section calls UpdatePairFields in its own procedure, so the
    // call here serves the update path. The focus comes last because it looks at the hidden flags.
    const intptr_t answer = LocalView_MapPage(Self(), &StripObject, msg, a, b);
    if (msg != UiMsg_Activate) {
        UpdatePairFields();
    }
    LocalView_OpenLinks();
    RestoreFocus();
    return answer;
}

void PaintParts(int msg)
{
    if (msg == UiMsg_Paint) {
        // The background has to go first, since it would cover the parts drawn after it. The fill
        // then blanks the header of a pair whose even slot is empty; for j = 1 it starts at x 8 +
        // 76 = 84.
        Ui_Paint(UiMsg_Paint, PaintReq_Background, kImageLocal1, 0);
        for (int j = 0; j < kLocalPairs; ++j) {
            if (LocalView_Slot(2 * j) < 0) {
                UiRect header{8 + kPairPitch * j, 20, 74, 11};
                Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourBody, header);
            }
        }
    }
    Ui_Send(&LocalMeterBank.panel.head, msg, 0, 0, 0);
    Ui_Send(Pairs(), msg, 0, 0, 0);
    for (int k = 0; k < kLocalInputs; ++k) {
        Ui_Send(StripObject(k), msg, 0, 0, 0);
    }
}

void PaintWhole(UiObject*, intptr_t, intptr_t) { PaintParts(UiMsg_Paint); }

// The whole page goes through the painter's page paint, which draws only what changed.
void Paint(int msg)
{
    if (msg == UiMsg_Paint) {
        ScreenPainter_PaintPage(Self(), &PaintWhole, Self(), 0, 0);
        return;
    }
    PaintParts(msg);
}

// rowId selects the descriptor row shared by one kind of parameter, while id is the model's own
// number: the level with j = 1 uses row kIdLocalPairLevel and id kIdLocalPairLevel + 1.
void AttachModel(ParamModel* m, UiProc proc, int32_t rowId, int32_t id, UiObject* owner)
{
    ParamModel_Create(m, proc, proc != nullptr ? &ParamModel_Proc : nullptr, owner);
    Ui_SetDescriptors(&m->head, rowId, kLocalRows);
    Ui_SetPointer(&m->head, UiProp_NotifyTarget, Hub());
    Ui_Attach(&m->head, id, &ChannelParamLink_Proc);
}

void BuildStrip(int k)
{
    Local1StripRecord& s = Local1Page.strips[k];
    Panel_Create(&s.panel, &Local1Strip_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&s.panel.head, UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), &s.panel.head);
    AttachModel(&LocalSourceChoice[k], &EncoderAccel_Proc, kIdLocalSource, kIdLocalSource + k, nullptr);
    // Channel k is just a first binding; StripBind replaces the last three once the strip is
    // mapped. The source model belongs to the strip and stays with it whatever channel it shows.
    UiObject* models[kLocal1StripRows] = {&LocalSourceChoice[k].head, &ChannelParams.delay[k].head,
                                          &ChannelParams.outLevel[k].head, &ChannelInput.elements[k].head};
    const UiProc procs[kLocal1StripRows] = {&SourceField_Proc, &LocalStripField_Proc, &LocalStripField_Proc,
                                            &Local1NumberField_Proc};
    for (int row = 0; row < kLocal1StripRows; ++row) {
        ValueField* f = &s.field[row];
        const bool number = row == Local1Row_Channel;
        ValueField_Create(f, procs[row], &ValueField_Proc, &s.panel.head);
        Ui_Append(&s.panel.head, &f->head);
        Ui_SetLayout(&f->head, kStripRows[row].id, kStripRows);
        Ui_SetPointer(&f->head, UiProp_Binding, models[row]);
        Ui_SetPointer(&f->head, UiProp_Style, number ? &kNumberFieldStyle : &kFieldStyle);
        // Added after Ui_SetLayout, which places the field at the position of strip 0.
        f->frame.x += kLocalStripPitch * k;
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Align, row == Local1Row_Source ? 0 : 1, 0);
        if (number) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_NoFocus, 1, 0);
        }
    }
    ChildList_Select(&s.panel.children, 0, nullptr);
}

void BuildPairs()
{
    Local1PageRecord& p = Local1Page;
    Panel_Create(&p.pairs, &Local1PairSection_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&p.pairs.head, UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), &p.pairs.head);
    for (int i = 0; i < kLocalPairFields; ++i) {
        const bool single = i == kSingleLevel;
        // With two or more pairs, field 3 gives j = 1 and on = true, hence descriptor row
        // kIdLocalPairOn and id kIdLocalPairOn + 1. The last field keeps j = 0, so it is not
        // shifted and its id has no pair number added.
        const int j = single ? 0 : i / 2;
        const bool on = !single && i % 2 == 1;
        const int32_t rowId = single ? kIdLocalSingleLevel : (on ? kIdLocalPairOn : kIdLocalPairLevel);
        const int32_t id = single ? kIdLocalSingleLevel : rowId + j;
        ValueField* f = &p.pairField[i];
        ValueField_Create(f, on ? &PairOnField_Proc : &PairLevelField_Proc, &ValueField_Proc, &p.pairs.head);
        Ui_SetLayout(&f->head, rowId, kPairRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        f->frame.x += kPairPitch * j;
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        AttachModel(&p.pairModel[i], &EncoderAccel_Proc, rowId, id, &f->head);
        Ui_SetPointer(&f->head, UiProp_Binding, &p.pairModel[i].head);
        Ui_Append(&p.pairs.head, &f->head);
    }
    ChildList_Select(&p.pairs.children, 0, nullptr);
}

bool Holds(const Frame& f, int x, int y) { return f.x <= x && x <= f.x + f.width && f.y <= y && y <= f.y + f.height; }

}  // namespace

// ---- Fields -----------------------------------------------------------------------------------

intptr_t SourceField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (LocalField_ClearIfHidden(object, msg)) {
        return 0;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t PairLevelField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return SourceField_Proc(object, msg, a, b, c);
}

// The pair's switch clears its place when hidden, where the mute box draws nothing: a field
// paint of its own each.
intptr_t PairOnField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* f = ValueField_Of(object);
    switch (msg) {
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        if (LocalField_ClearIfHidden(object, msg)) {
            return 0;
        }
        UiRect r = Frame_Rect(f->frame);
        const intptr_t painted = ValueField_Proc(object, msg, a, b, c);
        // The mark lies over the field's own painting, so it comes second, and it is left out when
        // the base answers 0. Values 1 and 2 both show it. Two pixels stay free on each side: a 14
        // by 12 field gets a 10 by 8 mark.
        if (painted != 0 && f->model != nullptr && Ui_Send(f->model, UiMsg_Get, UiProp_Value) != 0) {
            UiRect inner{r.x + 2, r.y + 2, r.w - 4, r.h - 4};
            Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kOnMark, inner);
        }
        return painted;
    }
    case UiMsg_Ok:
        if (f->model != nullptr && f->frame.hidden == 0) {
            // Off and on by OK (2 back to 1); the encoder reaches 2.
            const intptr_t v = Ui_Send(f->model, UiMsg_Get, UiProp_Value);
            Ui_Send(object, UiMsg_Set, UiProp_Value, v != 0 ? v - 1 : 1, 0);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    default: return ValueField_Proc(object, msg, a, b, c);
    }
}

intptr_t Local1PairSection_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Activate) {
        UpdatePairFields();
    }
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        ChildList_SendAll(&Local1Page.pairs.children, msg, 0, 0, 0);
        return 1;
    }
    return Panel_Proc(object, msg, a, b, c);
}

namespace {

intptr_t StripBind(int k, intptr_t ch)
{
    if (ch < 0 || ch >= kStatusChannels) {
        return 0;
    }
    Local1StripRecord& s = Local1Page.strips[k];
    Ui_SetPointer(&s.field[Local1Row_Delay].head, UiProp_Binding, &ChannelParams.delay[ch].head);
    Ui_SetPointer(&s.field[Local1Row_OutLevel].head, UiProp_Binding, &ChannelParams.outLevel[ch].head);
    if (s.field[Local1Row_Channel].model != &ChannelInput.elements[ch].head) {
        Ui_SetPointer(&s.field[Local1Row_Channel].head, UiProp_Binding, &ChannelInput.elements[ch].head);
    }
    return 1;
}

intptr_t Local1Strip_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    int k = -1;
    for (int i = 0; i < kLocalInputs; ++i) {
        if (object == StripObject(i)) {
            k = i;
        }
    }
    // For a strip, the binding value b is a channel number sent by LocalInputMap, not a pointer as
    // it is for a field.
    if (k >= 0 && msg == UiMsg_Set && a == UiProp_Binding) {
        return StripBind(k, b);
    }
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        ChildList_SendAll(&Panel_Of(object)->children, msg, 0, 0, 0);
        return 1;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// The number field of an output strip: as on the input page, blanked a row higher when hidden.
intptr_t Local1NumberField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        return LocalChannelNumber_Paint(object, msg, a, b, c, true);
    }
    return LocalChannelField_Proc(object, msg, a, b, c);
}

}  // namespace

// ---- The page ---------------------------------------------------------------------------------

intptr_t Local1Page_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_PageChannel) {
            const int i = Current();
            return i == kLocalPairSection ? -1 : LocalView_Slot(i);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Adjust: return Input(a, b, c);
    case UiMsg_Activate: return Activate(msg, a, b);
    case UiMsg_Update:
        Ui_Send(&DeviceListObject.head, UiMsg_Update, 0, 0, 0);
        Ui_Send(&LocalMeterBank.panel.head, UiMsg_Update, a, b, 0);
        // The remap has to precede the paint, which would otherwise show the strips of the
        // previous mapping.
        Activate(msg, a, b);
        Paint(UiMsg_Paint);
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: Paint(msg); return 1;
    case UiMsg_Ok:
        if (Current() == kLocalPairSection) {
            return Ui_Send(&Local1Page.pairField[PairFieldIndex()].head, msg, a, b, c);
        }
        return 0;
    case UiMsg_Build:
        // Child indices serve as strip numbers, so the strips go in first and the pair section
        // follows as child kLocalPairSection. The meter bank is appended last to leave those
        // indices alone; it is shared with the input page, whose build creates it.
        for (int k = 0; k < kLocalInputs; ++k) {
            BuildStrip(k);
        }
        BuildPairs();
        ChildList_Select(&Local1Page.page.children, kLocalPairSection, nullptr);
        Ui_Append(object, &LocalMeterBank.panel.head);
        return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

UiObject* Local1Page_Object() { return Self(); }

void Local1Page_Init(UiObject* owner)
{
    Local1Page = Local1PageRecord{};
    for (ParamModel& m : LocalSourceChoice) {
        m = ParamModel{};
    }
    PageRecord_InitStatic(&Local1Page.page, &Local1Page_Proc, owner, kImageLocal1);
}

// Answers 1 when a field was hit and the focus moved to it, else 0. Hidden pair fields, the
// channel number row and strips outside the mapped run do not count as hits.
int Local1Page_HitTest(int x, int y)
{
    for (int i = 0; i < kLocalPairFields; ++i) {
        const Frame& f = Local1Page.pairField[i].frame;
        if (f.hidden == 0 && Holds(f, x, y)) {
            // Has to come before the selection changes, because MarkFocus works on whatever is
            // selected at that moment.
            MarkFocus(false);
            ChildList_Select(&Local1Page.page.children, kLocalPairSection, nullptr);
            SelectPairField(i);
            MarkFocus(true);
            return 1;
        }
    }
    for (int k = 0; k < LocalView_MappedRun(); ++k) {
        for (int row = 0; row < Local1Row_Channel; ++row) {
            if (Holds(Local1Page.strips[k].field[row].frame, x, y)) {
                MarkFocus(false);
                SelectStrip(k, row);
                MarkFocus(true);
                return 1;
            }
        }
    }
    return 0;
}
