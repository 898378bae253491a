/*
 * Builds and drives a row of meter strips, one per local input, each with a level bar, three band
 * bars, a limiter lamp, an input-select indicator and an output-level mark. LocalMeterBank_Create
 * comes first and leaves the strips without a channel. Activating the bank runs Show, which looks
 * up the channel of each input and activates its strip, and BindChannel then places the widgets
 * and subscribes them to the meter and parameter hubs. Presence notifications go through
 * OnPresence back to Show, while Update runs Refresh, which rebinds the band bars after a change
 * of dynamic-EQ type. Strips remember their channel and type in LocalMeterBank.
 */
#include "pages/channel/ChannelPage.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/channel/MeterBars.h"
#include "pages/eq/EqParamStore.h"
#include "pages/local/LocalView.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cmath>

// The single instance. StripIndex and InputSelectIndex find a strip by comparing addresses with
// this record, so the strip and indicator procedures bind channels just for objects that live in
// it.
LocalMeterBankRecord LocalMeterBank;

namespace {

// Places of strip 0 in I/O mode 0; mode 1 moves the bars and the lamp 43 pixels lower.
constexpr UiRect kStripRect{12, 59, 30, 62};
constexpr UiRect kLevelRect{12, 59, 7, 62};
// The 4-pixel bars stand one pixel apart. The last ends at 38 + 4 = 42 and the bars reach down to
// 78 + 43 = 121, the right and lower edges of the strip (12 + 30, 59 + 62).
constexpr int32_t kBandX[3] = {28, 33, 38};
constexpr int32_t kBandY = 78;
constexpr int32_t kBandW = 4;
constexpr int32_t kBandH = 43;
constexpr UiRect kLimiterRect{26, 59, 17, 7};
// The input-select indicator, above the strip: mode 1 moves it one pixel left, and odd inputs
// 22 pixels right, beside their pair's even input.
constexpr UiRect kInputSelectRect{12, 22, 7, 7};
constexpr int32_t kModeShift = 43;
constexpr int32_t kMarkX = 20;
// Indexed by the I/O mode. The mark does not use kModeShift: mode 1 puts it 44 pixels lower, not
// 43, and makes it 2 pixels shorter.
constexpr int32_t kMarkY[2] = {55, 99};
constexpr int32_t kMarkH[2] = {68, 66};

// One row serves all strips: it holds the place of strip 0 in mode 0. Create adds the strip's
// horizontal offset, and BindChannel sets y and height for the mode.
const LayoutRow kMarkRows[] = {
    {ChannelId_OutLevel(0), kMarkX, 55, 5, 68, nullptr, nullptr, 0, 0, 2, &LocalMeterStrip_DrawLevelBar},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

const FrameStyle g_barStyle{.colourA = kMeterFillPresent, .colourB = kColourFocus};
const FrameStyle g_markStyle{.marginX = 2, .colourA = kColourBody};
// The colour word holds the image the input-select indicator shows: none.
const FrameStyle g_inputSelectStyle{};

UiObject* ParamHub() { return &ParamNotifyHub.head; }
UiObject* MeterHub() { return &MeterNotifyHub.head; }
UiObject* BankObject() { return &LocalMeterBank.panel.head; }

UiRect Shifted(UiRect r, int k, int32_t dy)
{
    r.x += kLocalStripPitch * k;
    r.y += dy;
    return r;
}

void MakeBar(BarMeter* bar, UiObject* owner, int32_t minimum, int32_t direction)
{
    BarMeter_Create(bar, nullptr, nullptr, owner);
    Ui_SetPointer(&bar->head, UiProp_Style, &g_barStyle);
    Ui_Send(&bar->head, UiMsg_Set, UiProp_Min, minimum, 0);
    Ui_Send(&bar->head, UiMsg_Set, UiProp_Max, 0, 0);
    Ui_Send(&bar->head, UiMsg_Set, UiProp_Direction, direction, 0);
    // The bar rests at its minimum until a meter value arrives.
    bar->value = minimum;
    Ui_Append(owner, &bar->head);
}

int32_t DynType(int32_t ch)
{
    ParamModel* m = EqParamStore_Model(DynEqId_Type(ch));
    // A missing model counts as type 0, which BindBands shows as the 2-band type.
    return m != nullptr ? m->value : 0;
}

void SetHidden(UiObject* o, bool hidden) { Ui_Send(o, UiMsg_Set, UiProp_Hidden, hidden ? 1 : 0, 0); }

// The band bars follow the channel's dynamic-EQ type: two bars of the 2-band type, three of the
// 3-band type, each on its own meter value.
void BindBands(LocalMeterStripRecord& s, int32_t ch, int32_t type)
{
    const bool two = type == 0;
    for (int i = 0; i < 3; ++i) {
        // Both types' subscriptions on this channel are removed, whatever type was bound before.
        // The 2-band type has just two meter ids, so the third bar repeats the second one instead
        // of running past them.
        Ui_SendPointer(MeterHub(), UiMsg_Remove, MeterUi_Id(ch, kMeterKDyn2 + std::min(i, 1)), 0, &s.bands[i].head);
        Ui_SendPointer(MeterHub(), UiMsg_Remove, MeterUi_Id(ch, kMeterKDyn3 + i), 0, &s.bands[i].head);
    }
    for (int i = 0; i < (two ? 2 : 3); ++i) {
        Ui_Subscribe(MeterHub(), MeterUi_Id(ch, (two ? kMeterKDyn2 : kMeterKDyn3) + i), &s.bands[i].head);
    }
    // With three bands the third bar copies the strip's own flag, so it stays hidden on a strip
    // whose channel is absent. The strip's flag must therefore be set before this call.
    s.bands[2].frame.hidden = two ? 1 : s.panel.frame.hidden;
    s.dynType = type;
}

void BindChannel(int k, int32_t ch)
{
    LocalMeterStripRecord& s = LocalMeterBank.strips[k];
    // Stored even when the channel is absent, since Refresh compares it with the input's current
    // channel.
    s.channel = ch;
    const int mode = LocalView_IoMode();
    const int32_t dy = mode == 1 ? kModeShift : 0;
    const bool absent = Status_Present(ch) == 0;
    SetHidden(&s.panel.head, absent);
    UiRect strip = Shifted(kStripRect, k, dy);
    Ui_SetPointer(&s.panel.head, UiProp_Rect, &strip);
    // An absent channel gets no further binding here. The bank's presence subscription, made in
    // Show, brings it back through OnPresence once the channel appears.
    if (absent) {
        return;
    }
    UiRect select = Shifted(kInputSelectRect, k, 0);
    if (mode == 1) {
        select.x += -1 + (k % 2 == 1 ? 22 : 0);
    }
    Ui_SetPointer(&s.inputSelect.head, UiProp_Rect, &select);
    // Passes the input number and channel on; the indicator subscribes itself to the input select
    // of its pair.
    Ui_Send(&s.inputSelect.head, UiMsg_Activate, k, ch, 0);
    Ui_Subscribe(MeterHub(), MeterUi_Id(ch, kMeterKOutput), &s.level.head);
    MeterBar_Place(&s.level, Shifted(kLevelRect, k, dy));
    BindBands(s, ch, DynType(ch));
    for (int i = 0; i < 3; ++i) {
        MeterBar_Place(&s.bands[i], Shifted(UiRect{kBandX[i], kBandY, kBandW, kBandH}, k, dy));
    }
    Ui_Subscribe(MeterHub(), MeterUi_Id(ch, kMeterKLimiter), &s.limiter.head);
    UiRect lamp = Shifted(kLimiterRect, k, dy);
    Ui_SetPointer(&s.limiter.head, UiProp_Rect, &lamp);
    Ui_SetPointer(&s.mark.head, UiProp_Binding, &ChannelParams.outLevel[ch].head);
    // The mode must be 0 or 1, as both tables have two entries. The height also sets the travel of
    // the mark, because the drawing scales with it.
    s.mark.frame.y = kMarkY[mode];
    s.mark.frame.height = kMarkH[mode];
    Ui_Subscribe(ParamHub(), ChannelId_OutLevel(ch), &s.mark.head);
}

// Rebinds the whole row from the current input-to-channel mapping. It runs on activation and again
// when a followed channel becomes present.
void Show()
{
    int32_t list[kLocalInputs];
    for (int k = 0; k < kLocalInputs; ++k) {
        const int32_t ch = LocalView_Slot(k);
        list[k] = ch;
        LocalMeterStripRecord& s = LocalMeterBank.strips[k];
        // A negative slot means the input feeds no channel: the strip is hidden, and its -1 also
        // goes into the list handed to LocalView_SelectChannels.
        if (ch < 0) {
            s.channel = -1;
            SetHidden(&s.panel.head, true);
            continue;
        }
        // Shown first; BindChannel hides the strip again if its channel is absent.
        SetHidden(&s.panel.head, false);
        if (ParamModel* type = EqParamStore_Model(DynEqId_Type(ch))) {
            // The type model gets its Update before the strip is activated, because BindChannel
            // reads the type to choose the band meters.
            Ui_Send(&type->head, UiMsg_Update, 1, 0, 0);
        }
        Ui_Send(&s.panel.head, UiMsg_Activate, k, ch, 0);
        // Subscribed for absent channels too, otherwise their arrival would go unnoticed.
        Ui_Subscribe(ParamHub(), kIdChannelPresent + ch, BankObject());
    }
    LocalView_SelectChannels(kLocalInputs, list);
}

// The notification carries just the id, so each input's channel is looked up again and compared
// with it.
void OnPresence(intptr_t b)
{
    char unit[kStatusNameSize] = {};
    LocalView_UnitName(unit, sizeof unit);
    for (int k = 0; k < kLocalInputs; ++k) {
        const int32_t c = ChannelInput_FindChannel(k, unit);
        if (c < 0 || b != kIdChannelPresent + c) {
            continue;  // an input that feeds no channel has no presence to follow
        }
        const bool present = Status_Present(c) != 0;
        SetHidden(&LocalMeterBank.strips[k].panel.head, !present);
        if (present) {
            Show();
        }
        // Sent for a hidden strip as well: the strip restores its background before it tests the
        // flag, which erases the old bars.
        Ui_Send(&LocalMeterBank.strips[k].panel.head, UiMsg_Paint, 0, 0, 0);
    }
}

void Refresh()
{
    for (int k = 0; k < kLocalInputs; ++k) {
        LocalMeterStripRecord& s = LocalMeterBank.strips[k];
        const int32_t ch = LocalView_Slot(k);
        // A strip whose input has moved to another channel is left alone here; binding to a new
        // channel is the work of Show.
        if (ch < 0 || s.channel != ch) {
            continue;
        }
        if (ParamModel* type = EqParamStore_Model(DynEqId_Type(ch))) {
            Ui_Send(&type->head, UiMsg_Update, 1, 0, 0);
        }
        // Rebinding and repainting wait for a real change of type. Going from type 0 to 1, for
        // example, moves the first two bars to the 3-band meters and brings in the third.
        if (DynType(ch) != s.dynType) {
            BindBands(s, ch, DynType(ch));
            Ui_Send(&s.panel.head, UiMsg_Paint, 0, 0, 0);
        }
    }
}

int InputSelectIndex(UiObject* indicator)
{
    for (int k = 0; k < kLocalInputs; ++k) {
        if (indicator == &LocalMeterBank.strips[k].inputSelect.head) {
            return k;
        }
    }
    return -1;
}

int StripIndex(UiObject* strip)
{
    for (int k = 0; k < kLocalInputs; ++k) {
        if (strip == &LocalMeterBank.strips[k].panel.head) {
            return k;
        }
    }
    return -1;
}

}  // namespace

// Turns an output level into the mark's distance from the top of its frame. It returns false,
// leaving offset untouched, when the level is too low to show; offset may be null if just that
// answer is wanted.
bool LocalMeterMark_Offset(int32_t value, int32_t height, int32_t* offset)
{
    const int32_t v = (value - 720) / 10;
    const double d = v - 0.5;
    // The integer division and the half step put the limit at 320: there v is -40 and d is -40.5,
    // which truncates to -40. A value of 321 gives v = -39 and is still shown.
    if (std::trunc(d) <= -40.0) {
        return false;
    }
    // Forty steps span the height less 6 pixels. With height 68, value 720 gives d = -0.5, u = 0
    // and offset 1; value 520 gives d = -20.5, u = -31 and offset 32; value 330 gives offset 62,
    // so the 5-pixel mark still ends inside the frame.
    const auto u = static_cast<int32_t>(std::trunc((height - 6) * d * 0.025));
    if (offset != nullptr) {
        *offset = 1 - u;
    }
    return true;
}

intptr_t LocalMeterStrip_DrawLevelBar(UiObject* object, int, intptr_t, intptr_t, intptr_t)
{
    auto* f = ValueField_Of(object);
    UiRect r = Frame_Rect(f->frame);
    // Erases the mark at its former height; this comes before the hidden test so that hiding
    // clears it too.
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
    if (f->frame.hidden != 0) {
        return 0;
    }
    // Without a model the value is 0, far below the limit of 320, so no mark is drawn.
    const int32_t value = f->model != nullptr ? static_cast<int32_t>(Ui_Send(f->model, UiMsg_Get, UiProp_Value)) : 0;
    int32_t offset = 0;
    if (LocalMeterMark_Offset(value, r.h, &offset)) {
        UiRect at{r.x, r.y + offset, 5, 5};
        Ui_PaintRect(UiMsg_Paint, PaintReq_ImageAt, kImageGainMark, at);
    }
    return 1;
}

intptr_t LocalLimiterLed_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* ind = UiObject_AsClass<Indicator>(object, &LocalLimiterLed_Proc);
    if (msg == UiMsg_Paint || msg == UiMsg_PaintFocus) {
        if (ind->frame.hidden != 0) {
            return 0;
        }
        UiRect r = Frame_Rect(ind->frame);
        // The upper limit is excluded, so a value equal to high leaves the lamp dark while one
        // equal to low lights it.
        if (ind->low <= ind->value && ind->value < ind->high) {
            // The limiter lamp: an amber bar with a darker rim while the limiter reduces gain.
            Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, kColourLimiterLit, r);
            Ui_PaintRect(UiMsg_Paint, PaintReq_Outline, kColourLimiterRim, r);
        } else {
            Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
        }
        return 1;
    }
    return Indicator_Proc(object, msg, a, b, c);
}

