/*
 * Draws and feeds the meters of the current channel pair: level and limiter bars that share one
 * class procedure, a dynamic-EQ group of two or three bars, and the panel that holds the large
 * ones. Bars subscribe on UiMsg_Activate, to the meter hub for values under an id made of channel
 * and value index, and to the parameter hub for changes of channel, presence or pair link.
 * Received bytes enter through MeterUi_ApplyMeterData, which sends them to the hub rows with a
 * matching id, and so to the bar meters. A parameter change instead rebinds a bar to another
 * channel or lays it out again.
 */
#include "pages/channel/MeterBars.h"

#include "device/services/VQMeter.h"
#include "pages/channel/ChannelStatus.h"
#include "pages/eq/EqParamStore.h"
#include "pages/eq/engine/MeterScale.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiHooks.h"
#include "panel/root/StatusItems.h"
#include "panel/root/UiBuild.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cmath>

namespace {

MeterSelectProc g_select = nullptr;

// What differs between the kinds of bar, so that CreateBar and MeterBar_Layout need no branch per
// kind. The top of the range is 0 for all of them.
struct KindSettings {
    int32_t minimum;
    int32_t height;    // 0: the rectangle's
    int32_t fallStep;  // 0: no fall rule
    bool meterScale;
    bool reduction;  // grows from the top of the range with the reduction
    uint32_t colour;
    UiProc classProc;
};

const KindSettings& Settings(MeterKind kind)
{
    // MeterKind indexes this table without a check, so the rows must stay in the order of the
    // enum.
    static const KindSettings kTable[] = {
        {-60, 28, 4, false, false, kColourFocus, &LevelMeterSmall_Proc},
        {-40, 0, 0, false, true, kColourNotice, &GrMeterSmall_Proc},
        {-kMeterLargeRange, kMeterLargeHeight, 3, true, false, kColourFocus, &LevelMeterLarge_Proc},
        {-40, 0, 0, false, true, kColourNotice, &GrMeterLarge_Proc},
    };
    return kTable[static_cast<int>(kind)];
}

bool IsSmall(const MeterBar* bar) { return bar->kind == MeterKind::LevelSmall || bar->kind == MeterKind::GrSmall; }
bool IsLevel(const MeterBar* bar) { return bar->kind == MeterKind::LevelSmall || bar->kind == MeterKind::LevelLarge; }

// Clearing the lowest bit gives the first channel of a pair: 6 and 7 both give 6.
int32_t EvenOf(int32_t ch) { return ch & ~1; }

UiObject* ParamHub() { return &ParamNotifyHub.head; }
UiObject* MeterHub() { return &MeterNotifyHub.head; }

void Flush() { UiPainter_Send(UiMsg_Flush, 0, 0, 0); }

// The gain-reduction bars are drawn from the top of their range, as long as the reduction: a
// horizontal bar from its right end, a vertical one from its top.
intptr_t ReductionMap(UiObject* object, int /*msg*/, intptr_t /*a*/, intptr_t /*b*/, intptr_t /*c*/)
{
    const BarMeter* m = BarMeter_Of(object);
    const double length = m->orientation != 0 ? m->frame.width : m->frame.height;
    if (m->orientation != 0) {
        // The value is zero or negative, so the sign is turned to get a length; adding 0.5 before
        // the cut rounds it. With value -12 and scale 0.5 the result is trunc(6.5) = 6.
        return static_cast<intptr_t>(std::trunc(-static_cast<double>(m->value) * m->scale + 0.5));
    }
    // A vertical bar yields the height less the reduction. With height 5 and scale 0.125, value 0
    // gives trunc(5.5) = 5, value -12 gives trunc(4.0) = 4 and value -40 gives 0.
    return static_cast<intptr_t>(std::trunc(static_cast<double>(m->value) * m->scale + 0.5 + length));
}

void CreateBar(MeterBar* bar, MeterKind kind, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    *bar = MeterBar{};
    const KindSettings& k = Settings(kind);
    UiObject_InitClass(&bar->head, k.classProc, procedure, baseProcedure, owner);
    bar->kind = kind;
    // Level bars start on the input value; a reduction bar takes the limiter's value and keeps it,
    // since UiProp_Id changes the base of level bars only.
    bar->meterBase =
        kind == MeterKind::LevelSmall || kind == MeterKind::LevelLarge ? kMeterIdBase : kMeterIdBase + kMeterKLimiter;
    bar->style = FrameStyle{.colourA = kMeterFillPresent, .colourB = k.colour};
    BarMeter_Create(&bar->bar, nullptr, nullptr, &bar->head);
    UiObject* m = &bar->bar.head;
    Ui_SetPointer(m, UiProp_Style, &bar->style);
    Ui_Send(m, UiMsg_Set, UiProp_Min, k.minimum, 0);
    Ui_Send(m, UiMsg_Set, UiProp_Max, 0, 0);
    if (k.fallStep != 0) {
        Ui_Send(m, UiMsg_Set, UiProp_Averaging, 1, 0);
        Ui_Send(m, UiMsg_Set, UiProp_FallStep, k.fallStep, 0);
    }
    if (k.meterScale) {
        Ui_SetPointer(m, UiProp_MapProc, &MeterScale_Proc);
    }
    if (k.reduction) {
        Ui_Send(m, UiMsg_Set, UiProp_Direction, 1, 0);
        Ui_SetPointer(m, UiProp_MapProc, &ReductionMap);
    }
    bar->bar.value = k.minimum;
}

// Moves the bar's meter subscription to another channel and lays it out there. Nothing happens
// when the channel is the same, so a caller that needs a fresh layout in any case must ask for it
// itself.
void Rebind(MeterBar* bar, int32_t channel)
{
    if (channel == bar->channel) {
        return;
    }
    // The old id is computed from bar->channel, so the hub must be told before that field changes.
    // An output level bar going from channel 2 to channel 5 moves from id 0xD021 to 0xD051.
    Ui_SendPointer(MeterHub(), UiMsg_Rebind, MeterBar_MeterId(bar),
                   MeterUi_Id(channel, 0) + (bar->meterBase - kMeterIdBase), &bar->head);
    bar->channel = channel;
    MeterBar_Layout(bar);
}

// Keeps a bar on its own side of the pair: a bar on channel 3 goes to channel 9 when the current
// channel is 8 or 9.
int32_t SameSideOfCurrent(const MeterBar* bar) { return EvenOf(Status_CurrentChannel()) + (bar->channel & 1); }

void ClearPlace(MeterBar* bar)
{
    Ui_Send(&bar->head, UiMsg_Paint, 0, 0, 0);
    const Frame& f = bar->bar.frame;
    // The pixel column just right of the bar is the gap between two linked bars. A single small
    // bar covers x 296 to 302, while linked ones cover 296 to 298 and 300 to 302, so column 299
    // would keep old pixels after a link.
    UiRect column{f.x + f.width, f.y, 1, f.height};
    Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, column);
}

