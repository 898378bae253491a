/*
 * Shows one shared modal box over the host preset page and turns OK and Cancel into an answer for
 * that page. The show functions put their text into one message buffer and send Activate to the
 * box, whose Open splits the buffer into lines, attaches the box to the host and paints it. The
 * box type decides what is drawn, which input counts and whether the box may come back after a
 * page change. Nothing can open until a host is set.
 */
#include "pages/presets/PresetMsgBox.h"

#include "VQKernel/VQTasking.h"
#include "device/notify/ShellHooks.h"
#include "device/notify/ShellHooks.h"
#include "panel/draw/Palette.h"
#include "panel/root/PanelWork.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <cstring>

PresetMsgBoxRecord PresetMsgBox;

namespace {

const FrameStyle g_pressOkStyle{.marginX = 4, .marginY = 2, .colourA = kColourNotice, .kind = FrameKind_Complement};
constexpr UiRect kPressOkRect{160, 153, 66, 19};

PresetMsgShown g_lastShown;
UiObject* g_host = nullptr;
// Holds the pending text between calls: PresetMsgBox_Busy leaves it in place so that
// PresetMsgBox_Finish can add the outcome, while the info, error and question calls empty it after
// showing.
char g_message[kPresetMessageSize] = {};
void (*g_sleep)(uint32_t) = nullptr;

UiObject* Self() { return &PresetMsgBox.box.head; }
UiObject* Host() { return g_host; }
bool HostHasModal() { return Host() != nullptr && Ui_PageModal(Host()) != nullptr; }
char* Message() { return g_message; }

void Sleep(uint32_t ms)
{
    if (g_sleep != nullptr) {
        g_sleep(ms);
    } else {
        Task_Sleep(ms);
    }
}

// Adds to the buffer without passing its end: strncat writes its terminator beyond the count it is
// given, so one byte is kept back. With 195 characters stored, 5 more fit, and "\nFAILED!" is cut
// to "\nFAIL".
void Append(const char* text)
{
    char* m = Message();
    const size_t used = std::strlen(m);
    if (used + 1 < kPresetMessageSize) {
        std::strncat(m, text, kPresetMessageSize - 1 - used);
    }
}

intptr_t Close(UiObject* object)
{
    // Closed comes first because the host is repainted below: PresetPage_Paint calls
    // PresetMsgBox_Reopen, which could put a box still marked busy or error straight back.
    PresetMsgBox.type = PresetMsg_Closed;
    UiObject* host = object->owner;
    if (host != nullptr && Ui_PageModal(host) == object) {
        Ui_Paint(UiMsg_Restore, 0, 0, 0);
        Ui_Send(host, UiMsg_Remove, UiProp_Modal, 0, 0);
        Ui_Send(host, UiMsg_Paint, 0, 0, 0);
        Ui_Paint(UiMsg_Flush, 0, 0, 0);
        Shell_RefreshView(1);
    }
    return 0;
}

intptr_t Paint(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (!HostHasModal()) {
        return 0;
    }
    ConfirmBox_Paint(&PresetMsgBox.box, msg, a, b, c);
    // Only a question offers a choice, so the other types lose the two buttons once the common
    // paint is done.
    if (PresetMsgBox.type != PresetMsg_Question) {
        ConfirmBox_HideButtons();
    }
    if (PresetMsgBox.type == PresetMsg_Error) {
        Ui_Send(&PresetMsgBox.pressOk.head, UiMsg_Paint, 0, 0, 0);
    }
    (void)object;
    // Flushed at once because the window thread may not return to its loop soon: for an info text,
    // Open sleeps right after this.
    Ui_Paint(UiMsg_Flush, 0, 0, 0);
    Shell_RefreshView(1);
    return 1;
}

intptr_t Open(UiObject* object, intptr_t type, UiObject* host)
{
    // Left open on the other preset page (a work's busy box there): one box is on one page only.
    if (object->owner != nullptr && object->owner != host && Ui_PageModal(object->owner) == object) {
        Ui_Send(object->owner, UiMsg_Remove, UiProp_Modal, 0, 0);
    }
    PresetMsgBox.type = static_cast<int32_t>(type);
    object->owner = host;
    PresetMsgBox.box.popup.head.owner = host;
    if (Ui_PageModal(host) != object) {
        Ui_SetPointer(host, UiProp_Modal, object);
    }
    // The text comes from the shared buffer, not from the message's arguments, so
    // PresetMsgBox_Show has to fill it before it sends Activate.
    PresetMsgBox_Split(Message(), PresetMsgBox.lines);
    ConfirmBox_ShowLines(object, PresetMsgBox.lines);
    if (type <= PresetMsg_Closed || type > PresetMsg_Question) {
        return Ui_Send(object, UiMsg_Done, 0, 0, 0);
    }
    Ui_Send(object, UiMsg_Paint, 0, 0, 0);
    // An info box closes itself: the call blocks for 500 ms and returns with the box gone.
    if (type == PresetMsg_Info) {
        Sleep(kPresetMsgInfoMs);
        Ui_Send(object, UiMsg_Done, 0, 0, 0);
    }
    return 1;
}

}  // namespace