intptr_t LocalIoIndicator_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* ind = UiObject_AsClass<Indicator>(object, &LocalIoIndicator_Proc);
    switch (msg) {
    case UiMsg_Activate: {
        Indicator_Proc(object, msg, a, b, c);
        const int k = InputSelectIndex(object);
        if (k >= 0) {
            // Two neighbouring inputs share one input select: inputs 0 and 1 follow the first id,
            // 2 and 3 the second.
            Ui_Subscribe(ParamHub(), kIdLocalInputSelect + k / 2, object);
        }
        return 1;
    }
    case UiMsg_Notify:
        // (8, change, id, the input select's object): its value, not a meter sample.
        if (a == kUiNotifyChange && c != 0) {
            ind->value = static_cast<int32_t>(Ui_Send(Ui_Ptr<UiObject>(c), UiMsg_Get, UiProp_Value));
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        // The style's colour word serves as an image number here; zero, or no style, draws
        // nothing.
        const int32_t image = ind->frame.style != nullptr ? static_cast<int32_t>(ind->frame.style->colourA) : 0;
        if (ind->frame.hidden != 0 || image == 0) {
            return 0;
        }
        UiRect r = Frame_Rect(ind->frame);
        return Ui_PaintRect(UiMsg_Paint, PaintReq_ImageAt, image, r);
    }
    default: return Indicator_Proc(object, msg, a, b, c);
    }
}

