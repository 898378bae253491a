/*
 * Maps this unit's inputs to the channels they feed and runs the Local view, a switcher that shows
 * an input page or an output page by I/O mode. LocalViewGroup_Create resets and sets up the
 * records, and the Build message then adds the pages and the slot models. On activation or update
 * a page calls LocalView_MapPage, which refills LocalInputSlots and sends each mapped strip its
 * channel number; after that the links are opened and the focus is restored from the new slots.
 * Both pages share those slots, the meter bank and several of the field procedures here.
 */
#include "pages/local/LocalView.h"

#include "RORiv/Node/LocalNode.h"
#include "device/bridge/ParamBridge.h"
#include "device/services/VQMeter.h"
#include "pages/channel/ChannelBar.h"
#include "pages/channel/ChannelPage.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/eq/EqParamStore.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

Switcher LocalViewGroup;
Local0PageRecord Local0Page;
ParamModel LocalInputSlots[kLocalInputs];

namespace {

LocalViewHooks g_hooks;

const ParamDescriptor kSlotRows[] = {{kIdLocalSlot, 0, 0, 63, 0, {}}, {kParamDescriptorEnd, 0, 0, 0, 0, {}}};

// The first four entries follow the LocalRow_ indices, because BuildStrip reads
// kStripRows[row].id; the icon entry is found by its id alone. The x positions are those of strip
// 0.
const LayoutRow kStripRows[] = {
    {ChannelId_InLevel(0), 10, 40, 34, 14, nullptr, nullptr, 0, 0, PaintReq_Level, nullptr},
    {ChannelId_Delay(0), 10, 130, 34, 14, nullptr, nullptr, 0, 1, PaintReq_ValueUnit, nullptr},
    {ChannelId_OutLevel(0), 10, 154, 34, 14, nullptr, nullptr, 0, 0, PaintReq_Level, nullptr},
    {kIdChannelInput, 10, 213, 34, 19, nullptr, nullptr, 0, 0, PaintReq_ChannelNumberSmall, nullptr},
    {kIdChannelIcon, 9, 175, 30, 30, nullptr, nullptr, 0, 0, 0, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// The panel body: blanks the header of an input without a channel. Hidden fields restore the
// page's own picture instead, which matches the body wherever the picture has nothing.

UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Self() { return &Local0Page.page.head; }
UiObject* Group() { return &LocalViewGroup.head; }
UiObject* StripObject(int k) { return &Local0Page.strips[k].panel.head; }
UiObject* StripField(int k, int row) { return &Local0Page.strips[k].field[row].head; }

bool ValidChannel(int32_t ch) { return ch >= 0 && ch < kStatusChannels; }

void DefaultUnitName(char* out, size_t size)
{
    char name[LOCAL_NODE_NAME_SIZE] = {};
    uint32_t serial = 0;
    LocalNode_GetInfo(name, &serial);
    Ui_CopyText(out, size, name);
}

int32_t DefaultIoMode()
{
    int32_t v = 0;
    return ParamBridge_Get(static_cast<uint32_t>(kIdIoMode), &v) >= 0 ? v : 0;
}

int CurrentStrip()
{
    const int i = ChildList_CurrentIndex(&Local0Page.page.children);
    // The meter bank is a child of the page too, created after the strips; the clamp keeps the
    // index usable as a strip number.
    return std::clamp(i, 0, kLocalInputs - 1);
}
int RowOf(int k) { return std::clamp(ChildList_CurrentIndex(&Local0Page.strips[k].panel.children), 0, 2); }

void FocusField(int k, int row, bool on)
{
    UiObject* f = StripField(k, row);
    Ui_Send(f, UiMsg_Set, UiProp_Focus, on ? 1 : 0, 0);
    Ui_Send(f, UiMsg_Paint, 0, 0, 0);
}

void SelectRow(int k, int row) { ChildList_Select(&Local0Page.strips[k].panel.children, row, nullptr); }

int Partner(int k) { return k % 2 == 0 ? k + 1 : k - 1; }

// Moves the page's focus from where it is to row `row` of strip t (a linked pair as one).
void MoveFocus(int t, int row)
{
    const int i = CurrentStrip();
    const int r = RowOf(i);
    FocusField(i, r, false);
    if (LocalView_SlotLinked(i)) {
        FocusField(Partner(i), RowOf(Partner(i)), false);
    }
    if (LocalView_SlotLinked(t)) {
        // A linked pair is selected by its even strip: a target of 5 becomes 4, and then both 4
        // and 5 are marked.
        t -= t % 2;
        ChildList_Select(&Local0Page.page.children, t, nullptr);
        for (int s : {t, t + 1}) {
            SelectRow(s, row);
            FocusField(s, row, true);
        }
        return;
    }
    ChildList_Select(&Local0Page.page.children, t, nullptr);
    SelectRow(t, row);
    FocusField(t, row, true);
}

void RestoreFocus()
{
    const int i = CurrentStrip();
    const int32_t ch = LocalView_Slot(i);
    if (ch < 0) {
        return;
    }
    const int r = RowOf(i);
    FocusField(i, r, true);
    const int p = Partner(i);
    // The partner is brought to the same row even when it is not linked, and its mark is set or
    // cleared by the link state. This removes a mark left over from a link that has since been
    // undone.
    SelectRow(p, r);
    FocusField(p, r, Status_PairLink(ch) != 0);
}

intptr_t Input(intptr_t a, intptr_t b, intptr_t c)
{
    if (a == UiProp_Value) {
        return Ui_Send(StripObject(CurrentStrip()), UiMsg_Adjust, a, b, c);
    }
    if (a == UiProp_FocusRow) {
        int i = CurrentStrip();
        const bool linked = LocalView_SlotLinked(i);
        if (linked) {
            i -= i % 2;
        }
        const int r = RowOf(i);
        const int n = static_cast<int>(std::clamp<intptr_t>(r + b, 0, 2));
        if (n == r) {
            return n;
        }
        FocusField(i, r, false);
        SelectRow(i, n);
        FocusField(i, n, true);
        if (linked) {
            FocusField(i + 1, RowOf(i + 1), false);
            SelectRow(i + 1, n);
            FocusField(i + 1, n, true);
        }
        return n;
    }
    if (a == UiProp_FocusColumn || a == UiProp_CurrentChannelStep) {
        const int i = CurrentStrip();
        const int m = LocalView_MappedRun();
        // The inner max keeps the upper bound at 0 when nothing is mapped, because std::clamp
        // needs a low bound that is not above the high one.
        int t = static_cast<int>(std::clamp<intptr_t>(i + b, 0, std::max(m - 1, 0)));
        if (t == i || m == 0) {
            return b;
        }
        if (LocalView_SlotLinked(t)) {
            // A step that lands in a linked pair goes one further, so that leaving a pair is not
            // caught on its partner: with 0 and 1 linked, +1 from 0 gives 1, then 2 if that is
            // mapped. With nothing beyond, the clamp gives 1 and MoveFocus returns to 0. Entering
            // a linked 2 and 3 from strip 1 gives 3, which MoveFocus brings back to 2.
            t = std::clamp(b >= 1 ? t + 1 : t - 1, 0, m - 1);
        }
        MoveFocus(t, RowOf(i));
        return b;
    }
    return PageBase_Proc(Self(), UiMsg_Adjust, a, b, c);
}

intptr_t Activate(int msg, intptr_t a, intptr_t b)
{
    const intptr_t answer = LocalView_MapPage(Self(), &StripObject, msg, a, b);
    LocalView_OpenLinks();
    RestoreFocus();
    return answer;
}

void PaintParts(int msg, intptr_t a, intptr_t b)
{
    if (msg == UiMsg_Paint) {
        Ui_Paint(UiMsg_Paint, PaintReq_Background, kImageLocal0, 0);
        for (int k = 0; k < kLocalInputs; ++k) {
            if (LocalView_Slot(k) < 0) {
                UiRect header{9 + kLocalStripPitch * k, 20, 36, 11};
                Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourBody, header);
            }
        }
    }
    Ui_Send(&LocalMeterBank.panel.head, msg, a, b, 0);
    for (int k = 0; k < kLocalInputs; ++k) {
        Ui_Send(StripObject(k), msg, LocalView_Slot(k) >= 0 ? 1 : 0, 0, 0);
    }
}

void PaintWhole(UiObject*, intptr_t a, intptr_t b) { PaintParts(UiMsg_Paint, a, b); }

// The whole page goes through the painter's page paint, which draws only what changed.
void Paint(int msg, intptr_t a, intptr_t b)
{
    if (msg == UiMsg_Paint) {
        ScreenPainter_PaintPage(Self(), &PaintWhole, Self(), a, b);
        return;
    }
    PaintParts(msg, a, b);
}

void BuildStrip(int k)
{
    Local0StripRecord& s = Local0Page.strips[k];
    Panel_Create(&s.panel, &Local0Strip_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&s.panel.head, UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), &s.panel.head);
    ParamModel* arrays[3] = {ChannelParams.inLevel, ChannelParams.delay, ChannelParams.outLevel};
    for (int row = 0; row < kLocalStripRows; ++row) {
        ValueField* f = &s.field[row];
        const bool number = row == LocalRow_Channel;
        ValueField_Create(f, number ? &LocalChannelField_Proc : &LocalStripField_Proc, &ValueField_Proc, &s.panel.head);
        Ui_Append(&s.panel.head, &f->head);
        Ui_SetLayout(&f->head, kStripRows[row].id, kStripRows);
        // arrays has three entries, for rows 0 to 2, so the number row must be split off before
        // arrays[row] is read.
        UiObject* model = number ? &ChannelInput.elements[k].head : &arrays[row][k].head;
        Ui_SetPointer(&f->head, UiProp_Binding, model);
        Ui_SetPointer(&f->head, UiProp_Style, number ? &kNumberFieldStyle : &kFieldStyle);
        f->frame.x += kLocalStripPitch * k;
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        if (number) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_NoFocus, 1, 0);
        }
    }
    ValueField* badge = &s.badge;
    ValueField_Create(badge, &ChannelBadge_Proc, &ValueField_Proc, &s.panel.head);
    Ui_Append(&s.panel.head, &badge->head);
    Ui_SetLayout(&badge->head, kIdChannelIcon, kStripRows);
    Ui_SetPointer(&badge->head, UiProp_Style, &kFieldStyle);
    badge->frame.x += kLocalStripPitch * k;
    // Bound to the slot itself and not to a channel's model, so the badge follows a new mapping
    // through the slot's value without being bound again.
    Ui_SetPointer(&badge->head, UiProp_Binding, &LocalInputSlots[k].head);
    Ui_Send(&badge->head, UiMsg_Set, UiProp_NoFocus, 1, 0);
    SelectRow(k, 0);
}

