/*
 * Edits the current channel's name, icon and colour through fields bound straight to that
 * channel's elements in the status arrays. When the current channel changes, the field panel
 * rebinds the fields and moves the hub's status link along with them. The name is typed on a
 * keyboard shared with other pages: the name field prepares and shows it, the text comes back to
 * the page as UiProp_EnteredText, and the page hands it to the name field to store. While the
 * keyboard is shown, it takes the input the fields would otherwise get. Both colour fields edit
 * one byte each of the same value.
 */
#include "pages/global/ChannelConfigPage.h"

#include "pages/channel/ChannelStatus.h"
#include "pages/global/GlobalView.h"
#include "panel/object/NotifyHub.h"
#include "panel/root/UiBuild.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

#include <algorithm>
#include <cstring>

ChannelConfigPageRecord ChannelConfigPage;
// Working copy handed to the keyboard, one byte longer than the longest name for the terminator.
// The channel's own name changes only when the text is handed back.
char ChannelNameEditBuffer[kChannelNameMax + 1];

namespace {

const char* const kNameTexts[] = {"Press OK to edit", nullptr};
const char* const kExitTexts[] = {"EXIT", nullptr};

// Rows stand in field order, because BuildFields takes row i for field i.
const LayoutRow kRows[] = {
    {kIdChannelName, 8, 172, 85, 14, kNameTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kIdChannelIcon, 98, 172, 35, 14, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kIdChannelColour, 138, 172, 29, 14, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kIdChannelColourLow, 172, 172, 29, 14, nullptr, nullptr, 0, 0, PaintReq_ValueUnit, nullptr},
    {kIdChannelConfigExit, 251, 131, 58, 14, kExitTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {kTableEnd, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// Upper limit for each colour byte; it fits in 8 bits, so one half can never carry into the other.
constexpr int32_t kHighestColourCode = 124;

UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Self() { return &ChannelConfigPage.page.head; }
UiObject* Field(int i) { return &ChannelConfigPage.field[i].head; }
UiObject* KeyboardObject() { return UiBuild_Keyboard(); }
// A missing keyboard counts as not shown, so the fields then keep their input.
bool KeyboardShown()
{
    UiObject* k = KeyboardObject();
    return k != nullptr && Ui_Send(k, UiMsg_Get, UiProp_Hidden) == 0;
}
int32_t Current() { return Status_CurrentChannel(); }

// The status array each field shows (null for EXIT).
ChannelParamArray* ArrayOf(int field)
{
    switch (field) {
    case ConfigField_Name: return &ChannelName;
    case ConfigField_Icon: return &ChannelIcon;
    case ConfigField_ColourHigh:
    case ConfigField_ColourLow: return &ChannelColour;
    default: return nullptr;
    }
}

ParamModel* Bound(UiObject* field)
{
    auto* f = ValueField_Of(field);
    return ParamModel_Of(f->model);
}

// Points the fields at the current channel without touching the hub's link. EXIT has no array and
// stays unbound.
void BindAll()
{
    const int32_t ch = Current();
    for (int i = 0; i < kChannelConfigFields; ++i) {
        if (ChannelParamArray* array = ArrayOf(i)) {
            Ui_SetPointer(Field(i), UiProp_Binding, &array->elements[ch].head);
        }
    }
}

void FollowCurrentChannel()
{
    const int32_t ch = Current();
    for (int i = 0; i < kChannelConfigFields; ++i) {
        ChannelParamArray* array = ArrayOf(i);
        if (array == nullptr) {
            continue;
        }
        // The old model has to be fetched before the new binding replaces it, since its id tells
        // the hub which link to move.
        ParamModel* old = Bound(Field(i));
        ParamModel* next = &array->elements[ch];
        Ui_SetPointer(Field(i), UiProp_Binding, &next->head);
        // Nothing needs moving when the field had no model or the channel is the same as before.
        if (old != nullptr && old != next) {
            // The status link writes this channel's name, icon and colour from now on.
            Ui_SendPointer(Hub(), UiMsg_Rebind, old->id, next->id, &ChannelStateLink);
        }
        if (i != ConfigField_Icon) {
            Ui_Send(Field(i), UiMsg_Paint, 0, 0, 0);
        }
    }
    // The icon was skipped in the loop and is painted after the other fields.
    Ui_Send(Field(ConfigField_Icon), UiMsg_Paint, 0, 0, 0);
}

void StartNameEdit(UiObject* field)
{
    ParamModel* e = Bound(field);
    // A missing model or text starts the edit with an empty name.
    const char* name = e != nullptr && e->text != nullptr ? e->text : "";
    // Names longer than the keyboard takes are cut, never overrun.
    const size_t length = strnlen(name, kChannelNameMax);
    std::memcpy(ChannelNameEditBuffer, name, length);
    ChannelNameEditBuffer[length] = '\0';
    UiObject* k = KeyboardObject();
    // The keyboard hands its text to its owner: another page may have used it last.
    Ui_SetPointer(k, UiProp_Owner, Self());
    // The keyboard gets the limit without the terminator, but the buffer size with it.
    Ui_Send(k, UiMsg_Set, UiProp_MaxLength, kChannelNameMax, 0);
    Ui_SendPointer(k, UiMsg_Set, UiProp_TextBuffer, sizeof ChannelNameEditBuffer, ChannelNameEditBuffer);
    // Puts the cursor behind the last character: a 5-letter name starts at 5, ready for typing on.
    Ui_Send(k, UiMsg_Set, UiProp_Cursor, static_cast<intptr_t>(length), 0);
    // Shown only after the text, limit and cursor are set. From here on KeyboardShown is true and
    // input goes to the keyboard.
    Ui_Send(k, UiMsg_Set, UiProp_Hidden, 0, 0);
    Ui_Send(k, UiMsg_Paint, 0, 0, 0);
}

intptr_t ColourGet(UiObject* field, int shift)
{
    ParamModel* e = Bound(field);
    // Picks one byte of the packed colour. With 0x1234, shift 8 gives 0x12 and shift 0 gives 0x34.
    return e != nullptr ? (e->value >> shift) & 0xFF : 0;
}

intptr_t ColourAdjust(UiObject* field, int shift, intptr_t b)
{
    ParamModel* e = Bound(field);
    // Answers 1 even when nothing changes, so the step counts as handled.
    if (e == nullptr || LockGate_IsLocked(kLockClassChannel)) {
        return 1;
    }
    const int32_t w = e->value;
    int32_t high = (w >> 8) & 0xFF;
    int32_t low = w & 0xFF;
    // A reference to the half being edited, so the clamp below changes that half and the other is
    // written back as it was.
    int32_t& code = shift == 8 ? high : low;
    // Stops at the ends instead of wrapping. With 5 * 256 + 123 = 1403, a low step of +3 gives
    // 126, cut to 124, and the value becomes 1404.
    code = static_cast<int32_t>(std::clamp<intptr_t>(code + b, 0, kHighestColourCode));
    e->value = high * 256 + low;
    // The value was stored directly, without a Set message, so the change is announced here by
    // hand. This happens even if the clamp left the value as it was.
    Ui_SendPointer(Ui_ModelNotifyTarget(&e->head), UiMsg_Notify, e->id, kUiNotifyChange, &e->head);
    return 1;
}

intptr_t ColourField(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c, int shift)
{
    // Reads and steps of the value are answered for one byte; everything else is ordinary field
    // behaviour, so both fields can share one model.
    if (msg == UiMsg_Get && a == UiProp_Value) {
        return ColourGet(object, shift);
    }
    if (msg == UiMsg_Adjust && a == UiProp_Value) {
        return ColourAdjust(object, shift, b);
    }
    return ValueField_Proc(object, msg, a, b, c);
}

void BuildFields()
{
    ChannelConfigPageRecord& p = ChannelConfigPage;
    Panel_Create(&p.fields, &ChannelConfigFields_Proc, &Panel_Proc, Self());
    Ui_SetPointer(&p.fields.head, UiProp_Style, &kPanelStyle);
    Ui_Append(Self(), &p.fields.head);
    // In field order. The icon has no procedure of its own and is created with the defaults.
    const UiProc procs[kChannelConfigFields] = {&ConfigNameField_Proc, nullptr, &ColourHighField_Proc,
                                                &ColourLowField_Proc, &GlobalExitField_Proc};
    for (int i = 0; i < kChannelConfigFields; ++i) {
        ValueField* f = &p.field[i];
        ValueField_Create(f, procs[i], procs[i] != nullptr ? &ValueField_Proc : nullptr, &p.fields.head);
        Ui_SetLayout(&f->head, kRows[i].id, kRows);
        Ui_SetPointer(&f->head, UiProp_Style, &kFieldStyle);
        if (ChannelParamArray* array = ArrayOf(i)) {
            // A first binding to channel 0 only; BindAll switches to the current channel at
            // activation.
            Ui_SetPointer(&f->head, UiProp_Binding, &array->elements[0].head);
        }
        Ui_Append(&p.fields.head, &f->head);
        Ui_Send(&f->head, UiMsg_Set, UiProp_Font, 0, 0);
        if (i == ConfigField_Icon || i == ConfigField_ColourHigh || i == ConfigField_ColourLow) {
            Ui_Send(&f->head, UiMsg_Set, UiProp_Align, 1, 0);
        }
    }
    // Starts on EXIT, although it is the last child.
    Panel_FocusChild(&p.fields, ConfigField_Exit, false, nullptr);
}

}  // namespace

intptr_t ColourHighField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ColourField(object, msg, a, b, c, 8);
}

intptr_t ColourLowField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ColourField(object, msg, a, b, c, 0);
}

intptr_t ConfigNameField_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    const bool keyboard = KeyboardShown();
    switch (msg) {
    case UiMsg_Set:
        if (a == UiProp_EnteredText) {
            ParamModel* e = Bound(object);
            // The lock is tested here, when the text arrives, rather than when the keyboard opens.
            // A refused text answers 0 and leaves the name alone.
            if (e == nullptr || c == 0 || LockGate_IsLocked(kLockClassChannel)) {
                return 0;
            }
            // The name's own field bounds what the keyboard hands over.
            char name[kChannelNameMax + 1] = {};
            const char* typed = Ui_Ptr<const char>(c);
            // Copies at most kChannelNameMax bytes into a zeroed array one byte larger, so the
            // name always ends in a zero even if the typed text is longer.
            std::memcpy(name, typed, strnlen(typed, kChannelNameMax));
            const intptr_t answer = Ui_SendPointer(&e->head, UiMsg_Set, UiProp_Text, sizeof name, name);
            Ui_Send(Self(), UiMsg_Paint, 0, 0, 0);
            return answer;
        }
        break;
    case UiMsg_Adjust:
        if (keyboard) {
            return Ui_Send(KeyboardObject(), msg, a, b, 0);
        }
        // Turning the value encoder does nothing on a name; OK opens the keyboard instead.
        if (a == UiProp_Value) {
            return 0;
        }
        break;
    case UiMsg_Ok:
        if (keyboard) {
            return Ui_Send(KeyboardObject(), msg, a, b, c);
        }
        StartNameEdit(object);
        return 1;
    // These still reach the field while the keyboard is shown, so that it can be read, painted and
    // notified as usual.
    case UiMsg_Get:
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
    case UiMsg_Activate:
    case UiMsg_Notify: break;
    default:
        // Any message not listed above belongs to the keyboard while it is shown and goes no
        // further.
        if (keyboard) {
            Ui_Send(KeyboardObject(), msg, a, b, c);
            return 1;
        }
        break;
    }
    return ValueField_Proc(object, msg, a, b, c);
}

