/*
 * Shows the current channel on the panel: colour patch, icon, name, preset name and the small
 * meters of its channel pair, with a separate title text. ChannelBar_Create builds the children in
 * one shared record and ties each field to the current channel's element of its status array. When
 * the current channel changes, the notify hub tells the fields, which bind to the new element and
 * repaint, and the bar, which selects the new pair's meters. Each procedure handles the messages
 * it treats differently and passes the rest to ValueField_Proc or Panel_Proc. The show-preset-name
 * setting decides at activation how the two name fields share their space.
 */
#include "pages/channel/ChannelBar.h"
#include "pages/channel/UiSettings.h"

#include "device/notify/UiNotify.h"
#include "pages/channel/ChannelStatus.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiState.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cstdio>

// The children live here and not in the bar itself, so creating another bar resets and reuses the
// same objects; one bar at a time can be in use.
ChannelBarChildren ChannelBarShared;

namespace {

const FrameStyle g_nameStyle{.id = kIdChannelName, .marginX = 4, .colourA = kColourDark};
const FrameStyle g_presetStyle{.id = kIdChannelPresetName, .marginX = 4, .marginY = 1, .colourA = kColourDark};

// Fills the columns these tables vary and leaves the pointers null and the rest 0. The end row
// uses it too, with kTableEnd as its id.
constexpr LayoutRow MakeRow(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h, int32_t style)
{
    return LayoutRow{id, x, y, w, h, nullptr, nullptr, 0, 0, style, nullptr};
}
// Layout tables end with their end row; each of these fields has a table of its own.
const LayoutRow kPatchRow[] = {MakeRow(kIdChannelColour, 84, 197, 36, 36, 0), MakeRow(kTableEnd, 0, 0, 0, 0, 0)};
const LayoutRow kIconRow[] = {MakeRow(kIdChannelIcon, 84, 199, 32, 32, 0), MakeRow(kTableEnd, 0, 0, 0, 0, 0)};
const LayoutRow kNameRow[] = {MakeRow(kIdChannelName, 129, 198, 158, 16, PaintReq_Text),
                              MakeRow(kTableEnd, 0, 0, 0, 0, 0)};
const LayoutRow kPresetRow[] = {MakeRow(kIdChannelPresetName, 129, 216, 158, 16, PaintReq_Text),
                                MakeRow(kTableEnd, 0, 0, 0, 0, 0)};
const LayoutRow kTitleRow[] = {MakeRow(kUiIdCurrentChannel, 262, 212, 48, 21, PaintReq_Text),
                               MakeRow(kTableEnd, 0, 0, 0, 0, 0)};

// Brightness steps of one colour part, on the 8-bit scale. A channel colour picks one of the five
// for each of red, green and blue.
constexpr uint8_t kLevels[5] = {1, 69, 128, 192, 254};

UiObject* Hub() { return &ParamNotifyHub.head; }
int32_t Current() { return Status_CurrentChannel(); }
bool ShowPresetName() { return UiState_Setting(kUiIdShowPresetName, 0) != 0; }
uint32_t NameColour() { return Status_Present(Current()) == 1 ? kColourWell : kColourBody; }

// Points the field at the array element of the channel that is current now. The binding does not
// follow a later channel change by itself, so each field's notify branch calls this again.
void Bind(ValueField* field, ChannelParamArray* array)
{
    Ui_SetPointer(&field->head, UiProp_Binding, &array->elements[Current()].head);
}

void SetupField(ValueField* field, UiProc proc, UiObject* owner, const LayoutRow* row, const FrameStyle* style,
                ChannelParamArray* array)
{
    ValueField_Create(field, proc, &ValueField_Proc, owner);
    Ui_Append(owner, &field->head);
    Ui_SetLayout(&field->head, row->id, row);
    Ui_SetPointer(&field->head, UiProp_Style, style);
    // An array whose base id is still 0 gives the field no binding here; the field's first
    // current-channel notice then makes it.
    if (array->baseId != 0) {
        Bind(field, array);
    }
}

intptr_t Repaint(UiObject* object)
{
    Ui_Send(object, UiMsg_Paint, 0, 0, 0);
    return 1;
}

// Answers a text request: c is the destination address and b its size. With c at 0 nothing is
// written, and a size of 0 or less means kUiTextCopyDefault, so a caller that leaves the size out
// must provide at least that much room.
void CopyText(intptr_t b, intptr_t c, const char* text)
{
    if (c != 0) {
        Ui_CopyText(Ui_Ptr<char>(c), b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault, text);
    }
}

// An element without a text reads as an empty string, so callers can copy the result without a
// null test.
const char* TextOf(ChannelParamArray* array)
{
    const char* t = array->elements[Current()].text;
    return t != nullptr ? t : "";
}

// The name fields' activation: text colour by presence, subscriptions for the channel.
void OpenNameField(UiObject* object, intptr_t a, intptr_t b, intptr_t c)
{
    Ui_Send(object, UiMsg_Set, UiProp_TextColour, NameColour(), 0);
    Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
    Ui_Subscribe(Hub(), kIdChannelPresent + Current(), object);
    ValueField_Proc(object, UiMsg_Activate, a, b, c);
}

intptr_t NameNotify(UiObject* object, intptr_t b, ChannelParamArray* array)
{
    if (b == kUiIdCurrentChannel) {
        Bind(ValueField_Of(object), array);
    } else {
        Ui_Send(object, UiMsg_Set, UiProp_TextColour, NameColour(), 0);
    }
    return Repaint(object);
}

}  // namespace

