/*
 * Runs the Setup page: a folder tree of device settings, a hint line below it and a box for the
 * system backup. A constant table gives each item's parent, label, parameter id, kind and
 * procedure, and BuildTree makes the list items from it, with a model for each row that has an id.
 * The page sends OK to an open box first, then to a shown keyboard, then to the selected item;
 * entered text comes back through the page to that item. Backup file work runs as a queued job
 * whose progress and end change the box. All parts share the SetupPage record.
 */
#include "pages/setup/SetupPage.h"
#include "BuildVersion.h"

#include "RORiv/Node/LocalNode.h"
#include "VQKernel/VQTasking.h"
#include "device/notify/ShellHooks.h"
#include "device/model/FsPort.h"
#include "device/presets/Preset.h"
#include "pages/setup/SetupParams.h"
#include "pages/setup/SetupProxy.h"
#include "panel/draw/Palette.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/UiState.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"
#include "platform/Files.h"

#include <cstdio>
#include <cstring>
#include <memory>

// Holds the page's widgets, models and texts by value. The tree and the box keep pointers into it,
// so it is one fixed object and its members are found again by address.
SetupPageRecord SetupPage;
// The keyboard edits in this buffer directly. It is cleared and filled anew each time the keyboard
// opens, and its last byte is kept for the terminator.
char SetupEditBuffer[kSetupEditSize];

// clang-format off
const SetupHintRow SetupHints[] = {
    {SetupHint_None, ""},
    {SetupHint_Adjust, "Use adjust to change"},
    {SetupHint_Confirm, "Press OK to confirm"},
    {SetupHint_ReadOnly, "Read only"},
    {SetupHint_Change, "Press OK to change"},
    {SetupHint_Rename, "Press OK to rename"},
    {SetupHint_Store, "Press OK to store"},
    {SetupHint_Recall, "Press OK to recall"},
    {SetupHint_NotAvailable, "Not available"},
    {-1, nullptr},
};
// clang-format on

