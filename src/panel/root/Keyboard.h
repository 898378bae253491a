// The on-screen keyboard: a 161 x 125 overlay with a title, a text entry field, one of three key
// panes (letters, digits and symbols, international letters) and a bar with Done, abc, 123, Int'l
// and Cancel. The value encoder walks the focus over the keys, OK presses the focused key, Up and
// Down move between the pane and the bar, Left and Right move the text cursor (or walk the bar).
// A page that needs a name shows it and receives the text with set 674 when Done is pressed.
#pragma once

#include "panel/root/TextEntryField.h"
#include "panel/widgets/Containers.h"

// Parts, bar entries and images are separate numberings, each indexing its own table.
enum : int {
    KbPart_Bar = 0,
    KbPart_Letters = 1,
    KbPart_Symbols = 2,
    KbPart_International = 3,
    KbPart_Count = 4,
};

// Bar entries.
enum : int { KbBar_Done = 0, KbBar_Abc = 1, KbBar_Num = 2, KbBar_Intl = 3, KbBar_Cancel = 4, KbBar_Count = 5 };

// Images of the keyboard: the back, and per part its plain picture; +6 the focused key's picture,
// +12 the current key of a part without the focus.
enum : int {
    kImageKbSel = 18,
    kImageKbMin = 19,
    kImageKbMaj = 20,
    kImageKbNum = 21,
    kImageKbIMin = 22,
    kImageKbIMaj = 23,
    kImageKbFocusedOffset = 6,
    kImageKbCurrentOffset = 12,
    kImageKbBack = 36,
};

enum class KbKeyKind : uint8_t { Char, Backspace, Caps, Shift, PaneSelect, Done, Cancel };

// One key: its character pair (0 for keys that type nothing) and its screen rectangle.
struct KeyRecord {
    UiObject* key;  // the key object, set when the keyboard is built
    unsigned char normal;
    unsigned char shifted;
    KbKeyKind kind;
    int32_t x;
    int32_t y;
    int32_t w;
    int32_t h;
};

struct KbKey {
    UiObject head;
    KeyRecord* record;
};

struct Keyboard {
    UiObject head;
    Panel panel;        // children: bar, letters, symbols, international; current = the part with the focus
    int32_t shownPane;  // 1..3
    int32_t caps;
    int32_t shift;
    TextEntryField field;
};

inline constexpr UiRect kKeyboardRect{79, 57, 161, 125};
inline constexpr UiRect kKbBarRect{81, 159, 157, 17};
inline constexpr UiRect kKbPaneRect{81, 97, 157, 60};
inline constexpr UiRect kKbFieldRect{89, 77, 141, 16};

void Keyboard_Create(Keyboard* keyboard, UiProc procedure, UiProc baseProcedure, UiObject* owner);
intptr_t Keyboard_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
// The keyboard that Keyboard_Create built last (the panel has one), or null.
Keyboard* Keyboard_Instance();

void Keyboard_Reset(Keyboard* keyboard);
int Keyboard_HitTest(int x, int y);
int Keyboard_PaneImage(const Keyboard* keyboard, int pane);

// The parts and keys, for tests and the driver.
Panel* Keyboard_Part(int part);
int Keyboard_KeyCount(int part);
KeyRecord* Keyboard_Key(int part, int index);

intptr_t KbKey_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t KbPane_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
intptr_t KbBar_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c);