void PresetMsgBox_Create()
{
    PresetMsgBox.type = PresetMsg_Closed;
    ConfirmBox_Create(&PresetMsgBox.box, &PresetMsgBox_Proc, &ConfirmBox_Proc, nullptr);
    LabelBox* label = &PresetMsgBox.pressOk;
    // The label is owned by the box but not appended to its children, so Paint sends it a paint
    // message of its own, for an error only.
    LabelBox_Create(label, nullptr, nullptr, Self());
    UiRect r = kPressOkRect;
    Ui_SetPointer(&label->frame.head, UiProp_Style, &g_pressOkStyle);
    Ui_SetPointer(&label->frame.head, UiProp_Rect, &r);
    Ui_Send(&label->frame.head, UiMsg_Set, UiProp_NoFocus, 1, 0);
    Ui_Send(&label->text.head, UiMsg_Set, UiProp_Font, 4, 0);
    Ui_Send(&label->text.head, UiMsg_Set, UiProp_TextColour, kColourInk, 0);
    Ui_SetText(&label->text.head, "Press OK");
}

void PresetMsgBox_Split(const char* text, char lines[kConfirmLines][kPresetMsgLineSize])
{
    for (int i = 0; i < kConfirmLines; ++i) {
        lines[i][0] = '\0';
    }
    if (text == nullptr) {
        return;
    }
    const char* p = text;
    // A text that begins with a newline leaves the first line empty, since n is 0 there:
    // "\nFAILED!" gives "", "FAILED!" and "". Text past the last line is dropped.
    for (int i = 0; i < kConfirmLines && *p != '\0'; ++i) {
        size_t n = 0;
        while (p[n] != '\0' && p[n] != '\n' && p[n] != '\r') {
            ++n;
        }
        // The rest of a long line is skipped, not wrapped: a 35-character line keeps its first 29,
        // and p still moves on by 35.
        const size_t kept = n < kPresetMsgLineSize - 1 ? n : kPresetMsgLineSize - 1;
        std::memcpy(lines[i], p, kept);
        lines[i][kept] = '\0';
        p += n;
        while (*p == '\n' || *p == '\r') {
            ++p;
        }
    }
}

int PresetMsgBox_Show(int32_t type, const char* text)
{
    char* m = Message();
    // Null means show what the buffer holds already. The buffer is not copied onto itself, because
    // strncpy must not be given overlapping ranges.
    if (text != nullptr && text != m) {
        std::strncpy(m, text, kPresetMessageSize - 1);
        m[kPresetMessageSize - 1] = '\0';
    }
    // Recorded before the host is looked at, so it is kept even when nothing opens. The string is
    // a copy, which stays when the callers empty the buffer.
    g_lastShown = PresetMsgShown{type, m};
    UiObject* host = Host();
    if (host == nullptr) {
        return 0;
    }
    // The host is the preset page shown last; once another page is shown, nothing opens over it.
    UiObject* shown = nullptr;
    if (UiRoot_IsBuilt() && (Ui_ShownPage(UiRoot_Object(), &shown), shown != host)) {
        // What a work says while its page is away waits for the page to come back (Reopen): its
        // progress while the user has not closed the busy box, and a failure. A "Done" needs no
        // reading.
        if ((type == PresetMsg_Busy && PresetMsgBox.type == PresetMsg_Busy) || type == PresetMsg_Error) {
            PresetMsgBox.type = type;
            PresetMsgBox_Split(m, PresetMsgBox.lines);
        } else {
            PresetMsgBox.type = PresetMsg_Closed;
        }
        return 0;
    }
    Ui_SendPointer(Self(), UiMsg_Activate, type, 0, host);
    return 1;
}

int PresetMsgBox_Info(const char* text)
{
    const int answer = PresetMsgBox_Show(PresetMsg_Info, text);
    Message()[0] = '\0';
    return answer;
}

int PresetMsgBox_Busy(const char* text) { return PresetMsgBox_Show(PresetMsg_Busy, text); }

