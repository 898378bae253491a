/*
 * Puts the panel's real root widgets into one of ten fixed states by sending them messages. Each
 * draw runs a common reset, which builds the panel when needed, hides the keyboard and clears the
 * status items. One of three helpers then sets up the keyboard, the confirm box or the status
 * items, and a flush of the painter ends the draw.
 */
#include "RootScreens.h"

#include "panel/draw/Lcd.h"
#include "panel/root/ConfirmBox.h"
#include "panel/root/Keyboard.h"
#include "panel/root/StatusItems.h"
#include "panel/root/UiBuild.h"
#include "panel/root/UiRoot.h"
#include "panel/widgets/ScreenPainter.h"

#include <cstdio>

namespace {

template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}

intptr_t S(UiObject* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(o, msg, a, b, c);
}

// The order is that of the cases in RootScreens_Draw; a name moved here needs its case moved too.
const char* const kNames[kRootScreenCount] = {
    "keyboard-letters", "keyboard-symbols",   "keyboard-international", "keyboard-bar", "confirm-right",
    "confirm-left",     "status-clock-error", "status-no-lock",         "status-error", "status-clear",
};

ConfirmBox g_box;
// Handed to the keyboard as its text buffer, so it has static storage; 40 bytes hold the 31 of the
// maximum length and a terminator.
char g_name[40];
char g_line0[] = "Reset the EQ of";
char g_line1[] = "channel 1 to flat?";
char g_line2[] = "";

UiObject* Shown()
{
    UiObject* page = nullptr;
    Ui_ShownPage(UiRoot_Object(), &page);
    return page;
}

void Start()
{
    UiObject* root = UiRoot_Object();
    if (!UiRoot_IsBuilt()) {
        S(root, UiMsg_Build);
        ConfirmBox_Create(&g_box, nullptr, nullptr, nullptr);
        S(&g_box.head, UiMsg_Set, UiProp_TextBuffer, 0, W(g_line0));
        S(&g_box.head, UiMsg_Set, UiProp_TextBuffer, 1, W(g_line1));
        S(&g_box.head, UiMsg_Set, UiProp_TextBuffer, 2, W(g_line2));
    }
    Lcd_Init(nullptr);
    ScreenPainter_Send(UiMsg_Clear, 0, 0, 0);
    S(UiBuild_Keyboard(), UiMsg_Set, UiProp_Hidden, 1);
    // Sent before the page is switched below, because Shown() answers the page shown at this
    // moment, and that is the one that may still hold a box.
    S(Shown(), UiMsg_Remove, UiProp_Modal);
    S(UiBuild_StatusIoItem(), UiMsg_Set, UiProp_Value, 0);
    S(UiBuild_StatusOverloadItem(), UiMsg_Set, UiProp_Value, 0);
    // The boxes are shown over a page whose background carries no field captions.
    S(root, UiMsg_Set, UiProp_ChildIndex, UiPage_Utility);
}

// Shows the keyboard over the shown page as a page would for a name.
void OpenKeyboard(int pane, bool barFocused, int caps)
{
    Keyboard* kb = Keyboard_Instance();
    UiObject* k = &kb->head;
    S(k, UiMsg_Set, UiProp_Owner, 0, W(Shown()));
    // Written afresh on each call, since the buffer is shared by all the keyboard screens.
    std::snprintf(g_name, sizeof g_name, "%s", "Lead vocal");
    S(k, UiMsg_Set, UiProp_TextBuffer, 0, W(g_name));
    S(k, UiMsg_Set, UiProp_MaxLength, 31);
    S(&kb->field.head, UiMsg_Activate);
    S(k, UiMsg_Action);
    kb->caps = caps;
    kb->shift = 0;
    S(k, UiMsg_Set, UiProp_Hidden, 0);
    S(k, UiMsg_Set, UiProp_Cursor, 4);
    // A pane other than the letters is chosen through the bar: the focus goes one row on, the
    // value moves by the pane's distance from KbBar_Abc, and OK takes it.
    if (pane != KbPart_Letters) {
        S(k, UiMsg_Adjust, UiProp_FocusRow, 1);
        S(k, UiMsg_Adjust, UiProp_Value, pane - KbBar_Abc);
        S(k, UiMsg_Ok);
    }
    S(k, UiMsg_Adjust, UiProp_Value, 16);
    if (barFocused) {
        Keyboard_Reset(kb);
    }
    S(k, UiMsg_Paint);
}

// Activation alone gives the "confirm-right" picture; one focus step of -1 makes it
// "confirm-left".
void OpenConfirm(bool left)
{
    S(&g_box.head, UiMsg_Activate, 0, 0, W(Shown()));
    if (left) {
        S(&g_box.head, UiMsg_Adjust, UiProp_FocusColumn, -1);
    }
    S(&g_box.head, UiMsg_Paint);
}

// Both values are set before either item is painted, so neither paint meets a pair that is only
// half changed.
void Status(int32_t io, int32_t overload)
{
    S(UiBuild_StatusIoItem(), UiMsg_Set, UiProp_Value, io);
    S(UiBuild_StatusOverloadItem(), UiMsg_Set, UiProp_Value, overload);
    S(UiBuild_StatusOverloadItem(), UiMsg_Paint);
    S(UiBuild_StatusIoItem(), UiMsg_Paint);
}

}  // namespace

const char* RootScreens_Name(int index) { return index >= 0 && index < kRootScreenCount ? kNames[index] : nullptr; }

bool RootScreens_Draw(int index)
{
    // Refused before Start, so an unknown index neither builds nor changes the panel.
    if (RootScreens_Name(index) == nullptr) {
        return false;
    }
    Start();
    switch (index) {
    case 0: OpenKeyboard(KbPart_Letters, false, 0); break;
    case 1: OpenKeyboard(KbPart_Symbols, false, 0); break;
    case 2: OpenKeyboard(KbPart_International, false, 1); break;
    case 3: OpenKeyboard(KbPart_Letters, true, 0); break;
    case 4: OpenConfirm(false); break;
    case 5: OpenConfirm(true); break;
    case 6: Status(0x0301, 1); break;
    case 7: Status(0x0600, 0); break;
    case 8: Status(0x0002, 0); break;
    // Only index 9 gets here, as the check above has stopped the rest.
    default:
        // A problem that went away: both items give the strip back to the background.
        Status(0x0001, 1);
        Status(0, 0);
        break;
    }
    ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    return true;
}