namespace {

const char* const kIoModes[] = {"1-8 Thru", "Mix/Matrix", nullptr};

// Fills a layout row from the few fields this page uses; the rest stay 0 or null. A constexpr
// function lets the whole table below be written in one line per item.
constexpr LayoutRow Row(int32_t id, int32_t x, int32_t style, const char* const* texts = nullptr)
{
    return LayoutRow{id, x, 0, 0, 0, texts, nullptr, 0, 0, style, nullptr};
}

// clang-format off
const LayoutRow kSetupLayout[] = {
    Row(kSetupIdIoMode, 180, PaintReq_Text, kIoModes),
    Row(SetupId_InputSelect(0), 160, PaintReq_Text), Row(SetupId_InputSelect(1), 160, PaintReq_Text),
    Row(SetupId_InputSelect(2), 160, PaintReq_Text), Row(SetupId_InputSelect(3), 160, PaintReq_Text),
    Row(SetupId_MaxAdIn(0), 200, PaintReq_Text), Row(SetupId_MaxAdIn(1), 200, PaintReq_Text),
    Row(SetupId_MaxAdIn(2), 200, PaintReq_Text), Row(SetupId_MaxAdIn(3), 200, PaintReq_Text),
    Row(SetupId_MaxDaOut(0), 200, PaintReq_Text), Row(SetupId_MaxDaOut(1), 200, PaintReq_Text),
    Row(SetupId_MaxDaOut(2), 200, PaintReq_Text), Row(SetupId_MaxDaOut(3), 200, PaintReq_Text),
    Row(SetupId_DaOutput(0), 175, PaintReq_Text), Row(SetupId_DaOutput(1), 175, PaintReq_Text),
    Row(SetupId_DaOutput(2), 175, PaintReq_Text), Row(SetupId_DaOutput(3), 175, PaintReq_Text),
    Row(SetupId_DaOutput(4), 175, PaintReq_Text), Row(SetupId_DaOutput(5), 175, PaintReq_Text),
    Row(SetupId_DaOutput(6), 175, PaintReq_Text), Row(SetupId_DaOutput(7), 175, PaintReq_Text),
    Row(kSetupIdDeviceNumber, 175, PaintReq_ValueUnit),
    Row(kSetupIdDeviceName, 165, PaintReq_Text),
    Row(kSetupIdCluster, 155, PaintReq_Text, kSetupClusterLetters),
    Row(kSetupIdAddress, 150, PaintReq_Text), Row(kSetupIdMask, 165, PaintReq_Text),
    Row(kSetupIdDhcp, 125, PaintReq_OnOff),
    Row(kSetupIdSerial, 175, PaintReq_Text), Row(kSetupIdVersion, 190, PaintReq_Text),
    Row(kSetupIdClockSource, 130, PaintReq_Text), Row(kSetupIdClockRate, 130, PaintReq_Text),
    Row(kSetupIdErrorHandling, 170, PaintReq_Text),
    Row(SetupId_AesStatus(0), 165, PaintReq_Text), Row(SetupId_AesStatus(1), 165, PaintReq_Text),
    Row(SetupId_AesStatus(2), 165, PaintReq_Text), Row(SetupId_AesStatus(3), 165, PaintReq_Text),
    Row(kTableEnd, 0, 0),
};
// clang-format on

constexpr UiRect kHintRect{7, 212, 303, 21};
// Both pauses are given to Task_Sleep on the work task. The first leaves the "Please wait" notice
// readable before the file work starts, the second holds "Please reboot" before the box closes.
constexpr uint32_t kBackupPause = 800;
constexpr uint32_t kLoadedPause = 3200;
// hintOverride keeps only the pointer to such a text, so the texts must have static lifetime.
constexpr char kAddressRefused[] = "Not an address: not changed";
constexpr char kValueRefused[] = "Refused by the device";

UiObject* Self() { return &SetupPage.page.head; }
UiObject* Hub() { return &ParamNotifyHub.head; }
UiObject* Modal() { return SetupPage.page.modal; }
UiObject* KeyboardObject() { return UiRoot_Keyboard(); }
// A missing keyboard counts as not shown; the test for null comes first so that no message is sent
// to it.
bool KeyboardShown() { return KeyboardObject() != nullptr && Ui_Send(KeyboardObject(), UiMsg_Get, UiProp_Hidden) == 0; }
bool Unlocked() { return UiState_LockLevel() == 0; }

ListItem* Selected()
{
    // Stays null when the tree has no current child, which the callers test for.
    ListItem* item = nullptr;
    Ui_GetCurrentChild(&SetupPage.tree.head, &item);
    return item;
}

int IndexOfId(int32_t id)
{
    // Folders and the Store and Recall actions all have id 0, so a search for 0 would wrongly find
    // the first folder. It is refused before the search.
    if (id == 0) {
        return -1;
    }
    for (int i = 0; i < kSetupItems; ++i) {
        if (SetupItemTable[i].id == id) {
            return i;
        }
    }
    return -1;
}

int32_t ModelValue(int32_t id)
{
    // Reads the value the model holds now, without asking the device. An unknown id gives 0.
    const int i = IndexOfId(id);
    return i < 0 ? 0 : SetupPage.models[i].value;
}

bool DhcpOn() { return ModelValue(kSetupIdDhcp) != 0; }

ListItem* AsItem(UiObject* o) { return ListItem_Of(o); }

void WriteText(intptr_t b, intptr_t c, const char* text)
{
    // Answers a request for text: c is the address of the caller's buffer and b its size. A size
    // of 0 or less means the default copy size, and no address means that nothing is written.
    if (c != 0) {
        Ui_CopyText(Ui_Ptr<char>(c), b > 0 ? static_cast<size_t>(b) : kUiTextCopyDefault, text);
    }
}

// ---- Hints --------------------------------------------------------------------------------------

const char* HintOfCode(int32_t code)
{
    // The table ends at the row with a negative code. An unknown code gives null, which ShowHintOf
    // takes as "leave the line's text as it is".
    for (const SetupHintRow* row = SetupHints; row->code >= 0; ++row) {
        if (row->code == code) {
            return row->text;
        }
    }
    return nullptr;
}

// The hint of an item of that kind. A value the encoder cannot change (an unavailable item
// answers "no focus") reads "Not available", whatever its kind.
const char* HintOf(int32_t kind, ListItem* item)
{
    switch (kind) {
    case SetupKind_Adjust:
    case SetupKind_Choice:
        return HintOfCode(item != nullptr && Ui_Send(&item->head, UiMsg_Get, UiProp_NoFocus) != 0
                              ? SetupHint_NotAvailable
                              : SetupHint_Adjust);
    case SetupKind_Rate:
    case SetupKind_ErrorHandling: return HintOfCode(SetupHint_NotAvailable);
    case SetupKind_Address:
        // DHCP sets the addresses: OK on them changes nothing.
        return HintOfCode(DhcpOn() ? SetupHint_NotAvailable : kind);
    // For the remaining kinds the kind itself is the hint code, so a new kind needs either a row
    // in SetupHints with that code or a case of its own here.
    default: return HintOfCode(kind);
    }
}

void PaintHint()
{
    Ui_Send(&SetupPage.hint.head, UiMsg_Paint);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// An override, such as a refusal, goes before the item's own hint until something clears it. The
// line is painted and flushed even when its text stays the same, and callers rely on that flush to
// bring out rows they painted just before.
void ShowHintOf(int index)
{
    const char* text = SetupPage.hintOverride;
    if (text == nullptr) {
        text = index < 0 ? HintOfCode(SetupHint_None) : HintOf(SetupItemTable[index].kind, &SetupPage.items[index]);
    }
    if (text != nullptr) {
        Ui_SetText(&SetupPage.hint.head, text);
    }
    PaintHint();
}

void SetupHint_Update()
{
    // Moving the selection ends a refusal message: it belonged to the item that was left.
    SetupPage.hintOverride = nullptr;
    const int index = SetupPage_SelectedIndex();
    ShowHintOf(index);
    const int32_t id = index < 0 ? 0 : SetupItemTable[index].id;
    // The hint line listens for changes of the selected item's id. When it already followed
    // another id, the subscription is moved from the old id to the new one in a single step.
    if (id != SetupPage.hintId) {
        if (SetupPage.hintId == 0) {
            Ui_Subscribe(Hub(), id, &SetupPage.hint.head);
        } else {
            Ui_SendPointer(Hub(), UiMsg_Rebind, SetupPage.hintId, id, &SetupPage.hint.head);
        }
        SetupPage.hintId = id;
    }
}

// ---- Items ---------------------------------------------------------------------------------------

void PaintGreyed(ListItem* item, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // Without a row widget there is no text colour to change, so the message just goes to the list
    // item.
    if (item->rowWidget == nullptr) {
        ListItem_Proc(&item->head, msg, a, b, c);
        return;
    }
    ListRow* row = ListRow_Of(item->rowWidget);
    // Rows are shared: when the list scrolls, another item is drawn through the same row. The
    // colour is therefore saved and put back after painting, or the next item would come out grey
    // as well.
    const uint32_t colour = row->field.text.colour;
    Ui_Send(&row->field.head, UiMsg_Set, UiProp_TextColour, kColourGreyInk);
    ListItem_Proc(&item->head, msg, a, b, c);
    Ui_Send(&row->field.head, UiMsg_Set, UiProp_TextColour, colour);
}

bool IsPaint(int msg) { return msg == UiMsg_Paint || msg == UiMsg_PaintFocus; }

// An item whose value this station cannot change: shown greyed with its text, refusing steps.
intptr_t Unavailable(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c, const char* text, bool answersNone)
{
    ListItem* item = AsItem(object);
    // This answer is what HintOf asks for: it turns the hint of an adjustable item into "Not
    // available".
    if (msg == UiMsg_Get && a == UiProp_NoFocus) {
        return 1;
    }
    if (msg == UiMsg_Get && a == UiProp_Text) {
        WriteText(b, c, text);
        return 1;
    }
    // With answersNone the item reports -1 whatever its model holds, so a reader of the value sees
    // no selection.
    if (msg == UiMsg_Get && a == UiProp_Value && answersNone) {
        return -1;
    }
    // Answering 1 ends the message here: the step counts as handled, and the model keeps its
    // value.
    if ((msg == UiMsg_Set || msg == UiMsg_Adjust) && a == UiProp_Value) {
        return 1;
    }
    if (IsPaint(msg)) {
        PaintGreyed(item, msg, a, b, c);
        return 1;
    }
    return ListItem_Proc(object, msg, a, b, c);
}

intptr_t SetupUnavailableItem_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return Unavailable(o, msg, a, b, c, "N/A", false);
}

intptr_t SetupInputSelectItem_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return Unavailable(o, msg, a, b, c, "N/A", true);
}

intptr_t SetupSourceItem_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return Unavailable(o, msg, a, b, c, "Internal", false);
}