intptr_t LocalMeterStrip_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    auto* strip = Panel_Of(object);
    switch (msg) {
    case UiMsg_Activate: {
        const int k = StripIndex(object);
        // The channel arrives in b and later indexes the output-level models, so values outside
        // the status range are dropped. The strip number comes from the object's address, not from
        // a.
        if (k >= 0 && b >= 0 && b < kStatusChannels) {
            BindChannel(k, static_cast<int32_t>(b));
        }
        return 1;
    }
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        // The strip has no fill of its own: the page's picture shows between the bars.
        UiRect r = Frame_Rect(strip->frame);
        Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
        if (strip->frame.hidden != 0) {
            return 0;
        }
        ChildList_SendAll(&strip->children, msg, 0, 0, 0);
        return 1;
    }
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t LocalMeterBank_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: Show(); return 1;
    case UiMsg_Notify:
        if (a == kUiNotifyChange) {
            OnPresence(b);
        }
        return 1;
    case UiMsg_Update: Refresh(); return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // The bank has no look of its own: each strip draws itself over the page.
        for (LocalMeterStripRecord& s : LocalMeterBank.strips) {
            // Hidden strips get the message too, so that they can clear their area.
            Ui_Send(&s.panel.head, msg, 0, 0, 0);
        }
        return 1;
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