void SubscribeMeter(MeterBar* bar) { Ui_Subscribe(MeterHub(), MeterBar_MeterId(bar), &bar->head); }

intptr_t Paint(MeterBar* bar, int msg)
{
    // A bar can be visible in itself while its owner is hidden, so both are asked before anything
    // is drawn.
    if (bar->bar.frame.hidden != 0 || Ui_Send(bar->head.owner, UiMsg_Get, UiProp_Hidden) != 0) {
        return 0;
    }
    if (Status_Present(bar->channel) != 1) {
        // For an absent channel the frame inside the bar meter paints instead of the bar meter,
        // which goes along as the last argument.
        return Ui_SendPointer(&bar->bar.frame.head, UiMsg_Paint, 0, 0, &bar->bar.head);
    }
    return Ui_Send(&bar->bar.head, msg, 0, 0, 0);
}

intptr_t OnNotify(MeterBar* bar, intptr_t a, intptr_t b, intptr_t c)
{
    // MeterUi_ApplyMeterData sends 0 in a, which is how a meter value is told from a parameter
    // change.
    if (a != kUiNotifyChange) {
        // Meter data: the bar meter applies its fall rule and repaints when its bar changed.
        return Ui_Send(&bar->bar.head, UiMsg_Notify, a, b, c);
    }
    const int32_t e = EvenOf(bar->channel);
    if (b == kUiIdCurrentChannel) {
        if (EvenOf(Status_CurrentChannel()) != e) {
            Rebind(bar, SameSideOfCurrent(bar));
        }
        if (IsSmall(bar)) {
            ClearPlace(bar);
        }
    } else if (b == kIdChannelPresent + bar->channel) {
        // The layout comes before the painting because it picks the fill colour for the new
        // presence and decides whether the bar is hidden.
        MeterBar_Layout(bar);
        if (IsSmall(bar)) {
            ClearPlace(bar);
        } else {
            Ui_Send(&bar->head, UiMsg_Paint, 0, 0, 0);  // the look of a present or absent channel
        }
        if (!IsLevel(bar)) {
            SubscribeMeter(bar);
        } else if (Status_Present(bar->channel) == 1) {
            SubscribeMeter(bar);
            // The bar on the odd channel asks for the metering of the whole pair: on channel 5 it
            // selects two channels starting at 4.
            if ((bar->channel & 1) != 0) {
                MeterUi_Select(e, 2);
            }
        }
        Flush();
    } else if (b == kIdPairLink + e) {
        MeterBar_Layout(bar);
        if (IsSmall(bar)) {
            ClearPlace(bar);
            Flush();
        }
    }
    return 1;
}