// The rate and the error handling follow the clock source: they repaint when it changes.
intptr_t ClockItem(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c, bool alsoSpare)
{
    ListItem* item = AsItem(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text) {
            WriteText(b, c, "N/A");
            return 1;
        }
        break;
    case UiMsg_Set:
    case UiMsg_Adjust:
        // The value can be neither set nor stepped from here; the 1 stops the message before the
        // list item would pass it on.
        if (a == UiProp_Value) {
            return 1;
        }
        break;
    case UiMsg_Activate:
        // The subscription is made when the item is activated, so the item hears of a clock source
        // change even while another item is selected.
        Ui_Subscribe(Hub(), kSetupIdClockSource, object);
        if (alsoSpare) {
            Ui_Subscribe(Hub(), kSetupIdClockSpare, object);
        }
        return ListItem_Proc(object, msg, a, b, c);
    case UiMsg_Notify:
        // Only an item that a row shows at the moment is repainted. There is no flush here, so the
        // change reaches the screen with the next one.
        if (a == kUiNotifyChange && b == kSetupIdClockSource && item->rowWidget != nullptr) {
            PaintGreyed(item, UiMsg_PaintFocus, 0, 0, 0);
        }
        return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus: PaintGreyed(item, msg, a, b, c); return 1;
    default: break;
    }
    return ListItem_Proc(object, msg, a, b, c);
}

intptr_t SetupRateItem_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ClockItem(o, msg, a, b, c, false);
}

intptr_t SetupErrorItem_Proc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ClockItem(o, msg, a, b, c, true);
}

intptr_t SetupNameItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ListItem* item = AsItem(object);
    // The typed text goes straight to the model as its text; c carries the address of the text,
    // and the model's answer becomes the item's.
    if (msg == UiMsg_Set && a == UiProp_EnteredText) {
        return Ui_Send(item->model, UiMsg_Set, UiProp_Text, 0, c);
    }
    if (msg == UiMsg_Update) {
        int32_t unused = 0;
        SetupProxy_Proc(nullptr, UiMsg_Get, kSetupIdDeviceName, 0, Ui_Word(&unused));
        return 1;
    }
    return ListItem_Proc(object, msg, a, b, c);
}

// The upper and lower words of a pair item.
ParamModel* Upper(UiObject* item)
{
    // A pair is one 32-bit number split over two models at the same index: the upper 16 bits in
    // models[], the lower 16 in lower[]. BuildTree creates the lower model only for the serial,
    // address and mask rows.
    const int i = SetupPage_IndexOf(item);
    return i < 0 ? nullptr : &SetupPage.models[i];
}
ParamModel* Lower(UiObject* item)
{
    const int i = SetupPage_IndexOf(item);
    return i < 0 ? nullptr : &SetupPage.lower[i];
}

uint32_t PairValue(UiObject* item)
{
    const ParamModel* u = Upper(item);
    const ParamModel* l = Lower(item);
    if (u == nullptr || l == nullptr) {
        return 0;
    }
    return (static_cast<uint32_t>(u->value) & 0xFFFFu) << 16 | (static_cast<uint32_t>(l->value) & 0xFFFFu);
}

void SetPair(UiObject* item, uint32_t value)
{
    if (ParamModel* u = Upper(item)) {
        u->value = static_cast<int32_t>(value >> 16);
    }
    if (ParamModel* l = Lower(item)) {
        l->value = static_cast<int32_t>(value & 0xFFFFu);
    }
}

// An address row greys whole while DHCP gives the address; it shares only the form of a
// procedure that repaints on its notification (the Store page's menus have it too).
intptr_t SetupPage_IpField(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ListItem* item = AsItem(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Value) {
            return static_cast<intptr_t>(PairValue(object));
        }
        if (a == UiProp_Text) {
            const uint32_t v = PairValue(object);
            char text[16];
            std::snprintf(text, sizeof text, "%u.%u.%u.%u", v >> 24, (v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu);
            WriteText(b, c, text);
            return 1;
        }
        break;
    case UiMsg_Set:
        if (a == UiProp_Value) {
            SetPair(object, static_cast<uint32_t>(c));
            return 1;
        }
        if (a == UiProp_EnteredText) {
            uint32_t value = 0;
            // A refused text leaves both words as they were. The override set here is not painted
            // yet: OnEnteredText repaints the page and shows the hint after this returns.
            if (SetupPage_ParseAddress(Ui_Ptr<const char>(c), &value) != 0) {
                SetupPage.hintOverride = kAddressRefused;
                return 0;
            }
            SetPair(object, value);
            SetupPage.hintOverride = nullptr;  // the hint follows the last entry, not an earlier refusal
            // One notification, carrying the upper model, stands for the whole pair. It is sent
            // after both words are written, so a listener that reads the pair back gets the new
            // address and never a mix of old and new halves.
            if (ParamModel* u = Upper(object)) {
                Ui_SendPointer(u->notifyTarget, UiMsg_Notify, u->id, kUiNotifyChange, &u->head);
            }
            return 1;
        }
        break;
    case UiMsg_Adjust:
        // The encoder does not step an address; it changes only through entered text or a set of
        // the value.
        if (a == UiProp_Value) {
            return 1;
        }
        break;
    // Listening to the DHCP switch lets this row turn grey or normal as soon as the switch
    // changes, though the row's own value stays the same.
    case UiMsg_Activate: Ui_Subscribe(Hub(), kSetupIdDhcp, object); return ListItem_Proc(object, msg, a, b, c);
    case UiMsg_Notify:
        if (a == kUiNotifyChange && b == kSetupIdDhcp) {
            // The whole row greys (or not): its label as well as its value.
            if (item->rowWidget != nullptr) {
                Ui_Send(object, UiMsg_Paint);
                Ui_Paint(UiMsg_Flush, 0, 0, 0);
            }
            return 1;
        }
        return ListItem_Proc(object, msg, a, b, c);
    // A poll is answered here and does not reach the list item, which knows only the one model
    // bound to it and not the pair.
    case UiMsg_Update: return 1;
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // With DHCP off the row falls through to the ordinary painting below, in the row's normal
        // colours.
        if (DhcpOn()) {
            PaintGreyed(item, msg, a, b, c);
            return 1;
        }
        break;
    default: break;
    }
    return ListItem_Proc(object, msg, a, b, c);
}

// The serial and the version show what the unit and the program are: no key changes them, and
// neither follows a notification.
intptr_t ReadOnlyItem(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Adjust || msg == UiMsg_Activate || msg == UiMsg_Update) {
        return 1;
    }
    return ListItem_Proc(object, msg, a, b, c);
}