int StripOf(UiObject* strip)
{
    for (int k = 0; k < kLocalInputs; ++k) {
        if (strip == StripObject(k)) {
            return k;
        }
    }
    return -1;
}

}  // namespace

// ---- Hooks and slots --------------------------------------------------------------------------

void LocalView_SetHooks(const LocalViewHooks& hooks) { g_hooks = hooks; }

// The answer doubles as the child index in the group: 0 is the input page, 1 the output page.
// Another mode, such as 2, counts as 0.
int32_t LocalView_IoMode()
{
    const int32_t mode = g_hooks.ioMode != nullptr ? g_hooks.ioMode() : DefaultIoMode();
    return mode == 1 ? 1 : 0;
}

void LocalView_UnitName(char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    // Leaves an empty text if the hook writes nothing. The terminator set after the hook closes a
    // name that filled the whole buffer.
    out[0] = '\0';
    if (g_hooks.unitName != nullptr) {
        g_hooks.unitName(out, size);
        out[size - 1] = '\0';
    } else {
        DefaultUnitName(out, size);
    }
}

void LocalView_SelectChannels(int32_t n, const int32_t* channels)
{
    if (g_hooks.selectChannels != nullptr) {
        g_hooks.selectChannels(n, channels);
    } else {
        Meter_SelectChannels(n, channels);
    }
}

