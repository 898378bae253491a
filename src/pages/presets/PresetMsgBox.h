// The status and question box of the preset pages: a confirm box that shows the library's
// message buffer on three lines. A busy text is shown (and the window repainted) when work
// starts, with the channel a scene operation has reached under it while it runs; the result
// follows as "Done" for half a second, or as "FAILED!" (or an error text) with "Press OK" until
// OK or Cancel; a question keeps the two buttons. It opens as the modal child of whichever preset
// page is shown (the library's host page).
#pragma once

#include "panel/root/ConfirmBox.h"

#include <cstddef>
#include <cstdint>
#include <string>

enum : int32_t {
    PresetMsg_Closed = 0,
    PresetMsg_Info = 1,
    PresetMsg_Busy = 2,
    PresetMsg_Error = 3,
    PresetMsg_Question = 4,
};
inline constexpr int kPresetMsgLineSize = 30;  // 29 characters and the terminator
inline constexpr uint32_t kPresetMsgInfoMs = 500;
inline constexpr size_t kPresetMessageSize = 201;

struct PresetMsgBoxRecord {
    ConfirmBox box;
    int32_t type;
    char lines[kConfirmLines][kPresetMsgLineSize];
    LabelBox pressOk;
};
extern PresetMsgBoxRecord PresetMsgBox;

void PresetMsgBox_Create();

// The preset page shown (set by the page on activation): the box opens as its modal child.
void PresetMsgBox_SetHost(UiObject* page);
UiObject* PresetMsgBox_Host();
// The text the box shows next: the preset library writes its messages here, a busy text stays
// here until its result is appended.
char* PresetMsgBox_Message();
intptr_t PresetMsgBox_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);

// 0 when the library has no host page, or its page is not shown (nothing is painted; a busy box
// the user has not closed takes the text, a failure is kept to be shown when the page comes
// back, and anything else closes the box), else 1.
int PresetMsgBox_Show(int32_t type, const char* text);
int PresetMsgBox_Info(const char* text);
int PresetMsgBox_Busy(const char* text);
int PresetMsgBox_Error(const char* text);
int PresetMsgBox_Ask(const char* text);
// True while the box is up as the busy box of its host page (shown or not).
bool PresetMsgBox_BusyOnHost();
// The host page's paint: a box that showing another page took away (a work's busy box, or the
// failure it ended in meanwhile) opens again, until the user closes it.
void PresetMsgBox_Reopen();
// 0: a pending busy text gets "\nDone" and shows as info; else "\nFAILED!" shows as an error.
int32_t PresetMsgBox_Finish(int32_t result);

// The three lines a text splits into: up to each newline or carriage return (a run counts as
// one), each cut to 29 characters.
void PresetMsgBox_Split(const char* text, char lines[kConfirmLines][kPresetMsgLineSize]);

// What the box showed last (type and whole text), whether or not it is still open.
struct PresetMsgShown {
    int32_t type = PresetMsg_Closed;
    std::string text;
};
const PresetMsgShown& PresetMsgBox_LastShown();

// The wait of an info message. Test seam: only tests set it (null: Task_Sleep).
void PresetMsgBox_SetSleepForTest(void (*sleep)(uint32_t milliseconds));
void PresetMsgBox_ResetForTest();