intptr_t SetupPage_SerialField(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text) {
            // Printed as a real number, so a serial of 2^31 and above shows unsigned.
            char text[24];
            // A double holds every 32-bit value exactly, and "%.f" prints no decimals and no
            // point, so 4294967295 comes out as those ten digits.
            std::snprintf(text, sizeof text, "%.f", static_cast<double>(PairValue(object)));
            WriteText(b, c, text);
            return 1;
        }
        if (a == UiProp_Value) {
            return static_cast<intptr_t>(PairValue(object));
        }
        break;
    case UiMsg_Set:
        if (a == UiProp_Value) {
            SetPair(object, static_cast<uint32_t>(c));
            return 1;
        }
        break;
    default: break;
    }
    return ReadOnlyItem(object, msg, a, b, c);
}

// Its text is the program's own version, not a model's: a field apart from the bar's name fields.
intptr_t SetupPage_VersionField(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    ListItem* item = AsItem(object);
    switch (msg) {
    case UiMsg_Get:
        if (a == UiProp_Text) {
            // The version every program says of itself (--version, the About box).
            WriteText(b, c, SONVALE_VERSION);
            return 1;
        }
        break;
    case UiMsg_Set:
        // The number is kept in the model, but the text shown does not depend on it.
        if (a == UiProp_Value && item->model != nullptr) {
            ParamModel_Of(item->model)->value = static_cast<int32_t>(b);
            return 1;
        }
        break;
    default: break;
    }
    return ReadOnlyItem(object, msg, a, b, c);
}

// Store and Recall: OK on them is the page's.
intptr_t SetupActionItem_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // These two rows have id 0 and no model, so there is nothing to activate or poll. OnOk
    // recognises them by their kind and opens the backup box.
    if (msg == UiMsg_Activate || msg == UiMsg_Update) {
        return 1;
    }
    return ListItem_Proc(object, msg, a, b, c);
}

// The device name is the front panel's own: a poll of its object reads back what it holds.
intptr_t NameSource_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    // Only this one request is answered from the page's own buffer; all others, sets of the name
    // included, go on to the proxy. The caller's buffer must have room for kUiParamTextSize bytes.
    if (msg == UiMsg_Get && a == kSetupIdDeviceName && b == UiParamType_String && c != 0) {
        Ui_CopyText(Ui_Ptr<char>(c), kUiParamTextSize, SetupPage.name);
        return 1;
    }
    return SetupProxy_Proc(object, msg, a, b, c);
}

}  // namespace

// Each row carries its procedure, so the table alone says what every item is.
// clang-format off
constexpr SetupItemRow SetupItemTable[kSetupItems] = {
    {SetupRow_IoConfig, SetupRow_None, "I/O configuration", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_InputSelect, SetupRow_IoConfig, "Input select", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_Input12, SetupRow_InputSelect, "Input 1-2:", 0, SetupId_InputSelect(0), SetupKind_Choice, &SetupInputSelectItem_Proc},
    {SetupRow_Input34, SetupRow_InputSelect, "Input 3-4:", 0, SetupId_InputSelect(1), SetupKind_Choice, &SetupInputSelectItem_Proc},
    {SetupRow_Input56, SetupRow_InputSelect, "Input 5-6:", 0, SetupId_InputSelect(2), SetupKind_Choice, &SetupInputSelectItem_Proc},
    {SetupRow_Input78, SetupRow_InputSelect, "Input 7-8:", 0, SetupId_InputSelect(3), SetupKind_Choice, &SetupInputSelectItem_Proc},
    {SetupRow_IoMode, SetupRow_IoConfig, "I/O mode", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_IoModeValue, SetupRow_IoMode, "I/O mode:", 0, kSetupIdIoMode, SetupKind_Adjust, nullptr},
    {SetupRow_AdaSettings, SetupRow_IoConfig, "ADA I/O settings", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_MaxAdIn12, SetupRow_AdaSettings, "Max AD in 1-2:", 0, SetupId_MaxAdIn(0), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxAdIn34, SetupRow_AdaSettings, "Max AD in 3-4:", 0, SetupId_MaxAdIn(1), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxAdIn56, SetupRow_AdaSettings, "Max AD in 5-6:", 0, SetupId_MaxAdIn(2), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxAdIn78, SetupRow_AdaSettings, "Max AD in 7-8:", 0, SetupId_MaxAdIn(3), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxDaOut12, SetupRow_AdaSettings, "Max DA out 1-2:", 0, SetupId_MaxDaOut(0), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxDaOut34, SetupRow_AdaSettings, "Max DA out 3-4:", 0, SetupId_MaxDaOut(1), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxDaOut56, SetupRow_AdaSettings, "Max DA out 5-6:", 0, SetupId_MaxDaOut(2), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_MaxDaOut78, SetupRow_AdaSettings, "Max DA out 7-8:", 0, SetupId_MaxDaOut(3), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput1, SetupRow_AdaSettings, "DA output 1:", 0, SetupId_DaOutput(0), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput2, SetupRow_AdaSettings, "DA output 2:", 0, SetupId_DaOutput(1), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput3, SetupRow_AdaSettings, "DA output 3:", 0, SetupId_DaOutput(2), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput4, SetupRow_AdaSettings, "DA output 4:", 0, SetupId_DaOutput(3), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput5, SetupRow_AdaSettings, "DA output 5:", 0, SetupId_DaOutput(4), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput6, SetupRow_AdaSettings, "DA output 6:", 0, SetupId_DaOutput(5), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput7, SetupRow_AdaSettings, "DA output 7:", 0, SetupId_DaOutput(6), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DaOutput8, SetupRow_AdaSettings, "DA output 8:", 0, SetupId_DaOutput(7), SetupKind_Choice, &SetupUnavailableItem_Proc},
    {SetupRow_DigitalOutput, SetupRow_IoConfig, "Digital output", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_StatusBit, SetupRow_DigitalOutput, "Status bit", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_Aes12, SetupRow_StatusBit, "AES 1-2:", 0, SetupId_AesStatus(0), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_Aes34, SetupRow_StatusBit, "AES 3-4:", 0, SetupId_AesStatus(1), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_Aes56, SetupRow_StatusBit, "AES 5-6:", 0, SetupId_AesStatus(2), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_Aes78, SetupRow_StatusBit, "AES 7-8:", 0, SetupId_AesStatus(3), SetupKind_Adjust, &SetupUnavailableItem_Proc},
    {SetupRow_ClockSetup, SetupRow_None, "Clock setup", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_ClockSource, SetupRow_ClockSetup, "Source:", 0, kSetupIdClockSource, SetupKind_Choice, &SetupSourceItem_Proc},
    {SetupRow_ClockRate, SetupRow_ClockSetup, "Rate:", 0, kSetupIdClockRate, SetupKind_Rate, &SetupRateItem_Proc},
    {SetupRow_ErrorHandling, SetupRow_ClockSetup, "Error handling:", 0, kSetupIdErrorHandling, SetupKind_ErrorHandling, &SetupErrorItem_Proc},
    {SetupRow_Network, SetupRow_None, "Network and device", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_Serial, SetupRow_Network, "Serial number:", 0, kSetupIdSerial, SetupKind_ReadOnly, &SetupPage_SerialField},
    {SetupRow_Version, SetupRow_Network, "Software version:", 0, kSetupIdVersion, SetupKind_ReadOnly, &SetupPage_VersionField},
    {SetupRow_DeviceNumber, SetupRow_Network, "Device number:", 0, kSetupIdDeviceNumber, SetupKind_Adjust, nullptr},
    {SetupRow_DeviceName, SetupRow_Network, "Device name:", 0, kSetupIdDeviceName, SetupKind_Name, &SetupNameItem_Proc},
    {SetupRow_Cluster, SetupRow_Network, "Cluster:", 0, kSetupIdCluster, SetupKind_Adjust, nullptr},
    {SetupRow_Address, SetupRow_Network, "IP address:", 0, kSetupIdAddress, SetupKind_Address, &SetupPage_IpField},
    {SetupRow_Mask, SetupRow_Network, "Subnet mask:", 0, kSetupIdMask, SetupKind_Address, &SetupPage_IpField},
    {SetupRow_Dhcp, SetupRow_Network, "DHCP:", 0, kSetupIdDhcp, SetupKind_Adjust, nullptr},
    {SetupRow_Backup, SetupRow_None, "System backup", kImageFolder, 0, SetupKind_Folder, nullptr},
    {SetupRow_Store, SetupRow_Backup, "Store", 0, 0, SetupKind_Store, &SetupActionItem_Proc},
    {SetupRow_Recall, SetupRow_Backup, "Recall", 0, 0, SetupKind_Recall, &SetupActionItem_Proc},
};
// clang-format on