// A number outside the strips gets -1, just like a slot without a valid channel, so callers need
// one sign test for both.
int32_t LocalView_Slot(int k)
{
    if (k < 0 || k >= kLocalInputs) {
        return -1;
    }
    const int32_t ch = LocalInputSlots[k].value;
    return ValidChannel(ch) ? ch : -1;
}

// Counts mapped slots up to the first gap: with slots 0, 1 and 3 filled the run is 2. Column moves
// and hit tests are bounded by this, so strip 3 is shown but passed over by them until slot 2 is
// filled.
int LocalView_MappedRun()
{
    int m = 0;
    while (m < kLocalInputs && LocalView_Slot(m) >= 0) {
        ++m;
    }
    return m;
}

bool LocalView_SlotLinked(int k)
{
    const int32_t ch = LocalView_Slot(k);
    return ch >= 0 && Status_PairLink(ch) != 0;
}

// Rebuilds the slots from the channel inputs. A channel belongs to input k when it is present, its
// input number is k and its input text equals this unit's name; the lowest such channel wins. If
// channels 3 and 7 both use input 2 of this unit, slot 2 holds 3.
void LocalInputMap(UiObject* const strips[kLocalInputs])
{
    char unit[kStatusNameSize] = {};
    LocalView_UnitName(unit, sizeof unit);
    // The slots are emptied and the strips hidden first, so an input that has lost its channel
    // does not keep the old one.
    for (int k = 0; k < kLocalInputs; ++k) {
        LocalInputSlots[k].value = -1;
        Ui_Send(strips[k], UiMsg_Set, UiProp_Hidden, 1, 0);
    }
    for (int k = 0; k < kLocalInputs; ++k) {
        for (int ch = 0; ch < kStatusChannels; ++ch) {
            const ParamModel& input = ChannelInput.elements[ch];
            if (Status_Present(ch) == 1 && input.value == k && input.text != nullptr &&
                std::strncmp(input.text, unit, kStatusNameSize) == 0) {
                LocalInputSlots[k].value = ch;
                Ui_Send(strips[k], UiMsg_Set, UiProp_Binding, ch, 0);
                Ui_Send(strips[k], UiMsg_Set, UiProp_Hidden, 0, 0);
                break;
            }
        }
    }
}