// Reads the low byte as a three-digit number in base 5: ones give red, fives blue, twenty-fives
// green. Code 37 is 1, 2, 2, so red is 128, green 69 and blue 128, which packs to 0x8230.
uint32_t ChannelColour_Rgb565(int32_t colourWord)
{
    // The mask drops the higher bits, so a negative word also gives 0 to 255, and the bound turns
    // larger codes into the last one. The code count must not exceed 125, or c / 25 would run past
    // the five levels.
    const int c = std::min(colourWord & 0xFF, kChannelColourCodes - 1);
    const uint32_t r = kLevels[c % 5];
    const uint32_t g = kLevels[c / 25];
    const uint32_t b = kLevels[(c / 5) % 5];
    // Packs five bits of red, six of green and five of blue; the masks clear the low bits that
    // would otherwise spill into the neighbouring part.
    return (r & 0xF8) << 8 | (g & 0xFC) << 3 | b >> 3;
}

intptr_t ChannelColourPatch_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: Ui_Subscribe(Hub(), kUiIdCurrentChannel, object); return ValueField_Proc(object, msg, a, b, c);
    case UiMsg_Notify:
        // Other notices leave the channel as it is, so the binding still holds and a repaint is
        // enough.
        if (b == kUiIdCurrentChannel) {
            Bind(ValueField_Of(object), &ChannelColour);
        }
        return Repaint(object);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        ValueField* f = ValueField_Of(object);
        if (f->frame.hidden != 0) {
            return 0;
        }
        // The base procedure paints first and the colour goes over it; in the other order the
        // field's own painting could cover the colour.
        ValueField_Proc(object, msg, a, b, c);
        UiRect r = Frame_Rect(f->frame);
        Ui_PaintRect(UiMsg_Paint, PaintReq_Fill, ChannelColour_Rgb565(ChannelColour.elements[Current()].value), r);
        return 1;
    }
    default: return ValueField_Proc(object, msg, a, b, c);
    }
}

intptr_t ChannelIconField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // Static, so it is shared by every object using this procedure, which suits the single icon
    // field of the shared record.
    static int32_t subscribed = -1;  // the channel whose colour the icon listens to
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Channel) {
            return Current();
        }
        break;
    case UiMsg_Activate:
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        // The icon lies within the colour patch's square, where a new fill would cover it, so it
        // listens to the colour as well and repaints after a change.
        Ui_Subscribe(Hub(), kIdChannelColour + Current(), object);
        subscribed = Current();
        return ValueField_Proc(object, msg, a, b, c);
    case UiMsg_Notify:
        if (b == kUiIdCurrentChannel) {
            // The subscription is moved from the old channel's colour to the new one's. That needs
            // the old id, so the stored channel is updated only afterwards; -1 means there is no
            // subscription to move yet.
            if (subscribed >= 0) {
                Ui_SendPointer(Hub(), UiMsg_Rebind, kIdChannelColour + subscribed, kIdChannelColour + Current(),
                               object);
            }
            subscribed = Current();
            Bind(ValueField_Of(object), &ChannelIcon);
        }
        return Repaint(object);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        if (ValueField_Of(object)->frame.hidden != 0) {
            return 0;
        }
        // Paints the icon alone, without the base procedure, whose own painting would fall on the
        // colour patch beneath.
        Ui_PaintWidget(UiMsg_Paint, PaintReq_Icon, ChannelIcon.elements[Current()].value, object);
        return 1;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t ChannelNameField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text) {
            CopyText(b, c, TextOf(&ChannelName));
            return 1;
        }
        break;
    case UiMsg_Activate: {
        ValueField* f = ValueField_Of(object);
        // Without the preset name this field takes both rows: from y 198 a height of 35 reaches
        // 233, past the preset row's end at 216 + 16 = 232. Font and top margin change along with
        // the height. The setting is read here, so a change shows at the next activation.
        const bool both = !ShowPresetName();
        Ui_Send(object, UiMsg_Set, UiProp_Font, both ? 4 : 0, 0);
        f->frame.height = both ? 35 : 17;
        Ui_Send(object, UiMsg_Set, UiProp_MarginY, both ? 8 : 0, 0);
        OpenNameField(object, a, b, c);
        return 1;
    }
    case UiMsg_Notify: return NameNotify(object, b, &ChannelName);
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