namespace {

// Checks two rules at compile time. A row's number equals its index, because items, models and
// table are all reached by the same index. A parent stands before its children, because BuildTree
// makes the items in a single forward pass. The first row has SetupRow_None as its parent, so that
// constant must be below 0.
constexpr bool RowsInOrder()
{
    for (int i = 0; i < kSetupItems; ++i) {
        const SetupItemRow& row = SetupItemTable[i];
        if (row.row != i || row.parent >= row.row) {
            return false;
        }
    }
    return true;
}
static_assert(RowsInOrder(), "each row stands at its own index, below its parent");

// ---- Tree ---------------------------------------------------------------------------------------

void BuildTree()
{
    SetupPageRecord& s = SetupPage;
    TreeView_Create(&s.tree, &SetupTree_Proc, &TreeView_Proc, Self());
    Ui_Append(Self(), &s.tree.head);
    BrowserList_Build(&s.tree, s.rows, &s.bar);
    for (int i = 0; i < kSetupItems; ++i) {
        const SetupItemRow& row = SetupItemTable[i];
        // The parent's item already exists at this point, since RowsInOrder requires it to have a
        // lower index.
        UiObject* parent = row.parent == SetupRow_None ? &s.tree.root.head : &s.items[row.parent].head;
        if (row.id == 0) {
            BrowserList_AddItem(&s.items[i], parent, row.label, row.image);
        } else {
            BrowserList_AddValueItem(&s.items[i], parent, row.label, &s.models[i], row.id, SetupParamDescriptors,
                                     kSetupLayout);
            // The source is the procedure the model is attached to for its values. The name has
            // its own, because what it reads back is held on this page.
            const UiProc source = row.id == kSetupIdDeviceName ? &NameSource_Proc : &SetupProxy_Proc;
            Ui_Attach(&s.models[i].head, row.id, source);
        }
        if (row.proc != nullptr) {
            // The item's own procedure is put in last, so the label, image, binding and layout
            // above were all handled by the standard list item.
            Ui_SetPointer(&s.items[i].head, UiProp_Proc, row.proc);
        }
    }
    // The second words of the pairs: the same ids, never notified on their own.
    for (int i : {SetupRow_Serial, SetupRow_Address, SetupRow_Mask}) {
        ParamModel_Create(&s.lower[i], nullptr, nullptr, &s.items[i].head);
        Ui_SetDescriptors(&s.lower[i].head, SetupItemTable[i].id, SetupParamDescriptors);
    }
    const int name = IndexOfId(kSetupIdDeviceName);
    // The name item uses s.name as its text buffer, so the copy a few lines below fills in what
    // the item shows.
    Ui_SendPointer(&s.items[name].head, UiMsg_Set, UiProp_TextBuffer, sizeof s.name, s.name);
    // The station's own identity is what the front panel shows of it.
    char nodeName[LOCAL_NODE_NAME_SIZE] = {};
    uint32_t serial = 0;
    // Both receivers start empty, the name as zero bytes and the serial as 0, so they hold defined
    // values whatever the call fills in.
    LocalNode_GetInfo(nodeName, &serial);
    Ui_CopyText(s.name, sizeof s.name, nodeName);
    // The serial goes in without a notification. It is set once, while the page is built.
    SetPair(&s.items[IndexOfId(kSetupIdSerial)].head, serial);
}

void TreeActivate(UiObject* tree, intptr_t a, intptr_t b, intptr_t c)
{
    TreeView_Proc(tree, UiMsg_Activate, a, b, c);
    // hintId is set before SetupHint_Update runs, so that function finds the id unchanged and does
    // not rebind. The subscription for this activation is made here; a selected folder has id 0
    // and gets none.
    SetupPage.hintId = SetupPage_FocusedId();
    if (SetupPage.hintId != 0) {
        Ui_Subscribe(Hub(), SetupPage.hintId, &SetupPage.hint.head);
    }
    SetupHint_Update();
}

// ---- Keyboard -----------------------------------------------------------------------------------

void OpenKeyboard(ListItem* item)
{
    UiObject* keyboard = KeyboardObject();
    if (keyboard == nullptr) {
        return;
    }
    std::memset(SetupEditBuffer, 0, sizeof SetupEditBuffer);
    // An answer of 0 means that the item gave no text to edit, and the keyboard then stays closed.
    if (Ui_SendPointer(&item->head, UiMsg_Get, UiProp_Text, sizeof SetupEditBuffer, SetupEditBuffer) == 0) {
        return;
    }
    SetupEditBuffer[sizeof SetupEditBuffer - 1] = '\0';
    // The page is made the owner, and its UiProp_EnteredText case passes the typed text on to the
    // selected item.
    Ui_SetPointer(keyboard, UiProp_Owner, Self());
    // One less than the buffer size, so that a text of full length still leaves room for the
    // terminator.
    Ui_Send(keyboard, UiMsg_Set, UiProp_MaxLength, kSetupEditSize - 1);
    Ui_SendPointer(keyboard, UiMsg_Set, UiProp_TextBuffer, sizeof SetupEditBuffer, SetupEditBuffer);
    // The cursor starts behind the last character, so typing continues the present text.
    Ui_Send(keyboard, UiMsg_Set, UiProp_Cursor, static_cast<intptr_t>(std::strlen(SetupEditBuffer)));
    // From here on KeyboardShown is true, and the page sends both OK and the encoder to the
    // keyboard instead of the tree.
    Ui_Send(keyboard, UiMsg_Set, UiProp_Hidden, 0);
    Ui_Send(keyboard, UiMsg_Paint);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// ---- Backup -------------------------------------------------------------------------------------

bool Shown() { return Ui_IsPageShown(Self()); }

// The box with its lines and without its buttons, on the screen now.
void ShowNotice()
{
    // While another page is shown only the box's lines change. The box's paint case draws the
    // notice when this page comes back.
    if (!Shown()) {
        return;
    }
    ConfirmBox_PaintNotice(&SetupPage.backup, false);
    Shell_RefreshView(1);
}

// Under the preset root, whatever folder the preset pages or the console work in.
std::string BackupPath() { return FsPort_Path(std::string(kSetupBackupName) + PRESET_SYSTEM_EXT); }

// The box shows the backup's notices while the backup's file work and its pauses run on the
// panel's work task: the window goes on meanwhile, and the box takes no key until it closes.
bool g_backupWorking = false;

// Shared by the job's work and its done step, both of which outlive the call that creates it. The
// work fills it in and the done step reads it afterwards. A result of 0 means success.
struct BackupOutcome {
    int32_t result = 0;
    int error = 0;  // why a store could not write its file
};

intptr_t CloseBackup()
{
    // Both flags are cleared and the box is removed before the page is painted, so the page draws
    // itself without the notice. When another page is shown, the state is still reset but nothing
    // is drawn.
    g_backupWorking = false;
    SetupPage.backupFailed = 0;
    Ui_Send(Self(), UiMsg_Remove, UiProp_Modal, 0, 0);
    if (!Shown()) {
        return 0;
    }
    const intptr_t answer = Ui_Send(Self(), UiMsg_Paint);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
    Shell_RefreshView(1);
    return answer;
}

// A failure stays with its Press OK until OK, as every failure notice of the panel does: one
// that closed by itself could go unread. A page left meanwhile shows it when it comes back.
intptr_t ShowFailure()
{
    // Ending the work state lets the box take OK again, while backupFailed makes that OK close the
    // box instead of reaching its buttons.
    g_backupWorking = false;
    SetupPage.backupFailed = 1;
    if (Shown()) {
        ConfirmBox_PaintNotice(&SetupPage.backup, true);
        Shell_RefreshView(1);
    }
    return 1;
}

// What the backup came to, once its work is done: a failure (a store that could not write, no
// backup to load) is said until OK; a load is said for its pause, which the work has waited.
intptr_t EndBackup(bool store, const BackupOutcome& outcome)
{
    // A successful store closes the box at once. A successful load gets here only after its
    // "Please reboot" pause.
    if (outcome.result == 0) {
        return CloseBackup();
    }
    if (store) {
        // A failed store is said, not passed over: the user would trust a backup that is not there.
        // The reason when the file could not be written, as the console says it.
        ConfirmBox_SetLines(SetupPage.backupLines, "System backup", "not stored.",
                            outcome.error != 0 ? plat::File_ErrorText(outcome.error) : "Check the folder.");
    } else {
        ConfirmBox_SetLines(SetupPage.backupLines, "No system backup", "backup found.", "");
    }
    return ShowFailure();
}

intptr_t RunBackup()
{
    // The operation was remembered by the box's activation, so the box must be activated before
    // this runs.
    const bool store = SetupPage.backupOp == kSetupBackupStore;
    if (store) {
        ConfirmBox_SetLines(SetupPage.backupLines, "Backing up", "system settings.", "Please wait ...");
    } else {
        ConfirmBox_SetLines(SetupPage.backupLines, "Loading system", "backup.", "Please wait ...");
    }
    ShowNotice();
    auto outcome = std::make_shared<BackupOutcome>();
    PanelJob job;
    job.name = "System backup";
    // The path is worked out now and copied into the job, together with the operation, so the work
    // does not read the page's state from its own task.
    job.work = [store, outcome, path = BackupPath()] {
        Task_Sleep(kBackupPause);
        outcome->result = store ? Preset_StoreSystem(path) : Preset_LoadSystem(path);
        // The error is fetched straight after the store, while it still speaks of this one. A load
        // leaves it at 0.
        outcome->error = store ? Preset_LastStoreError() : 0;
        // A loaded backup is said for its pause before the box closes.
        if (!store && outcome->result == 0) {
            // The report makes the progress step below show the "loaded" notice; the sleep then
            // keeps the job, and with it the box, open for the pause.
            PanelWork_Report(0);
            Task_Sleep(kLoadedPause);
        }
        return outcome->result;
    };
    // Runs only after a successful load, the one place where the work reports. It changes the box
    // here because the work itself touches no widgets.
    job.progress = [](int32_t) {
        ConfirmBox_SetLines(SetupPage.backupLines, "System backup", "loaded.", "Please reboot.");
        ShowNotice();
    };
    // Uses the shared outcome instead of the number passed in, since the reason for a failed store
    // is needed as well.
    job.done = [store, outcome](int32_t) { EndBackup(store, *outcome); };
    // Set before the job is queued, so the box already ignores keys while the job waits for its
    // turn.
    g_backupWorking = true;
    // Behind a recall or a copy still running, the backup waits its turn under "Please wait".
    if (!PanelWork_Queue(std::move(job))) {
        // The queue did not take the job, so no file work will follow; closing the box also clears
        // the working flag, which would otherwise block its keys.
        return CloseBackup();
    }
    return 1;
}

bool BackupExists()
{
    plat::FileStatus status;
    plat::File_Status(BackupPath(), &status);
    // Anything but Missing counts as an existing backup, whatever kind of entry it is, and leads
    // to the question before overwriting.
    return status.kind != plat::FileKind::Missing;
}

void OpenBackup(int32_t op)
{
    // Activation comes first even when no question is asked: it stores the operation RunBackup
    // reads, and makes the box the page's open one, which shows the notices.
    Ui_SendPointer(&SetupPage.backup.head, UiMsg_Activate, op, 0, Self());
    // Only a backup that is there is overwritten: without one there is nothing to confirm.
    if (op == kSetupBackupStore && !BackupExists()) {
        RunBackup();
        return;
    }
    Ui_Send(&SetupPage.backup.head, UiMsg_Paint);
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
}

// ---- Page ---------------------------------------------------------------------------------------

intptr_t OnOk(intptr_t a, intptr_t b, intptr_t c)
{
    // The box comes before the keyboard and the tree, so nothing beneath an open box can react to
    // OK.
    if (Modal() != nullptr) {
        return Ui_SendPointer(Modal(), UiMsg_Ok, a, b, Self());
    }
    // An open keyboard takes every OK, whatever happened meanwhile, so Done and Cancel still work.
    if (KeyboardShown()) {
        return Ui_Send(KeyboardObject(), UiMsg_Ok, a, b, c);
    }
    ListItem* item = Selected();
    const int index = SetupPage_SelectedIndex();
    if (item == nullptr || index < 0) {
        return 0;
    }
    const SetupItemRow& row = SetupItemTable[index];
    // An item without a model is a folder or an action.
    if (item->model == nullptr) {
        if (row.kind == SetupKind_Store || row.kind == SetupKind_Recall) {
            // Under a lock the OK is still answered with 1, but no box opens.
            if (Unlocked()) {
                OpenBackup(row.kind == SetupKind_Store ? kSetupBackupStore : kSetupBackupRecall);
            }
            return 1;
        }
        // OK on a folder toggles it: -1 closes an open folder, 1 opens a closed one. Sending the
        // step through the tree's procedure also brings the hint up to date.
        return Ui_Send(&SetupPage.tree.head, UiMsg_Adjust, UiProp_FocusColumn, item->expanded != 0 ? -1 : 1);
    }
    const bool address = row.id == kSetupIdAddress || row.id == kSetupIdMask;
    // The name and, with DHCP off, the two addresses are edited on the keyboard. With DHCP on, an
    // address skips this block and the next test absorbs the OK without effect.
    if (row.id == kSetupIdDeviceName || (address && !DhcpOn())) {
        if (Unlocked()) {
            OpenKeyboard(item);
        }
        return 1;
    }
    if (address) {
        return 1;
    }
    return Ui_Send(&item->head, UiMsg_Ok, a, b, c);
}

intptr_t OnEnteredText(intptr_t c)
{
    ListItem* item = Selected();
    // A lock set while the name was being typed (by a peer) keeps the old one.
    const intptr_t answer =
        item != nullptr && Unlocked() ? Ui_Send(&item->head, UiMsg_Set, UiProp_EnteredText, 0, c) : 0;
    // The keyboard covered part of the page, so the page is painted whole. The hint comes after
    // it, because the item may just have set or cleared a refusal, and showing the hint also
    // flushes.
    Ui_Send(Self(), UiMsg_Paint);
    ShowHintOf(SetupPage_SelectedIndex());
    return answer;
}

void Build()
{
    SetupPageRecord& s = SetupPage;
    BuildTree();
    LabelBox_Create(&s.hint, &SetupHintLine_Proc, &LabelBox_Proc, Self());
    Ui_SetPointer(&s.hint.head, UiProp_Style, &kBannerStyle);
    // The list rows begin at 22 and are 188 high, so they end at 210; the hint line starts just
    // below, at 212.
    UiRect r = kHintRect;
    Ui_SetPointer(&s.hint.head, UiProp_Rect, &r);
    // The hint line only informs, so the focus must not stop on it.
    Ui_Send(&s.hint.head, UiMsg_Set, UiProp_NoFocus, 1);
    Ui_Send(&s.hint.head, UiMsg_Set, UiProp_Font, kBrowserFont);
    Ui_Send(&s.hint.head, UiMsg_Set, UiProp_TextColour, kColourHintInk);
    Ui_Send(&s.hint.head, UiMsg_Set, UiProp_Align, 0);
    Ui_SetText(&s.hint.head, HintOfCode(SetupHint_None));
    Ui_Append(Self(), &s.hint.head);
    // The box is owned by the page but not appended to its children. It comes up only when
    // OpenBackup activates it.
    ConfirmBox_Create(&s.backup, &SetupPage_SystemBackup, &ConfirmBox_Proc, Self());
    g_backupWorking = false;
    ConfirmBox_ShowLines(&s.backup.head, s.backupLines);
    Ui_Append(Self(), &SetupProxy);
    // Child 0 is the tree, which BuildTree appended first, so keys go to the list when the page
    // opens.
    Ui_Send(Self(), UiMsg_Set, UiProp_ChildIndex, 0);
    std::memset(SetupEditBuffer, 0, sizeof SetupEditBuffer);
}

}  // namespace

int SetupPage_IndexOf(const UiObject* item)
{
    // Finds the item by its address in the record. The index serves for the table and both model
    // arrays as well; an object from elsewhere gives -1.
    for (int i = 0; i < kSetupItems; ++i) {
        if (&SetupPage.items[i].head == item) {
            return i;
        }
    }
    return -1;
}

int SetupPage_SelectedIndex()
{
    ListItem* item = Selected();
    return item != nullptr ? SetupPage_IndexOf(&item->head) : -1;
}

int32_t SetupPage_FocusedId()
{
    const int i = SetupPage_SelectedIndex();
    // 0 stands for no selection as well as for a folder or an action.
    return i < 0 ? 0 : SetupItemTable[i].id;
}

const char* SetupPage_HintText() { return SetupPage.hint.text.text; }

ParamModel* SetupPage_Object(int32_t id)
{
    const int i = IndexOfId(id);
    // A model without a procedure was never created: its row has id 0, or the page is not built
    // yet and the record is still empty.
    return i < 0 || SetupPage.models[i].head.proc == nullptr ? nullptr : &SetupPage.models[i];
}

int SetupPage_ParseAddress(const char* text, uint32_t* value)
{
    if (text == nullptr || value == nullptr) {
        return -1;
    }
    uint32_t groups[4] = {};
    int group = 0;
    const char* p = text;
    while (true) {
        int digits = 0;
        uint32_t number = 0;
        // Stops after three digits. A fourth is left in the text, where the separator test below
        // refuses it; the limit also keeps number at 999 or less.
        while (*p >= '0' && *p <= '9' && digits < 3) {
            number = number * 10 + static_cast<uint32_t>(*p - '0');
            ++p;
            ++digits;
        }
        if (digits == 0) {
            return -1;
        }
        groups[group++] = number % 256;
        if (*p == '\0') {
            break;
        }
        // The count is tested after a group is stored, so a dot behind the fourth group is refused
        // before a fifth could be written past the array.
        if (*p != '.' || group == 4) {
            return -1;  // a fourth digit, another separator, or a fifth group
        }
        ++p;
    }
    *value = groups[0] << 24 | groups[1] << 16 | groups[2] << 8 | groups[3];
    return 0;
}

UiObject* SetupPage_Create(UiObject* root)
{
    // Starts from an empty record, so no pointer, flag or hint id of an earlier page remains. The
    // widgets are made later, when the page gets its build message.
    SetupPage = SetupPageRecord{};
    PageRecord_InitStatic(&SetupPage.page, &SetupPage_Proc, root, kImageSetup);
    return Self();
}

intptr_t SetupPage_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Set:
        if (a == UiProp_EnteredText) {
            return OnEnteredText(c);
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Adjust:
        // The encoder belongs to the keyboard while it is open; otherwise the selection would move
        // in the tree behind it.
        if (KeyboardShown()) {
            Ui_Send(KeyboardObject(), UiMsg_Adjust, a, b, 0);
            return 1;
        }
        return PageBase_Proc(object, msg, a, b, c);
    case UiMsg_Activate:
        // The keyboard is one object shared with other pages. It is hidden on entry so that it
        // does not take this page's keys.
        Ui_Send(KeyboardObject(), UiMsg_Set, UiProp_Hidden, 1);
        SetupPage.hintOverride = nullptr;
        return PageBase_Activate(object, a, b, &ParamNotifyHub.head);
    case UiMsg_Ok: return OnOk(a, b, c);
    case UiMsg_Build: Build(); return 1;
    default: return PageBase_Proc(object, msg, a, b, c);
    }
}