// Answers true just when it has dealt with the message, so that callers stop there. A hidden field
// still handles messages other than the two paints.
bool LocalField_ClearIfHidden(UiObject* field, int msg)
{
    const auto* f = ValueField_Of(field);
    if ((msg != UiMsg_Paint && msg != UiMsg_PaintFocus) || f->frame.hidden == 0) {
        return false;
    }
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, Frame_Rect(f->frame));
    return true;
}

// The strip function yields the page's own strip objects, which lets both pages share one mapping.
// The slots are filled before the page base sees the message, so whatever it does with the strips
// meets the new bindings.
intptr_t LocalView_MapPage(UiObject* page, UiObject* (*strip)(int k), int msg, intptr_t a, intptr_t b)
{
    UiObject* strips[kLocalInputs];
    for (int k = 0; k < kLocalInputs; ++k) {
        strips[k] = strip(k);
    }
    LocalInputMap(strips);
    return PageBase_Proc(page, msg, a, b, Ui_Word(&ParamNotifyHub.head));
}

void LocalView_OpenLinks()
{
    // Visits the slots one by one rather than stopping at LocalView_MappedRun, so a channel after
    // a gap gets its links too.
    for (int k = 0; k < kLocalInputs; ++k) {
        const int32_t ch = LocalView_Slot(k);
        if (ch < 0) {
            continue;
        }
        ChannelParamLink_Proc(nullptr, UiMsg_Activate, 1, ch, 0);
        ChannelStateLink_Proc(nullptr, UiMsg_Activate, 1, ch, 0);
        if (EqParamStore_IsBuilt()) {
            Ui_Subscribe(Hub(), DynEqId_Type(ch), &EqParams.link);
        }
    }
}

// Values are in tenths: -125 with offset 0 prints -12.5. The minimum is compared before the offset
// is added and prints Off.
void LocalLevel_Format(int32_t value, int32_t minimum, int32_t offset, char* out, size_t size)
{
    if (out == nullptr || size == 0) {
        return;
    }
    if (value == minimum) {
        std::snprintf(out, size, "Off");
    } else {
        std::snprintf(out, size, "%.1f", (value + offset) * 0.1);
    }
}