// The fields follow the current channel where the dynamic body steps its bands: panels of one
// shape, of different work.
intptr_t ChannelConfigFields_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust:
        // Encoder steps go to the keyboard, so the focus cannot move to another field during
        // typing.
        if (KeyboardShown()) {
            Ui_Send(KeyboardObject(), msg, a, b, c);
            return 1;
        }
        // EXIT lies above the other fields although it is the last child: Up moves forward.
        return Panel_Proc(object, msg, a, a == UiProp_FocusRow ? -b : b, c);
    case UiMsg_Activate:
        // Binds before the panel activates, so the fields do not start with the channel of an
        // earlier visit.
        BindAll();
        Ui_Subscribe(Hub(), kUiIdCurrentChannel, object);
        return Panel_Proc(object, msg, a, b, c);
    case UiMsg_Notify:
        if (a == kUiNotifyChange && b == kUiIdCurrentChannel) {
            FollowCurrentChannel();
            return 1;
        }
        return Panel_Proc(object, msg, a, b, c);
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

intptr_t ChannelConfigPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate: {
        // Hidden before anything else, so a keyboard left open elsewhere does not take this page's
        // input.
        Ui_Send(KeyboardObject(), UiMsg_Set, UiProp_Hidden, 1, 0);
        const intptr_t answer = GlobalSubPage_Activate(object, a, b);
        Ui_Send(&ChannelConfigPage.fields.head, UiMsg_Set, UiProp_Focus, ConfigField_Exit, 0);
        return answer;
    }
    case UiMsg_Update: PageBase_Proc(object, msg, a, b, c); return Ui_Send(object, UiMsg_Paint, 0, 0, 0);
    case UiMsg_Paint: {
        const intptr_t answer = PageBase_Proc(object, msg, a, b, c);
        // Painted after the page, because the page would otherwise cover it.
        if (KeyboardShown()) {
            Ui_Send(KeyboardObject(), UiMsg_Paint, 0, 0, 0);
        }
        return answer;
    }
    // Repaints the whole page; the keyboard is drawn again only if it is still shown.
    case UiMsg_Done: Ui_Send(object, UiMsg_Paint, 0, 0, 0); return 1;
    case UiMsg_Set:
        // The name typed on the keyboard, whichever field has the focus when Done is pressed.
        if (a == UiProp_EnteredText) {
            return Ui_Send(Field(ConfigField_Name), msg, a, b, c);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Build:
        BuildFields();
        ChannelBar_Create(&ChannelConfigPage.bar, nullptr, nullptr, object);
        GlobalChannelGrid_AppendTo(object);
        return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

UiObject* ChannelConfigPage_Object() { return Self(); }

void ChannelConfigPage_Init(UiObject* owner)
{
    // Clears the widgets and the edit text before the page head is set up, because setting it up
    // first would lose that work.
    ChannelConfigPage = ChannelConfigPageRecord{};
    std::memset(ChannelNameEditBuffer, 0, sizeof ChannelNameEditBuffer);
    PageRecord_InitStatic(&ChannelConfigPage.page, &ChannelConfigPage_Proc, owner, kImageGlobal2);
}

const LayoutRow* ChannelConfigPage_Rows() { return kRows; }