// One body for all four class procedures. Each passes its own address as classProc, by which the
// object is resolved to its MeterBar whatever its kind.
intptr_t MeterBar_ClassProc(UiObject* object, UiProc classProc, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    MeterBar* bar = UiObject_AsClass<MeterBar>(object, classProc);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Channel) {
            return bar->channel;
        }
        break;
    case UiMsg_Set:
        if (a == UiProp_Id && IsLevel(bar)) {
            // Only the base is stored and no subscription is moved, so it has to be set before
            // UiMsg_Activate subscribes with the id derived from it.
            bar->meterBase = static_cast<int32_t>(b);
            return b;
        }
        if (a == UiProp_Channel) {
            // A channel out of range leaves the bar where it is, yet the answer is still the value
            // that was sent.
            if (b >= 0 && b < kStatusChannels) {
                Rebind(bar, static_cast<int32_t>(b));
            }
            return b;
        }
        break;
    case UiMsg_Activate: {
        // The bar goes to the current pair first, because the subscriptions below take their ids
        // from bar->channel.
        Rebind(bar, SameSideOfCurrent(bar));
        // Needed although Rebind lays out too: Rebind returns early for a bar already on the right
        // channel, as those of ChannelMeterPanel_Create can be.
        MeterBar_Layout(bar);
        Ui_Subscribe(ParamHub(), kUiIdCurrentChannel, object);
        Ui_Subscribe(ParamHub(), kIdChannelPresent + bar->channel, object);
        // Large bars do not listen for the link themselves. ChannelMeterPanel_Proc does it for
        // them, so that it can restore the background before they are laid out and painted.
        if (IsSmall(bar)) {
            Ui_Subscribe(ParamHub(), kIdPairLink + EvenOf(bar->channel), object);
        }
        SubscribeMeter(bar);
        if (bar->kind != MeterKind::GrLarge) {
            Ui_Send(&bar->bar.head, UiMsg_Activate, 0, 0, 0);
        }
        return 1;
    }
    case UiMsg_Notify: return OnNotify(bar, a, b, c);
    case UiMsg_Update: MeterBar_Layout(bar); return 1;
    case UiMsg_Paint: return Paint(bar, msg);
    case UiMsg_PaintFocus:
        // A large level bar answers a focus paint with an ordinary one, so the checks for hidden
        // and absent in Paint apply to it.
        return bar->kind == MeterKind::LevelLarge ? Paint(bar, UiMsg_Paint) : Ui_Send(&bar->bar.head, msg, a, b, c);
    default: break;
    }
    (void)classProc;
    return Ui_Send(&bar->bar.head, msg, a, b, c);
}

}  // namespace

// ---- Bars -------------------------------------------------------------------------------------

int32_t MeterBar_MeterId(const MeterBar* bar) { return 16 * bar->channel + bar->meterBase; }