// ---- Fields -----------------------------------------------------------------------------------

intptr_t LocalStripField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (LocalField_ClearIfHidden(object, msg)) {
        return 0;
    }
    auto* f = ValueField_Of(object);
    // b is the buffer size and c its address; a size of 0 or less falls back to
    // kUiTextCopyDefault. Without a model or a descriptor the answer is 0 and the buffer is left
    // as it was.
    if (msg == UiMsg_Get && a == UiProp_Text && c != 0) {
        auto* m = ParamModel_Of(f->model);
        if (m == nullptr || m->descriptor == nullptr) {
            return 0;
        }
        LocalLevel_Format(m->value, m->descriptor->minimum, m->descriptor->offset, Ui_Ptr<char>(c),
                          b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault);
        return 1;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

namespace {

// The channel the number field names: the channel fed by its element's input of this unit.
int32_t NumberChannel(UiObject* field)
{
    auto* f = ValueField_Of(field);
    auto* m = ParamModel_Of(f->model);
    if (m == nullptr) {
        return -1;
    }
    char unit[kStatusNameSize] = {};
    LocalView_UnitName(unit, sizeof unit);
    return ChannelInput_FindChannel(m->value, unit);
}

}  // namespace

intptr_t LocalChannelNumber_Paint(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c, bool outputPage)
{
    auto* f = ValueField_Of(object);
    if (f->frame.hidden != 0) {
        UiRect r = Frame_Rect(f->frame);
        // The offsets make up for the different layouts: y is 213 in this file's table and 214 in
        // the output page's, so both blanks start at 212 and are 20 high.
        r = outputPage ? UiRect{r.x, r.y - 2, r.w, r.h + 1} : UiRect{r.x, r.y - 1, r.w, r.h + 1};
        Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
        return 0;
    }
    const intptr_t answer = ValueField_Proc(object, msg, a, b, c);
    auto* m = ParamModel_Of(f->model);
    const int32_t ch = m != nullptr ? m->id - kIdChannelInput : -1;
    // Just the even channel of a linked pair draws the joining mark, so it is not drawn again by
    // the partner's field.
    if (ValidChannel(ch) && ch % 2 == 0 && Status_PairLink(ch) == 1) {
        const int32_t v = Status_Input(ch);
        if (v >= 0 && v < kLocalInputs) {
            // Placed by input number, not by the field's frame: for input 0 the bar takes x 45 to
            // 47, to the right of a number field at x 10 with width 34. The slash, x 40 to 46,
            // overlaps the bar and is therefore drawn second.
            UiRect bar{45 + kLocalStripPitch * v, 211, 3, 22};
            Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourDark, bar);
            UiRect slash{40 + kLocalStripPitch * v, 213, 7, 18};
            Ui_PaintRect(UiMsg_Paint, PaintReq_ChannelSlash, 0, slash);
        }
    }
    return answer;
}

intptr_t LocalChannelField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        // The bound model holds an input number, and a plain read would give that; this field
        // answers with the channel fed by the input instead.
        if (a == UiProp_Value) {
            return NumberChannel(object);
        }
        break;
    case UiMsg_Update: {
        // An input that feeds no channel has no pair to poll.
        const int32_t ch = NumberChannel(object);
        if (ch < 0) {
            return 0;
        }
        if (Ui_Send(&::PairLink.head, UiMsg_Update, 1, ch, 0) != 0) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    }
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return LocalChannelNumber_Paint(object, msg, a, b, c, false);
    default: break;
    }
    return LocalStripField_Proc(object, msg, a, b, c);
}

namespace {

int32_t BadgeChannel(UiObject* badge)
{
    auto* f = ValueField_Of(badge);
    auto* m = ParamModel_Of(f->model);
    return m != nullptr && ValidChannel(m->value) ? m->value : -1;
}

intptr_t BadgePaint(UiObject* badge)
{
    auto* f = ValueField_Of(badge);
    const int32_t ch = BadgeChannel(badge);
    const UiRect r = Frame_Rect(f->frame);
    if (f->frame.hidden != 0 || ch < 0) {
        UiRect blank{r.x, r.y - 2, r.w + 6, r.h + 6};
        Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, blank);
        return 0;
    }
    // The same area as the blank above. Both have to change together, or a badge that becomes
    // hidden would leave an edge behind. The 30 by 30 field at y 175 gives a 36 by 36 box from y
    // 173.
    UiRect box{r.x, r.y - 2, r.w + 6, r.h + 6};
    Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, ChannelColour_Rgb565(ChannelColour.elements[ch].value), box);
    Ui_PaintWidget(UiMsg_Paint, PaintReq_Icon, ChannelIcon.elements[ch].value, badge);
    return 1;
}

}  // namespace