intptr_t ChannelPresetNameField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ValueField* f = ValueField_Of(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text) {
            CopyText(b, c, TextOf(&ChannelPresetName));
            return 1;
        }
        break;
    case UiMsg_Set:
        // Showing the field is refused while the setting is off, yet answered with 1 as if done.
        // Otherwise whoever unhides the bar's children would draw the preset name over the
        // enlarged channel name.
        if (a == UiProp_Hidden && b == 0 && !ShowPresetName()) {
            return 1;
        }
        break;
    case UiMsg_Activate:
        // When the setting is off or the bar itself is hidden, the field hides and returns before
        // OpenNameField, so this activation adds no subscriptions.
        if (!ShowPresetName() || Ui_Send(object->owner, UiMsg_Get, UiProp_Hidden) != 0) {
            f->frame.hidden = 1;
            return 1;
        }
        f->frame.hidden = 0;
        OpenNameField(object, a, b, c);
        return 1;
    case UiMsg_Notify: return NameNotify(object, b, &ChannelPresetName);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // While hidden the channel name covers this place over both rows: nothing to paint.
        if (f->frame.hidden != 0) {
            return 0;
        }
        break;
    default: break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// Builds the bar under its owner, with the default procedures where null is passed. The children
// are appended in the order they are created, the colour patch before the icon that lies on it.
void ChannelBar_Create(ChannelBar* bar, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    Panel_Create(&bar->panel, procedure != nullptr ? procedure : &ChannelBar_Proc,
                 baseProcedure != nullptr ? baseProcedure : &Panel_Proc, owner);
    UiObject* p = &bar->panel.head;
    Ui_SetPointer(p, UiProp_Style, &kPanelStyle);
    Ui_Append(owner, p);
    ChannelBarChildren& s = ChannelBarShared;
    // Clears what an earlier bar left in the shared children, such as bindings and hidden flags,
    // before they are created again.
    s = ChannelBarChildren{};
    CurrentChannel_Create(&s.channelField, nullptr, nullptr, p);
    Ui_Append(p, &s.channelField.head);
    SetupField(&s.colourPatch, &ChannelColourPatch_Proc, p, kPatchRow, &kFieldStyle, &ChannelColour);
    SetupField(&s.iconField, &ChannelIconField_Proc, p, kIconRow, &kFieldStyle, &ChannelIcon);
    SetupField(&s.nameField, &ChannelNameField_Proc, p, kNameRow, &g_nameStyle, &ChannelName);
    SetupField(&s.presetNameField, &ChannelPresetNameField_Proc, p, kPresetRow, &g_presetStyle, &ChannelPresetName);
    // Clearing the lowest bit gives the even channel of the pair: channel 5 gives 4, so the meters
    // show 4 and 5.
    const int32_t e = Current() & ~1;
    for (int i = 0; i < 4; ++i) {
        MeterBar* m = &s.levels[i];
        LevelMeterSmall_Create(m, nullptr, nullptr, p);
        // The first two meters show input levels and the last two output levels; i & 1 picks the
        // channel within the pair. With e at 4 the four are input 4, input 5, output 4 and output
        // 5.
        m->meterBase = i < 2 ? kMeterIdBase + kMeterKInput : kMeterIdBase + kMeterKOutput;
        m->channel = e + (i & 1);
        Ui_Append(p, &m->head);
    }
    for (int i = 0; i < 2; ++i) {
        MeterBar* m = &s.reductions[i];
        GrMeterSmall_Create(m, nullptr, nullptr, p);
        m->channel = e + i;
        Ui_Append(p, &m->head);
    }
    Ui_Send(p, UiMsg_Set, UiProp_NoFocus, 1, 0);
}