intptr_t SetupTree_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust: {
        // The tree handles the step first, so the hint below is chosen for the item that is now
        // selected.
        const intptr_t answer = TreeView_Proc(object, msg, a, b, c);
        if (a == UiProp_FocusRow || a == UiProp_FocusColumn) {
            SetupHint_Update();
        } else if (a == UiProp_Value && SetupProxy_TakeRefused(SetupPage_FocusedId())) {
            // The object holds the device's value again: show that, and say the step was refused.
            if (ListItem* item = Selected()) {
                Ui_Send(&item->head, UiMsg_PaintFocus);
            }
            // The message stays until the selection moves, when SetupHint_Update clears it.
            SetupPage.hintOverride = kValueRefused;
            ShowHintOf(SetupPage_SelectedIndex());
        }
        return answer;
    }
    case UiMsg_Activate: TreeActivate(object, a, b, c); return 1;
    case UiMsg_Update: {
        // Values another station or the unit changed are taken in quietly; their rows show them.
        BrowserListShown shown[kSetupItems];
        // Must come before the tree takes the update. A snapshot taken afterwards would already
        // hold the new values, and no row would count as changed.
        BrowserList_KeepShown(SetupPage.items, kSetupItems, shown);
        const intptr_t answer = TreeView_Proc(object, msg, a, b, c);
        // An open box or keyboard covers the rows; the page paints them whole when it closes.
        if (Modal() == nullptr && !KeyboardShown() && BrowserList_PaintChanged(SetupPage.items, kSetupItems, shown)) {
            ShowHintOf(SetupPage_SelectedIndex());  // paints and flushes
        }
        return answer;
    }
    default: return TreeView_Proc(object, msg, a, b, c);
    }
}