intptr_t ChannelBadge_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Channel) {
            return BadgeChannel(object);
        }
        break;
    case UiMsg_Activate: {
        const int32_t ch = BadgeChannel(object);
        if (ch >= 0) {
            // Refreshes icon and colour once, then subscribes to both, so that later changes
            // arrive as UiMsg_Notify and redraw the badge.
            Ui_Send(&ChannelIcon.head, UiMsg_Update, 1, ch, 0);
            Ui_Send(&ChannelColour.head, UiMsg_Update, 1, ch, 0);
            Ui_Subscribe(Hub(), kIdChannelIcon + ch, object);
            Ui_Subscribe(Hub(), kIdChannelColour + ch, object);
        }
        return 1;
    }
    case UiMsg_Notify:
    case UiMsg_Paint:
    case UiMsg_PaintFocus: return BadgePaint(object);
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t Local0Strip_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const int k = StripOf(object);
    if (k >= 0 && msg == UiMsg_Set && a == UiProp_Binding) {
        if (!ValidChannel(static_cast<int32_t>(b))) {
            return 0;
        }
        const int ch = static_cast<int>(b);
        Local0StripRecord& s = Local0Page.strips[k];
        Ui_SetPointer(&s.field[LocalRow_InLevel].head, UiProp_Binding, &ChannelParams.inLevel[ch].head);
        Ui_SetPointer(&s.field[LocalRow_Delay].head, UiProp_Binding, &ChannelParams.delay[ch].head);
        Ui_SetPointer(&s.field[LocalRow_OutLevel].head, UiProp_Binding, &ChannelParams.outLevel[ch].head);
        if (s.field[LocalRow_Channel].model != &ChannelInput.elements[ch].head) {
            Ui_SetPointer(&s.field[LocalRow_Channel].head, UiProp_Binding, &ChannelInput.elements[ch].head);
        }
        return 1;
    }
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        // A hidden strip blanks its fields; a shown one draws them over its frame.
        ChildList_SendAll(&Panel_Of(object)->children, msg, 0, 0, 0);
        return 1;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// ---- The input page and the group -------------------------------------------------------------

intptr_t Local0Page_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_PageChannel) {
            return LocalView_Slot(CurrentStrip());
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Adjust: return Input(a, b, c);
    case UiMsg_Activate: return Activate(msg, a, b);
    case UiMsg_Update:
        Ui_Send(&DeviceListObject.head, UiMsg_Update, 0, 0, 0);
        Ui_Send(&LocalMeterBank.panel.head, UiMsg_Update, a, b, 0);
        Activate(msg, a, b);
        Paint(UiMsg_Paint, 0, 0);
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: Paint(msg, a, b); return 1;
    case UiMsg_Build:
        // The strips go in before the meter bank so that a strip's child index is its number, as
        // CurrentStrip expects. The bank created here is the one the output page appends as well.
        for (int k = 0; k < kLocalInputs; ++k) {
            BuildStrip(k);
        }
        ChildList_Select(&Local0Page.page.children, 0, nullptr);
        LocalMeterBank_Create(object);
        return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

intptr_t LocalViewGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        // The page is chosen before the activation is passed on, so that it reaches the page that
        // fits the I/O mode.
        Switcher_Proc(object, UiMsg_Set, UiProp_Current, LocalView_IoMode(), 0);
        Switcher_Proc(object, msg, a, b, c);
        return 1;
    case UiMsg_Update:
        // The I/O mode changed elsewhere (another station, a unit) while the view is open: it
        // shows the other page as a visit would.
        if (Switcher_Proc(object, UiMsg_Get, UiProp_ChildIndex, 0, 0) != LocalView_IoMode()) {
            Ui_Send(object, UiMsg_Activate, 0, 0, 0);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
            return 1;
        }
        return Switcher_Proc(object, msg, a, b, c);
    case UiMsg_Build:
        // The order fixes the child indices that LocalView_IoMode answers with.
        Ui_Append(object, Self());
        Ui_Append(object, Local1Page_Object());
        // The slots are set up before Build goes on to the switcher, because the badges of the
        // input page bind to them. They share one descriptor row, so each gets its own id by hand,
        // and -1 marks it empty until the first mapping.
        for (int k = 0; k < kLocalInputs; ++k) {
            ParamModel* slot = &LocalInputSlots[k];
            ParamModel_Create(slot, &EncoderAccel_Proc, &ParamModel_Proc, object);
            Ui_SetDescriptors(&slot->head, kIdLocalSlot, kSlotRows);
            Ui_SetPointer(&slot->head, UiProp_NotifyTarget, Hub());
            slot->id = kIdLocalSlot + k;
            slot->value = -1;
        }
        Switcher_Proc(object, msg, a, b, c);
        return 1;
    default: return Switcher_Proc(object, msg, a, b, c);
    }
}