// A linked pair shares the space of the single bar. The small output bar covers x 306 to 312
// alone; linked, the even channel has 306 to 308 and the odd one 310 to 312. The large single
// output bar, 107 to 114, lies within the 103 to 117 that its linked pair spans.
UiRect MeterBar_Rect(const MeterBar* bar, bool linked)
{
    const int32_t s = bar->channel & 1;
    const bool output = bar->meterBase == kMeterIdBase + kMeterKOutput;
    switch (bar->kind) {
    case MeterKind::LevelSmall:
        return linked ? UiRect{(output ? 306 : 296) + 4 * s, 201, 3, 28} : UiRect{output ? 306 : 296, 201, 7, 28};
    case MeterKind::GrSmall: return linked ? UiRect{306 + 4 * s, 197, 3, 3} : UiRect{306, 197, 7, 3};
    case MeterKind::LevelLarge:
        return linked ? UiRect{(output ? 103 : 70) + 8 * s, kMeterLargeTop, 7, kMeterLargeHeight}
                      : UiRect{output ? 107 : 74, kMeterLargeTop, 8, kMeterLargeHeight};
    case MeterKind::GrLarge: return linked ? UiRect{103 + 8 * s, 114, 7, 5} : UiRect{107, 114, 8, 5};
    }
    return UiRect{};
}

void MeterBar_Layout(MeterBar* bar)
{
    BarMeter* m = &bar->bar;
    const KindSettings& k = Settings(bar->kind);
    // The held value may belong to the channel shown before, so each layout drops it to the
    // minimum until the next meter value arrives.
    m->value = m->minimum;
    bar->style.colourA = Status_Present(bar->channel) == 1 ? kMeterFillPresent : kMeterFillAbsent;
    const bool linked = Status_PairLink(EvenOf(bar->channel)) == 1;
    // Linked, both bars of the pair are shown. Unlinked, only the current channel's is: with
    // channel 4 current, the bar of channel 5 is hidden.
    const bool shown = linked || bar->channel == Status_CurrentChannel();
    m->frame.hidden = shown ? 0 : 1;
    if (shown) {
        UiRect r = MeterBar_Rect(bar, linked);
        m->orientation = 0;
        Ui_SetPointer(&m->head, UiProp_Rect, &r);
        if (k.height != 0) {
            m->frame.height = k.height;
        }
        // Orientation and height are settled before the scale is set and the bar computed, because
        // the mapping procedures read all three.
        Ui_Send(&m->head, UiMsg_Set, UiProp_Scale, 0, 0);
    }
    BarMeter_ComputeBar(m, &m->bar, UiMsg_Update, 0, 0, 0);
}

void LevelMeterSmall_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    CreateBar(bar, MeterKind::LevelSmall, procedure, baseProcedure, owner);
}
void GrMeterSmall_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    CreateBar(bar, MeterKind::GrSmall, procedure, baseProcedure, owner);
}
void LevelMeterLarge_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    CreateBar(bar, MeterKind::LevelLarge, procedure, baseProcedure, owner);
}
void GrMeterLarge_Create(MeterBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    CreateBar(bar, MeterKind::GrLarge, procedure, baseProcedure, owner);
}

intptr_t LevelMeterSmall_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return MeterBar_ClassProc(o, &LevelMeterSmall_Proc, msg, a, b, c);
}
intptr_t GrMeterSmall_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return MeterBar_ClassProc(o, &GrMeterSmall_Proc, msg, a, b, c);
}
intptr_t LevelMeterLarge_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return MeterBar_ClassProc(o, &LevelMeterLarge_Proc, msg, a, b, c);
}
intptr_t GrMeterLarge_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return MeterBar_ClassProc(o, &GrMeterLarge_Proc, msg, a, b, c);
}

intptr_t MeterScale_Proc(UiObject* object, int /*msg*/, intptr_t /*a*/, intptr_t /*b*/, intptr_t /*c*/)
{
    const BarMeter* m = BarMeter_Of(object);
    // Unlike the plain product of value and scale in ReductionMap, the length comes from
    // MeterScale_Length, which also needs the frame height.
    return MeterScale_Length(m->value, m->scale, m->frame.height);
}

// ---- Dynamic-EQ gain reduction ----------------------------------------------------------------