intptr_t SetupHintLine_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Notify) {
        // Calls ShowHintOf and not SetupHint_Update, so a change of the value does not wipe out a
        // refusal message.
        if (a == kUiNotifyChange && b == SetupPage.hintId) {
            ShowHintOf(SetupPage_SelectedIndex());
        }
        return 0;
    }
    if (msg == UiMsg_Set && a == UiProp_TextBuffer) {
        // (set 673, kind, item): the hint of that kind of item.
        const char* text = HintOf(static_cast<int32_t>(b), ListItem_Of(Ui_Ptr<UiObject>(c)));
        if (text != nullptr) {
            Ui_SetText(object, text);
        }
        return 1;
    }
    return LabelBox_Proc(object, msg, a, b, c);
}

// The box is in one of three states: asking, working (g_backupWorking) or reporting a failure
// (backupFailed). Asking uses the standard box with its buttons, while the other two are notices
// without a choice. Each message below first looks at the state, so a new message that starts or
// ends work has to do so too.
intptr_t SetupPage_SystemBackup(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Activate:
        SetupPage.backupOp = static_cast<int32_t>(a);
        SetupPage.backupFailed = 0;
        if (a == kSetupBackupStore) {
            ConfirmBox_SetLines(SetupPage.backupLines, "Please confirm", "overwrite existing", "system backup");
        } else {
            ConfirmBox_SetLines(SetupPage.backupLines, "Please confirm", "load system", "backup");
        }
        ConfirmBox_Proc(object, msg, a, b, c);
        return 0;
    case UiMsg_Ok:
        // On a failure notice OK does nothing but close it; the operation is not tried again.
        if (SetupPage.backupFailed != 0) {
            CloseBackup();
            return 0;
        }
        if (Modal() != nullptr && !g_backupWorking) {
            ConfirmBox_Proc(object, msg, a, b, c);
        }
        return 0;
    case UiMsg_Cancel:
        // A running job is not stopped. Cancel is answered and ignored, and the box closes when
        // the work ends.
        if (g_backupWorking) {
            return 1;
        }
        CloseBackup();
        return 1;
    // A second confirmation during the work is ignored, so one box never queues two jobs.
    case UiMsg_Done: return g_backupWorking ? 1 : RunBackup();
    case UiMsg_Adjust:
        // A notice has no buttons to move between.
        return g_backupWorking || SetupPage.backupFailed != 0 ? 0 : ConfirmBox_Proc(object, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus:
        // When the page is painted again during the work or after a failure, the notice returns in
        // its present form; the second argument adds the request for OK only to a failure.
        if (SetupPage.backupFailed != 0 || g_backupWorking) {
            ConfirmBox_PaintNotice(&SetupPage.backup, SetupPage.backupFailed != 0);
            return 1;
        }
        return ConfirmBox_Proc(object, msg, a, b, c);
    default: return ConfirmBox_Proc(object, msg, a, b, c);
    }
}

bool SetupPage_HitTest(int x, int y)
{
    // With a box open the touch goes to the page's general hit test, so no row under the box can
    // be selected.
    if (Modal() != nullptr) {
        return Page_HitTest(x, y, Self(), nullptr) != 0;
    }
    // Only the height matters, since a row is selected anywhere across its width. A negative
    // answer means that no row was hit, and the hint is refreshed either way.
    const intptr_t row = TreeView_SelectRowAt(&SetupPage.tree, y);
    SetupHint_Update();
    return row >= 0;
}