void LocalMeterBank_Create(UiObject* owner)
{
    LocalMeterBankRecord& bank = LocalMeterBank;
    Panel_Create(&bank.panel, &LocalMeterBank_Proc, &Panel_Proc, owner);
    Ui_SetPointer(&bank.panel.head, UiProp_Style, &kPanelStyle);
    Ui_Append(owner, &bank.panel.head);
    Ui_Send(&bank.panel.head, UiMsg_Set, UiProp_NoFocus, 1, 0);
    for (int k = 0; k < kLocalInputs; ++k) {
        LocalMeterStripRecord& s = bank.strips[k];
        // Marks the strip as unbound, so Refresh passes over it until Show has given it a channel.
        s.channel = -1;
        Panel_Create(&s.panel, &LocalMeterStrip_Proc, &Panel_Proc, &bank.panel.head);
        Ui_SetPointer(&s.panel.head, UiProp_Style, &kPanelStyle);
        Ui_Append(&bank.panel.head, &s.panel.head);
        UiRect r = Shifted(kStripRect, k, 0);
        Ui_SetPointer(&s.panel.head, UiProp_Rect, &r);
        MakeBar(&s.level, &s.panel.head, -40, 0);
        MeterBar_Place(&s.level, Shifted(kLevelRect, k, 0));
        for (int i = 0; i < 3; ++i) {
            MakeBar(&s.bands[i], &s.panel.head, -9, 1);
            MeterBar_Place(&s.bands[i], Shifted(UiRect{kBandX[i], kBandY, kBandW, kBandH}, k, 0));
        }
        Indicator_Create(&s.limiter, &LocalLimiterLed_Proc, &Indicator_Proc, &s.panel.head);
        Ui_SetPointer(&s.limiter.head, UiProp_Style, &kTroughBarStyle);
        Ui_Send(&s.limiter.head, UiMsg_Set, UiProp_Min, -40, 0);
        Ui_Send(&s.limiter.head, UiMsg_Set, UiProp_Max, 0, 0);
        // Starts at the upper limit, which the lamp's test treats as dark.
        s.limiter.value = 0;
        UiRect lamp = Shifted(kLimiterRect, k, 0);
        Ui_SetPointer(&s.limiter.head, UiProp_Rect, &lamp);
        Ui_Append(&s.panel.head, &s.limiter.head);
        Indicator_Create(&s.inputSelect, &LocalIoIndicator_Proc, &Indicator_Proc, &s.panel.head);
        Ui_SetPointer(&s.inputSelect.head, UiProp_Style, &g_inputSelectStyle);
        UiRect select = Shifted(kInputSelectRect, k, 0);
        Ui_SetPointer(&s.inputSelect.head, UiProp_Rect, &select);
        Ui_Append(&s.panel.head, &s.inputSelect.head);
        ValueField_Create(&s.mark, nullptr, nullptr, &s.panel.head);
        Ui_SetLayout(&s.mark.head, ChannelId_OutLevel(0), kMarkRows);
        Ui_SetPointer(&s.mark.head, UiProp_Style, &g_markStyle);
        // A starting binding by input number; BindChannel replaces it with the model of the
        // channel the input feeds.
        Ui_SetPointer(&s.mark.head, UiProp_Binding, &ChannelParams.outLevel[k].head);
        Ui_Send(&s.mark.head, UiMsg_Set, UiProp_NoFocus, 1, 0);
        // Must follow Ui_SetLayout, which supplies strip 0's position. BindChannel changes just y
        // and height, so this offset is added once.
        s.mark.frame.x += kLocalStripPitch * k;
        Ui_Append(&s.panel.head, &s.mark.head);
    }
}