UiObject* LocalViewGroup_Create(UiObject* root)
{
    // Has to come first, since it overwrites the records that are set up below. Despite its name
    // it runs on each creation of the group.
    LocalView_ResetForTest();
    Switcher_InitStatic(&LocalViewGroup, &LocalViewGroup_Proc, root);
    PageRecord_InitStatic(&Local0Page.page, &Local0Page_Proc, Group(), kImageLocal0);
    Local1Page_Init(Group());
    return Group();
}

int LocalViewGroup_HitTest(int x, int y)
{
    if (Ui_Send(Group(), UiMsg_Get, UiProp_ChildIndex) == LocalSubPage_Outputs) {
        return Local1Page_HitTest(x, y);
    }
    // Covers the rows that take focus, within the mapped run. A hit on either strip of a linked
    // pair marks both, because MoveFocus treats them as one.
    for (int k = 0; k < LocalView_MappedRun(); ++k) {
        for (int row = 0; row < LocalRow_Channel; ++row) {
            const Frame& f = Local0Page.strips[k].field[row].frame;
            if (f.x <= x && x <= f.x + f.width && f.y <= y && y <= f.y + f.height) {
                MoveFocus(k, row);
                return 1;
            }
        }
    }
    return 0;
}

// An answer of 0 stands for no parameter: an empty strip on the input page, or a pair section
// whose selection is out of range. The pair section reads the id from the field's model, while a
// strip asks its field for UiProp_RowId.
int32_t LocalViewGroup_FocusedId()
{
    UiObject* page = nullptr;
    const intptr_t index = Ui_GetCurrentChild(Group(), &page);
    if (index == LocalSubPage_Outputs) {
        const int i = ChildList_CurrentIndex(&Local1Page.page.children);
        if (i == kLocalPairSection) {
            const int p = ChildList_CurrentIndex(&Local1Page.pairs.children);
            return p >= 0 && p < kLocalPairFields ? Local1Page.pairModel[p].id : 0;
        }
        const int k = std::clamp(i, 0, kLocalInputs - 1);
        const int r = std::clamp(ChildList_CurrentIndex(&Local1Page.strips[k].panel.children), 0, 2);
        return static_cast<int32_t>(Ui_Send(&Local1Page.strips[k].field[r].head, UiMsg_Get, UiProp_RowId));
    }
    const int k = CurrentStrip();
    return LocalView_Slot(k) < 0 ? 0 : static_cast<int32_t>(Ui_Send(StripField(k, RowOf(k)), UiMsg_Get, UiProp_RowId));
}

void LocalView_ResetForTest()
{
    LocalViewGroup = Switcher{};
    Local0Page = Local0PageRecord{};
    for (ParamModel& slot : LocalInputSlots) {
        slot = ParamModel{};
        // Set by hand, because 0 would be a valid channel.
        slot.value = -1;
    }
    Local1Page = Local1PageRecord{};
    LocalMeterBank = LocalMeterBankRecord{};
}