intptr_t ChannelBar_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Panel* panel = Panel_Of(object);
    switch (msg) {
    case UiMsg_Activate: {
        // Cleared before the panel's activation because the preset name field asks its owner for
        // the hidden state when it is activated, and would hide itself if the bar still counted as
        // hidden.
        panel->frame.hidden = 0;
        const intptr_t answer = Panel_Proc(object, msg, a, b, c);
        ChannelStateLink_Proc(&ChannelStateLink, UiMsg_Activate, 0, 0, 0);
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        // Meters are selected by whole pairs, starting at the even channel, to match the meters
        // the bar holds.
        MeterUi_Select(Current() & ~1, 2);
        return answer;
    }
    case UiMsg_Notify:
        // Moving from channel 4 to 5 selects the same pair again; moving on to 6 selects 6 and 7.
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            MeterUi_Select(Current() & ~1, 2);
            return 1;
        }
        break;
    // Brings presence and pair links up to date, then lets the panel update, and repaints last so
    // that the picture shows the new state. The result tells the caller whether anything changed.
    case UiMsg_Update: {
        const bool presence = Ui_Send(&ChannelPresent.head, UiMsg_Update, 0, 0, 0) != 0;
        intptr_t changed = presence ? 1 : 0;
        // The update is sent whatever the presence check gave, so both models are refreshed in
        // each pass.
        changed |= Ui_Send(&PairLink.head, UiMsg_Update, 0, 0, 0) != 0 ? 1 : 0;
        // A system notice counts as a change even when neither model reports one, which forces the
        // repaint below.
        if (a == UI_NOTIFY_SYSTEM) {
            changed = 1;
        }
        if (presence || a == UI_NOTIFY_SYSTEM) {
            // A unit that joined the cluster (or mapped its inputs anew) after the shown channels
            // were selected is asked for their meters too; units already asked get nothing new.
            MeterUi_Select(Current() & ~1, 2);
        }
        Panel_Proc(object, msg, a, b, c);
        if (changed != 0) {
            Ui_Send(object, UiMsg_Paint, 0, 0, 0);
        }
        return changed;
    }
    case UiMsg_Paint:
        // A hidden bar gives its area back to the background and stops here, so the panel's own
        // painting does not run.
        if (panel->frame.hidden != 0) {
            UiRect r = kChannelBarArea;
            Ui_PaintRect(UiMsg_Paint, PaintReq_RestoreBackground, 0, r);
            return 0;
        }
        break;
    default: break;
    }
    return Panel_Proc(object, msg, a, b, c);
}

// ---- Channel title ----------------------------------------------------------------------------

void ChannelTitle_Format(char* out, size_t size)
{
    const int32_t ch = Current();
    const int32_t e = ch & ~1;
    if (Status_PairLink(e) == 1) {
        std::snprintf(out, size, "%d | %d", e + 1, e + 2);
    } else {
        std::snprintf(out, size, "Ch. %d", ch + 1);
    }
}

// The text is formatted afresh at each request instead of being stored, so it matches the channel
// and link state of that moment. A request without a destination still answers 1, meaning there is
// a text.
intptr_t ChannelTitleText(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Get && a == UiProp_Text) {
        if (c != 0) {
            ChannelTitle_Format(Ui_Ptr<char>(c), b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault);
        }
        return 1;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

void ChannelTitleCreate(ValueField* field, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    ValueField_Create(field, procedure != nullptr ? procedure : &ChannelTitleText,
                      baseProcedure != nullptr ? baseProcedure : &ValueField_Proc, owner);
    Ui_Append(owner, &field->head);
    Ui_SetPointer(&field->head, UiProp_Style, &kBannerStyle);
    Ui_SetLayout(&field->head, kTitleRow[0].id, kTitleRow);
    // The title reads the current channel; it does not listen to it.
    field->model = &CurrentChannel.head;
    Ui_Send(&field->head, UiMsg_Set, UiProp_Font, 3, 0);
    Ui_Send(&field->head, UiMsg_Set, UiProp_TextColour, kColourHintInk, 0);
    Ui_Send(&field->head, UiMsg_Set, UiProp_Align, 1, 0);
    Ui_Send(&field->head, UiMsg_Set, UiProp_NoFocus, 1, 0);
}

void TitleLabel_Create(LabelBox* label, UiProc procedure, UiProc baseProcedure, UiObject* owner, const UiRect& rect,
                       int32_t hidden, const char* text)
{
    LabelBox_Create(label, procedure, baseProcedure, owner);
    Ui_SetPointer(&label->head, UiProp_Style, &kBannerStyle);
    UiRect r = rect;
    Ui_SetPointer(&label->head, UiProp_Rect, &r);
    Ui_Send(&label->head, UiMsg_Set, UiProp_Font, 3, 0);
    Ui_Send(&label->head, UiMsg_Set, UiProp_TextColour, kColourHintInk, 0);
    // Hidden state and text are set before the label is appended, so its owner receives it
    // complete.
    Ui_Send(&label->head, UiMsg_Set, UiProp_Hidden, hidden, 0);
    Ui_SetText(&label->head, text);
    Ui_Append(owner, &label->head);
}