int PresetMsgBox_Error(const char* text)
{
    if (text == nullptr && Message()[0] == '\0') {
        text = "OPERATION FAILED!";
    }
    const int answer = PresetMsgBox_Show(PresetMsg_Error, text);
    Message()[0] = '\0';
    return answer;
}

int PresetMsgBox_Ask(const char* text)
{
    const int answer = PresetMsgBox_Show(PresetMsg_Question, text);
    Message()[0] = '\0';
    return answer;
}

int32_t PresetMsgBox_Finish(int32_t result)
{
    if (result == 0) {
        // Work without a busy text (a rename, a delete) ends quietly when it went well.
        if (Message()[0] != '\0') {
            Append("\nDone");
            PresetMsgBox_Info(nullptr);
        }
    } else {
        // Also done without a busy text: the appended line alone makes the buffer non-empty, so
        // PresetMsgBox_Error does not fall back on its general text.
        Append("\nFAILED!");
        PresetMsgBox_Error(nullptr);
    }
    Message()[0] = '\0';
    return result;
}

const PresetMsgShown& PresetMsgBox_LastShown() { return g_lastShown; }

bool PresetMsgBox_BusyOnHost() { return PresetMsgBox.type == PresetMsg_Busy && Host() != nullptr; }

void PresetMsgBox_Reopen()
{
    UiObject* host = Host();
    if (host == nullptr) {
        return;
    }
    // A busy box outlives its work only when the work ended without a word (it always has one).
    if (PresetMsgBox.type == PresetMsg_Busy && !PanelWork_Busy()) {
        PresetMsgBox.type = PresetMsg_Closed;
    }
    if (PresetMsgBox.type != PresetMsg_Busy && PresetMsgBox.type != PresetMsg_Error) {
        PresetMsgBox.type = PresetMsg_Closed;
        return;
    }
    if (Ui_PageModal(host) != nullptr) {
        return;  // open already, or another box is
    }
    // The box is attached with its kept lines and Activate is not sent, so the type and the record
    // of what was shown last stay as they are. PresetPage_Paint paints the modal next.
    Self()->owner = host;
    PresetMsgBox.box.popup.head.owner = host;
    Ui_SetPointer(host, UiProp_Modal, Self());
    ConfirmBox_ShowLines(Self(), PresetMsgBox.lines);
}

void PresetMsgBox_SetHost(UiObject* page) { g_host = page; }

UiObject* PresetMsgBox_Host() { return g_host; }

char* PresetMsgBox_Message() { return g_message; }

void PresetMsgBox_SetSleepForTest(void (*sleep)(uint32_t)) { g_sleep = sleep; }

void PresetMsgBox_ResetForTest()
{
    g_lastShown = PresetMsgShown{};
    g_sleep = nullptr;
    g_host = nullptr;
    g_message[0] = '\0';
    PresetMsgBox.type = PresetMsg_Closed;
}

intptr_t PresetMsgBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Adjust:
        // Without a question there are no buttons to move between, so the input is dropped.
        if (PresetMsgBox.type == PresetMsg_Question) {
            return ConfirmBox_Proc(object, msg, a, b, c);
        }
        return 0;
    case UiMsg_Activate: return Open(object, a, Ui_Ptr<UiObject>(c));
    case UiMsg_Paint: return Paint(object, msg, a, b, c);
    case UiMsg_Get:
        // Its own "Press OK", shown on a failure.
        if (a == UiProp_PressOkRect) {
            if (PresetMsgBox.type != PresetMsg_Error) {
                return 0;
            }
            if (c != 0) {
                *Ui_Ptr<UiRect>(c) = kPressOkRect;
            }
            return 1;
        }
        return ConfirmBox_Proc(object, msg, a, b, c);
    case UiMsg_Ok: {
        if (!HostHasModal()) {
            return 0;
        }
        // Yes needs both a question and the right button. OK on any other type counts as Cancel,
        // so dismissing an error never confirms an operation.
        const bool yes = PresetMsgBox.type == PresetMsg_Question &&
                         ChildList_CurrentIndex(&PresetMsgBox.box.popup.children) == kConfirmRightButton;
        const int answer = yes ? UiMsg_Done : UiMsg_Cancel;
        UiObject* host = object->owner;
        // The box closes before the page acts on the answer, so that what the page shows next
        // (a busy text, then its result) is not closed by this answer.
        Ui_Send(object, answer, 0, 0, 0);
        return Ui_SendPointer(host, answer, a, b, object);
    }
    case UiMsg_Cancel:
    case UiMsg_Done: return Close(object);
    default: return ConfirmBox_Proc(object, msg, a, b, c);
    }
}