namespace {

constexpr int kDynY = kMeterDynTop;
constexpr int kDynH = kMeterDynHeight;
// Three bars of 5 pixels with gaps of 3 fill the 21 pixels exactly, from 126 to 146. Two bars
// stand at 130 and 140 with a gap of 5.
constexpr UiRect kDynRect{126, kDynY, 21, kDynH};
constexpr UiRect kDyn2[2] = {{130, kDynY, 5, kDynH}, {140, kDynY, 5, kDynH}};
constexpr UiRect kDyn3[3] = {{126, kDynY, 5, kDynH}, {134, kDynY, 5, kDynH}, {142, kDynY, 5, kDynH}};

int32_t DynType(int ch)
{
    ParamModel* m = EqParamStore_Model(DynEqId_Type(ch));
    // Without a model the type counts as 0, which selects the two-bar layout.
    return m != nullptr ? m->value : 0;
}

// Binds the group to the channel current at this moment, which g->channel records for later
// layouts, and subscribes the bars that the type needs.
void DynOpen(DynEqGainReductionGroup* g)
{
    const int32_t ch = Status_CurrentChannel();
    g->channel = ch;
    g->type = DynType(ch);
    const bool two = g->type == 0;
    for (int i = 0; i < 3; ++i) {
        // 0 is the top of the range set at creation, that is, no reduction.
        g->bars[i].value = 0;
    }
    for (int i = 0; i < (two ? 2 : 3); ++i) {
        // Each layout has its own value indexes: 4 and 5 for two bars, 6 to 8 for three. On
        // channel 2 the three-bar ids are 0xD026 to 0xD028.
        Ui_Subscribe(MeterHub(), MeterUi_Id(ch, (two ? kMeterKDyn2 : kMeterKDyn3) + i), &g->bars[i].head);
        MeterBar_Place(&g->bars[i], two ? kDyn2[i] : kDyn3[i]);
    }
    g->bars[2].frame.hidden = two ? 1 : g->panel.frame.hidden;
    Ui_Subscribe(ParamHub(), DynEqId_Type(ch), &g->panel.head);
}

// Switches between two and three bars on the recorded channel. The first two bars exist in both
// layouts and are rebound; the third gains or loses its subscription.
void DynRelayout(DynEqGainReductionGroup* g)
{
    const int32_t ch = g->channel;
    const int32_t type = DynType(ch);
    const bool two = type == 0;
    for (int i = 0; i < 2; ++i) {
        // The ids to leave are derived from the new type, as those of the other layout. When
        // channel 0 changes to type 0, bar 1 moves from 0xD007 to 0xD005.
        const int32_t from = MeterUi_Id(ch, (two ? kMeterKDyn3 : kMeterKDyn2) + i);
        const int32_t to = MeterUi_Id(ch, (two ? kMeterKDyn2 : kMeterKDyn3) + i);
        Ui_SendPointer(MeterHub(), UiMsg_Rebind, from, to, &g->bars[i].head);
        MeterBar_Place(&g->bars[i], two ? kDyn2[i] : kDyn3[i]);
    }
    if (two) {
        Ui_SendPointer(MeterHub(), UiMsg_Remove, MeterUi_Id(ch, kMeterKDyn3 + 2), 0, &g->bars[2].head);
        g->bars[2].frame.hidden = 1;
    } else {
        Ui_Subscribe(MeterHub(), MeterUi_Id(ch, kMeterKDyn3 + 2), &g->bars[2].head);
        MeterBar_Place(&g->bars[2], kDyn3[2]);
        g->bars[2].frame.hidden = g->panel.frame.hidden;
    }
    g->type = type;
}

}  // namespace

void DynEqGainReductionGroup_Create(DynEqGainReductionGroup* group, UiProc procedure, UiProc baseProcedure,
                                    UiObject* owner)
{
    *group = DynEqGainReductionGroup{};
    // A null procedure selects the group's own, and a null base procedure selects the plain
    // panel's.
    Panel_Create(&group->panel, procedure != nullptr ? procedure : &DynEqGainReductionGroup_Proc,
                 baseProcedure != nullptr ? baseProcedure : &Panel_Proc, owner);
    group->style = FrameStyle{.colourA = kColourBody};
    Ui_SetPointer(&group->panel.head, UiProp_Style, &group->style);
    Ui_Append(owner, &group->panel.head);
    UiRect r = kDynRect;
    Ui_SetPointer(&group->panel.head, UiProp_Rect, &r);
    for (int i = 0; i < 3; ++i) {
        BarMeter* bar = &group->bars[i];
        group->barStyle[i] = FrameStyle{.colourA = kMeterFillPresent, .colourB = kColourFocus};
        BarMeter_Create(bar, nullptr, nullptr, &group->panel.head);
        Ui_SetPointer(&bar->head, UiProp_Style, &group->barStyle[i]);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Min, -kMeterDynRange, 0);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Max, 0, 0);
        Ui_Send(&bar->head, UiMsg_Set, UiProp_Direction, 1, 0);
        Ui_Append(&group->panel.head, &bar->head);
        // The three-bar places are only a start; DynOpen chooses the real layout on
        // UiMsg_Activate.
        MeterBar_Place(bar, kDyn3[i]);
    }
}

intptr_t DynEqGainReductionGroup_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // The object pointer is taken for the whole group, which holds only while the panel is its
    // first member.
    static_assert(offsetof(DynEqGainReductionGroup, panel) == 0);
    auto* g = UiObject_AsClassOf<DynEqGainReductionGroup, Panel>(object, &DynEqGainReductionGroup_Proc);
    switch (msg) {
    case UiMsg_Set:
        if (a == UiProp_Hidden) {
            g->panel.frame.hidden = static_cast<int32_t>(b);
            g->bars[0].frame.hidden = static_cast<int32_t>(b);
            g->bars[1].frame.hidden = static_cast<int32_t>(b);
            // In the two-bar layout the third bar must stay hidden even when the group is shown.
            if (g->type != 0) {
                g->bars[2].frame.hidden = static_cast<int32_t>(b);
            }
            return 1;
        }
        break;
    case UiMsg_Activate: DynOpen(g); return 1;
    // The panel subscribes only to the type id, and meter values go straight to the bars, so a
    // notification here is taken as a change of type.
    case UiMsg_Notify: DynRelayout(g); return 1;
    case UiMsg_Update: {
        ParamModel* m = EqParamStore_Model(DynEqId_Type(g->channel));
        // Only a nonzero answer from the model leads to a new layout and a repaint; otherwise the
        // bars keep their places.
        if (m != nullptr && Ui_Send(&m->head, UiMsg_Update, 1, 0, 0) != 0) {
            DynRelayout(g);
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return 1;
    }
    default: break;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// ---- Channel meter panel ----------------------------------------------------------------------

void ChannelMeterPanel_Create(ChannelMeterPanel* panel, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    *panel = ChannelMeterPanel{};
    Panel_Create(&panel->panel, procedure != nullptr ? procedure : &ChannelMeterPanel_Proc,
                 baseProcedure != nullptr ? baseProcedure : &Panel_Proc, owner);
    panel->style = FrameStyle{.colourA = kColourBody};
    UiObject* p = &panel->panel.head;
    Ui_SetPointer(p, UiProp_Style, &panel->style);
    const int32_t e = EvenOf(Status_CurrentChannel());
    for (int i = 0; i < 4; ++i) {
        MeterBar* bar = &panel->levels[i];
        LevelMeterLarge_Create(bar, nullptr, nullptr, p);
        bar->meterBase = i < 2 ? kMeterIdBase + kMeterKInput : kMeterIdBase + kMeterKOutput;
        // The channel is written straight into the field because the bar has no subscription yet
        // that would have to move. With channel 5 current, the four bars get 4, 5, 4 and 5.
        bar->channel = e + (i & 1);
        Ui_Append(p, &bar->head);
    }
    for (int i = 0; i < 2; ++i) {
        MeterBar* bar = &panel->reductions[i];
        GrMeterLarge_Create(bar, nullptr, nullptr, p);
        bar->channel = e + i;
        Ui_Append(p, &bar->head);
    }
    DynEqGainReductionGroup_Create(&panel->dynEq, nullptr, nullptr, p);
    Ui_Send(p, UiMsg_Set, UiProp_NoFocus, 1, 0);
}

intptr_t ChannelMeterPanel_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    static_assert(offsetof(ChannelMeterPanel, panel) == 0);
    auto* panel = UiObject_AsClassOf<ChannelMeterPanel, Panel>(object, &ChannelMeterPanel_Proc);
    switch (msg) {
    case UiMsg_Activate:
        // The id is that of the pair current now, the same pair the bars choose when they are
        // activated.
        Ui_Subscribe(ParamHub(), kIdPairLink + EvenOf(Status_CurrentChannel()), object);
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Notify: {
        // A hidden panel does not pass the change on; the bars read the link anew whenever they
        // are laid out.
        if (panel->panel.frame.hidden != 0) {
            return 1;
        }
        // Each area spans both linked bars and their gap, so nothing of the former arrangement
        // remains. The first, x 70 to 84, holds the linked input bars at 70 and 78 as well as the
        // single one at 74.
        for (UiRect r : {UiRect{70, 122, 15, 56}, UiRect{103, 122, 15, 56}, UiRect{103, 114, 15, 5}}) {
            Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
        }
        // The group reacts to its own type notifications only.
        for (MeterBar& bar : panel->levels) {
            Ui_Send(&bar.head, msg, a, b, c);
        }
        for (MeterBar& bar : panel->reductions) {
            Ui_Send(&bar.head, msg, a, b, c);
        }
        // The bars are painted once, after all of them have taken their new places.
        Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        Flush();
        return 1;
    }
    default: break;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// ---- Meter data -------------------------------------------------------------------------------

intptr_t MeterHub_Proc(UiObject* hub, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Clear) {
        MeterUi_Select(0, 0);
    }
    return NotifyHub_Proc(hub, msg, a, b, c);
}

void MeterUi_SetSelectForTest(MeterSelectProc proc) { g_select = proc; }

void MeterUi_Select(int32_t first, int32_t count)
{
    if (g_select != nullptr) {
        g_select(first, count);
    } else {
        Meter_Select(first, count);
    }
}

void MeterUi_ApplyMeterData(int32_t channel, const uint8_t* bytes)
{
    // Data for an unknown channel is dropped. Otherwise bytes must hold at least kMeterValueBytes
    // values, as indexes up to 8 are read below.
    if (bytes == nullptr || channel < 0 || channel >= kStatusChannels) {
        return;
    }
    bool sent = false;
    NotifyHub& hub = MeterNotifyHub;
    // A listener may change the table while it is notified; the bound is re-read every row.
    for (int32_t i = 0; hub.rows != nullptr && i < hub.count && i < hub.capacity; ++i) {
        const NotifyRow row = hub.rows[i];
        // The id is taken apart again: 0xD053 gives value index 3 and channel 5. An index of 9 or
        // more would read past the bytes, so such a row is skipped.
        const int k = row.id & 0xF;
        if (row.listener == nullptr || ((row.id >> 4) & 0xFF) != channel || k >= kMeterValueBytes) {
            continue;
        }
        // The byte is read as signed, so 0xF4 reaches the listener as -12.
        Ui_Send(row.listener, UiMsg_Notify, 0, static_cast<int8_t>(bytes[k]), 0);
        sent = true;
    }
    bool repainted = false;
    UiObject* item = UiBuild_StatusOverloadItem();
    if (channel == Status_CurrentChannel() && item != nullptr) {
        // The item's value is a countdown, not a flag: the overload display stays on while it is
        // above 0.
        int32_t& h = UiObject_AsClassOf<StatusItem, ValueField>(item, &StatusOverloadItem_Proc)->model.value;
        if (bytes[kMeterKOverload] == 0) {
            if (h != 0) {
                // Each update without overload takes one off, and only the step to 0 repaints.
                // After an overload the display goes off at the 20th such update.
                --h;
                if (h == 0) {
                    Ui_Send(item, UiMsg_Paint, 0, 0, 0);
                    repainted = true;
                }
            }
        } else {
            const bool was = h != 0;
            // Every further overload restarts the hold, but the item is painted only if it was off
            // before.
            h = kOverloadHold;
            if (!was) {
                Ui_Send(item, UiMsg_Paint, 0, 0, 0);
                repainted = true;
            }
        }
    }
    // One flush serves all the listeners and the status item, and none is sent when nothing was
    // reached.
    if (sent || repainted) {
        Flush();
    }
}

void MeterBar_Place(BarMeter* bar, const UiRect& r)
{
    UiRect copy = r;
    bar->orientation = 0;
    Ui_SetPointer(&bar->head, UiProp_Rect, &copy);
    Ui_Send(&bar->head, UiMsg_Set, UiProp_Scale, 0, 0);
    // The value is kept here, unlike in MeterBar_Layout, so the bar is computed from the last one
    // it received.
    BarMeter_ComputeBar(bar, &bar->bar, UiMsg_Update, 0, 0, 0);
}
