/*
 * Draws and runs an on-screen keyboard: a text field, a bar of five keys and three character
 * panes, one of which is shown at a time. BuildTables fills static key tables, and Keyboard_Create
 * then makes one key object per record and hangs the parts on the keyboard's panel. Rotary steps
 * (Adjust), OK and clicks (Keyboard_HitTest) pick a part and a key in it. An OK then runs from the
 * keyboard through the focused pane to that key, which types into the field or sends its request
 * back up the owner chain. Painting, typing and hit tests share the caps and shift flags, the
 * shown pane and the child lists' current entries.
 */
#include "panel/root/Keyboard.h"

#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/WidgetSupport.h"

namespace {

// Room per part; Key() drops what goes beyond it. The fullest table, the symbols pane, has 40
// keys.
constexpr int kMaxKeys = 48;
constexpr int kKeyHeight = 14;

// The parts, records and key objects below are static and exist once, so creating another keyboard
// takes them over from the one before, and this pointer then names the newer one.
Keyboard* g_instance = nullptr;
Panel g_parts[KbPart_Count];
KeyRecord g_keys[KbPart_Count][kMaxKeys];
// Runs parallel to g_keys: the same part and index name a record and its object, and that index is
// also the key's position in its pane's child list.
KbKey g_keyObjects[KbPart_Count][kMaxKeys];
int g_keyCount[KbPart_Count];

// ---- Key tables -------------------------------------------------------------------------------

struct TableBuilder {
    // The part that Key() appends to. The order of the calls fixes the key indexes, and so the
    // order in which the focus steps through the part.
    int part;
    void Key(unsigned char normal, unsigned char shifted, KbKeyKind kind, int x, int y, int w)
    {
        if (g_keyCount[part] >= kMaxKeys) {
            return;
        }
        // The object pointer stays null until KbPane_Create has made the key's object.
        g_keys[part][g_keyCount[part]++] = KeyRecord{nullptr, normal, shifted, kind, x, y, w, kKeyHeight};
    }
    void Char(unsigned char normal, unsigned char shifted, int x, int y, int w)
    {
        Key(normal, shifted, KbKeyKind::Char, x, y, w);
    }
    void Same(unsigned char c, int x, int y, int w) { Key(c, c, KbKeyKind::Char, x, y, w); }
    // A row of letters whose capitals are the cp1252 upper-case forms.
    void Letters(const char* row, int x0, int y)
    {
        for (int k = 0; row[k] != '\0'; ++k) {
            const auto c = static_cast<unsigned char>(row[k]);
            // Keys are 12 wide at a pitch of 13. With x0 = 82 the third letter starts at 82 + 13 *
            // 2 = 108.
            Char(c, Upper(c), x0 + 13 * k, y, 12);
        }
    }
    static unsigned char Upper(unsigned char c)
    {
        if (c >= 'a' && c <= 'z') {
            return static_cast<unsigned char>(c - 32);
        }
        // Latin-1 lower-case letters sit 32 above their capitals; sharp s and y with diaeresis
        // have no capital of their own in this set.
        if (c >= 0xE0 && c != 0xF7 && c != 0xFF) {
            return static_cast<unsigned char>(c - 32);
        }
        return c;
    }
};

void BuildTables()
{
    // The builders append at the current count, so it has to start from 0 or a second build would
    // add every key again.
    for (int p = 0; p < KbPart_Count; ++p) {
        g_keyCount[p] = 0;
    }
    // The order matters here: the bar's key index is compared with the KbBar_ values, and the
    // three pane keys at indexes 1 to 3 must match the numbers of the panes they open.
    TableBuilder bar{KbPart_Bar};
    bar.Key(0, 0, KbKeyKind::Done, 87, 161, 38);
    bar.Key(0, 0, KbKeyKind::PaneSelect, 131, 161, 19);
    bar.Key(0, 0, KbKeyKind::PaneSelect, 151, 161, 18);
    bar.Key(0, 0, KbKeyKind::PaneSelect, 170, 161, 18);
    bar.Key(0, 0, KbKeyKind::Cancel, 195, 161, 38);

    TableBuilder letters{KbPart_Letters};
    letters.Letters("qwertyuiop", 82, 98);
    letters.Key(0, 0, KbKeyKind::Backspace, 212, 98, 26);
    letters.Same(0, 82, 112, 15);  // tab: types nothing
    letters.Letters("asdfghjkl", 98, 112);
    letters.Char(';', ':', 215, 112, 11);
    letters.Char('\'', '\'', 227, 112, 11);
    letters.Key(0, 0, KbKeyKind::Caps, 82, 126, 20);
    letters.Letters("zxcvbnm", 103, 126);
    letters.Char(',', '!', 103 + 13 * 7, 126, 12);
    letters.Char('.', '*', 103 + 13 * 8, 126, 12);
    letters.Same(0, 220, 126, 18);  // return: types nothing
    letters.Key(0, 0, KbKeyKind::Shift, 82, 140, 29);
    letters.Same(' ', 112, 140, 100);
    letters.Char('-', '_', 213, 140, 11);
    letters.Char('/', '?', 226, 140, 12);

    TableBuilder symbols{KbPart_Symbols};
    const unsigned char block[4][4] = {
        {'$', 0x80, 0xA3, 0xA5}, {'[', ']', '{', '}'}, {'<', '>', '\\', '='}, {'@', '~', '&', '#'}};
    // Four keys in each row, 11 apart and 9 wide, in rows 14 apart. Row 1, column 2 lands at x =
    // 88 + 22 = 110, y = 98 + 14 = 112.
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 4; ++k) {
            symbols.Same(block[r][k], 88 + 11 * k, 98 + 14 * r, 9);
        }
    }
    const char digits[4][3] = {{'1', '2', '3'}, {'4', '5', '6'}, {'7', '8', '9'}, {'(', '0', ')'}};
    for (int r = 0; r < 4; ++r) {
        for (int k = 0; k < 3; ++k) {
            symbols.Same(static_cast<unsigned char>(digits[r][k]), 136 + 17 * k, 98 + 14 * r, 15);
        }
    }
    symbols.Same('-', 191, 98, 9);
    symbols.Same('+', 202, 98, 9);
    symbols.Key(0, 0, KbKeyKind::Backspace, 213, 98, 20);
    symbols.Same('/', 191, 112, 9);
    symbols.Same('*', 202, 112, 9);
    symbols.Same(':', 213, 112, 9);
    symbols.Same(0, 223, 112, 10);  // tab
    symbols.Same('.', 191, 126, 9);
    symbols.Same(',', 202, 126, 9);
    symbols.Same(0, 213, 126, 20);  // return
    symbols.Same(' ', 191, 140, 31);
    symbols.Same('%', 224, 140, 9);

    TableBuilder intl{KbPart_International};
    // A hex escape swallows every hex digit that follows it, so a plain letter from a to f or a
    // digit must not be put directly after one in these strings.
    intl.Letters("\xE1\xE0\xE4\xE2\xE5\xE3\xE6\xE7\xF1\xF8", 82, 98);
    intl.Key(0, 0, KbKeyKind::Backspace, 212, 98, 25);
    intl.Same(0, 82, 112, 15);  // tab
    intl.Letters("\xE9\xE8\xEB\xEA\xED\xEC\xEF\xEE\xDF", 98, 112);
    intl.Char(0xFD, 0xDD, 215, 112, 11);
    intl.Char(0xFF, 0xFF, 227, 112, 11);
    intl.Key(0, 0, KbKeyKind::Caps, 82, 126, 20);
    intl.Letters("\xF3\xF2\xF6\xF4\xF5\xFA\xF9\xFC\xFB", 103, 126);
    intl.Same(0, 220, 126, 18);  // return
    intl.Key(0, 0, KbKeyKind::Shift, 82, 140, 29);
    intl.Same(' ', 112, 140, 100);
    intl.Char(0xBF, 0xA1, 213, 140, 11);
    intl.Char(0xAB, 0xBB, 226, 140, 11);
}

// ---- Helpers ----------------------------------------------------------------------------------

Keyboard* KeyboardOf(UiObject* part)
{
    return part != nullptr ? UiObject_AsClass<Keyboard>(part->owner, &Keyboard_Proc) : nullptr;
}

// Finds a part by its address. The answer is -1 for an object that is no part of the keyboard,
// which PaintPane's range check turns into no painting.
int PartIndex(const UiObject* part)
{
    for (int p = 0; p < KbPart_Count; ++p) {
        if (part == &g_parts[p].head) {
            return p;
        }
    }
    return -1;
}

// The parts are appended to the panel in part order, so the index of the panel's current child is
// the number of the part with the focus.
int32_t FocusPart(Keyboard* k) { return ChildList_CurrentIndex(&k->panel.children); }
bool BarFocused(Keyboard* k) { return FocusPart(k) == KbPart_Bar; }
Panel* Part(int p) { return &g_parts[p]; }
int32_t CurrentKey(int p) { return ChildList_CurrentIndex(&g_parts[p].children); }
UiObject* CurrentKeyObject(int p) { return ChildList_Current(&g_parts[p].children, nullptr); }

// The panel's flag stands for the whole keyboard. The field, the bar and the shown pane carry
// copies that SetHidden keeps in step.
bool Shown(Keyboard* k) { return k->panel.frame.hidden == 0; }

void Restore() { Ui_Paint(UiMsg_Restore, 0, 0, 0); }

// Paints the pane's whole picture first and then lays its current key over it, taken from a sister
// picture at a fixed offset: one offset for a pane with the focus, another for one without.
// Painting the whole picture is also what wipes the mark off the key that was current before.
void PaintPane(int p, bool focused)
{
    Keyboard* k = g_instance;
    if (k == nullptr || p < KbPart_Letters || p >= KbPart_Count || g_parts[p].frame.hidden != 0) {
        return;
    }
    const int image = Keyboard_PaneImage(k, p);
    Ui_PaintWidget(UiMsg_Paint, PaintReq_WidgetImage, image, &g_parts[p].frame);
    UiObject* key = CurrentKeyObject(p);
    if (key != nullptr) {
        Ui_PaintWidget(UiMsg_Paint, PaintReq_WidgetImagePart,
                       image + (focused ? kImageKbFocusedOffset : kImageKbCurrentOffset), key);
    }
}

void PaintBar(bool focused)
{
    Keyboard* k = g_instance;
    if (k == nullptr || g_parts[KbPart_Bar].frame.hidden != 0) {
        return;
    }
    Ui_PaintWidget(UiMsg_Paint, PaintReq_WidgetImage, kImageKbSel, &g_parts[KbPart_Bar].frame);
    // A pane's number is also the index of its key on the bar, so shownPane finds the key to mark.
    // The mark stays while the focus is in the pane.
    if (k->shownPane >= 1 && k->shownPane < KbBar_Count) {
        UiObject* paneKey = g_keys[KbPart_Bar][k->shownPane].key;
        Ui_PaintWidget(UiMsg_Paint, PaintReq_WidgetImagePart, kImageKbSel + kImageKbCurrentOffset, paneKey);
    }
    // Drawn after the shown pane's mark, so the focus wins when both fall on the same key.
    if (focused) {
        UiObject* key = CurrentKeyObject(KbPart_Bar);
        if (key != nullptr) {
            Ui_PaintWidget(UiMsg_Paint, PaintReq_WidgetImagePart, kImageKbSel + kImageKbFocusedOffset, key);
        }
    }
}

// Repaints the part that has the focus, focused or not.
void PaintFocusPart(Keyboard* k, bool focused)
{
    if (BarFocused(k)) {
        PaintBar(focused);
    } else {
        PaintPane(FocusPart(k), focused);
    }
}

void PaintKeyboard(Keyboard* k, int msg)
{
    // UiMsg_PaintFocus draws nothing here, although Keyboard_Proc answers 1 for it.
    if (!Shown(k) || msg != UiMsg_Paint) {
        return;
    }
    UiRect back = kKeyboardRect;
    // The background goes first because the field, the pane and the bar lie on top of it.
    Ui_PaintRect(UiMsg_Paint, PaintReq_ImageAt, kImageKbBack, back);
    Ui_Send(&k->field.head, UiMsg_Paint, 0, 0, 0);
    PaintPane(k->shownPane, !BarFocused(k));
    PaintBar(BarFocused(k));
}

void SetHidden(Keyboard* k, intptr_t hidden)
{
    Restore();
    const int32_t v = hidden != 0 ? 1 : 0;
    // The page under a keyboard that goes is painted whole next time: a box opened over the
    // keyboard (a name refused or a store that failed) may have had the page painted beneath it
    // meanwhile, and a paint of only what changed would leave the keyboard's edges beside the box.
    if (v != 0 && k->panel.frame.hidden == 0) {
        ScreenPainter_ForgetPage();
    }
    k->panel.frame.hidden = v;
    // The flag is copied to the shown pane alone; the other panes keep the hidden flag they were
    // created with or got from ShowPane, so showing the keyboard brings back one pane.
    Ui_Send(&k->field.head, UiMsg_Set, UiProp_Hidden, v, 0);
    if (k->shownPane >= KbPart_Letters && k->shownPane < KbPart_Count) {
        g_parts[k->shownPane].frame.hidden = v;
    }
    g_parts[KbPart_Bar].frame.hidden = v;
}

void FocusTo(Keyboard* k, int part) { ChildList_Select(&k->panel.children, part, nullptr); }

// Swaps the visible pane without painting and without moving the focus, which callers do
// themselves. p must be a character pane, as it is not checked.
void ShowPane(Keyboard* k, int p)
{
    if (k->shownPane >= KbPart_Letters && k->shownPane < KbPart_Count) {
        g_parts[k->shownPane].frame.hidden = 1;
    }
    // Takes over the keyboard's own state, so a switch made while the keyboard is hidden does not
    // bring the pane up early.
    g_parts[p].frame.hidden = k->panel.frame.hidden;
    k->shownPane = p;
}

intptr_t OnOk(Keyboard* k, intptr_t a, intptr_t b, intptr_t c)
{
    // A pane hands the OK on to its current key.
    if (!BarFocused(k)) {
        return Ui_Send(&g_parts[FocusPart(k)].head, UiMsg_Ok, a, b, c);
    }
    const int32_t key = CurrentKey(KbPart_Bar);
    if (key == KbBar_Done || key == KbBar_Cancel) {
        // The key sends Done or Cancel to the bar, the bar passes it to the keyboard, and
        // Keyboard_Proc hides the keyboard. The owner is painted after that, so that its picture
        // replaces the keyboard's.
        const intptr_t answer = Ui_Send(CurrentKeyObject(KbPart_Bar), UiMsg_Ok, a, b, c);
        Ui_Send(k->head.owner, UiMsg_Paint, 0, 0, 0);
        return answer;
    }
    if (key >= KbBar_Abc && key <= KbBar_Intl) {
        // shownPane has to change before PaintBar, which marks the new pane's key from it. The
        // pane comes up with the key that was current when it was last used.
        ShowPane(k, key);
        FocusTo(k, key);
        PaintPane(key, true);
        PaintBar(false);
        return 1;
    }
    return 0;
}

// Brings an index into 0..count-1 from either side. The remainder of a negative number is negative
// in C++: -1 % 5 is -1, and adding 5 gives 4. An empty list gives 0 instead of a division by zero.
int32_t Wrap(int64_t index, int32_t count)
{
    if (count <= 0) {
        return 0;
    }
    int64_t r = index % count;
    if (r < 0) {
        r += count;
    }
    return static_cast<int32_t>(r);
}

intptr_t Adjust(Keyboard* k, intptr_t a, intptr_t b, intptr_t c)
{
    switch (a) {
    // Steps through the keys of the focused part. The bar stops at its ends while a pane wraps:
    // one step on from the bar's key 4 stays at 4, but one step on from the last of 38 letter keys
    // goes to key 0.
    case UiProp_Value: {
        if (BarFocused(k)) {
            const int64_t target = int64_t{CurrentKey(KbPart_Bar)} + b;
            ChildList_Select(&g_parts[KbPart_Bar].children,
                             static_cast<int32_t>(target < 0 ? 0 : (target >= KbBar_Count ? KbBar_Count - 1 : target)),
                             nullptr);
            PaintBar(true);
            return 1;
        }
        const int p = FocusPart(k);
        ChildList_Select(&g_parts[p].children, Wrap(int64_t{CurrentKey(p)} + b, g_keyCount[p]), nullptr);
        PaintPane(p, true);
        return 1;
    }
    case UiProp_FocusRow:
        // Up leaves the bar for the shown pane, and down leaves the pane for the bar. Each part
        // keeps its current key, so the focus returns to where it was.
        if (b < 0 && BarFocused(k)) {
            PaintBar(false);
            FocusTo(k, k->shownPane);
            PaintPane(k->shownPane, true);
            return 0;
        }
        if (b > 0 && !BarFocused(k)) {
            // Must come before FocusTo, because FocusPart would name the bar afterwards.
            PaintPane(FocusPart(k), false);
            FocusTo(k, KbPart_Bar);
            PaintBar(true);
        }
        return 1;
    case UiProp_FocusColumn:
        // On the bar this step wraps, unlike UiProp_Value: one step on from key 4 goes to key 0.
        // In a pane it moves the field's text cursor and leaves the current key alone.
        if (BarFocused(k)) {
            ChildList_Select(&g_parts[KbPart_Bar].children, Wrap(int64_t{CurrentKey(KbPart_Bar)} + b, KbBar_Count),
                             nullptr);
            PaintBar(true);
            return 1;
        }
        return Ui_Send(&k->field.head, UiMsg_Adjust, UiProp_Cursor, b, 0);
    default: return Ui_Send(&k->panel.head, UiMsg_Adjust, a, b, c);
    }
}

intptr_t Get(Keyboard* k, intptr_t a, intptr_t b, intptr_t c)
{
    switch (a) {
    case UiProp_Rect:
    case UiProp_Hidden:
    case UiProp_Focus: return Ui_Send(&k->panel.head, UiMsg_Get, a, b, c);
    case UiProp_Text:
    case UiProp_TextBuffer: return Ui_Send(&k->field.head, UiMsg_Get, a, b, c);
    case UiProp_Proc:
    case UiProp_BaseProc:
    case UiProp_Owner: return UiObject_DefaultProc(&k->head, UiMsg_Get, a, b, c);
    // Other questions go to the part with the focus, whereas Set sends its remaining properties to
    // the panel.
    default: return Ui_Send(ChildList_Current(&k->panel.children, nullptr), UiMsg_Get, a, b, c);
    }
}

intptr_t Set(Keyboard* k, intptr_t a, intptr_t b, intptr_t c)
{
    switch (a) {
    case UiProp_Hidden: SetHidden(k, b); return 1;
    // Passed on without a repaint; a new cursor position below is painted at once.
    case UiProp_Text:
    case UiProp_TextBuffer:
    case UiProp_MaxLength: return Ui_Send(&k->field.head, UiMsg_Set, a, b, c);
    case UiProp_Cursor: {
        const intptr_t answer = Ui_Send(&k->field.head, UiMsg_Set, a, b, c);
        Ui_Send(&k->field.head, UiMsg_Paint, 0, 0, 0);
        return answer;
    }
    case UiProp_Proc:
    case UiProp_BaseProc:
    case UiProp_Owner: return UiObject_DefaultProc(&k->head, UiMsg_Set, a, b, c);
    default: return Ui_Send(&k->panel.head, UiMsg_Set, a, b, c);
    }
}

// ---- Keys -------------------------------------------------------------------------------------

KbKey* AsKey(UiObject* o) { return UiObject_AsClass<KbKey>(o, &KbKey_Proc); }

// Types the key's character into the field. Shift lasts for one accepted character: if the field
// answers 0, the flag stays set and nothing is repainted.
intptr_t KeyType(KbKey* key)
{
    Keyboard* k = g_instance;
    if (k == nullptr || key->record == nullptr) {
        return 0;
    }
    // Caps and shift cancel each other: with one of them set the key gives its shifted character,
    // with both or neither the normal one. Caps therefore also turns ';' into ':'. The comparison
    // needs both flags to be exactly 0 or 1, and Keyboard_PaneImage makes the same test so that
    // the faces match what is typed.
    const char ch = static_cast<char>(k->caps == k->shift ? key->record->normal : key->record->shifted);
    const intptr_t answer = Ui_SendPointer(&k->field.head, UiMsg_InsertAt, UiProp_Char, 0, &ch);
    if (answer != 0) {
        Ui_Send(&k->field.head, UiMsg_Paint, 0, 0, 0);
        if (k->shift != 0) {
            k->shift = 0;
            // The whole keyboard is painted again because clearing shift changes the faces of the
            // pane.
            Ui_Send(&k->head, UiMsg_Paint, 0, 0, 0);
        }
    }
    return answer;
}

// Asks the keyboard, not the field, to remove one character, since the keyboard's UiMsg_Remove
// also repaints the field. Other messages go to KbKey_Proc, which gives the key its rectangles and
// its record.
intptr_t KbKey_BackspaceProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Ok && g_instance != nullptr) {
        return Ui_Send(&g_instance->head, UiMsg_Remove, UiProp_Char, 1, c);
    }
    return KbKey_Proc(object, msg, a, b, c);
}

namespace {
// Caps and shift: OK flips the keyboard's flag and repaints the keys with their new faces.
intptr_t ToggleKey(int32_t Keyboard::*flag, UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Ok && g_instance != nullptr) {
        g_instance->*flag = g_instance->*flag != 0 ? 0 : 1;
        Ui_Send(&g_instance->head, UiMsg_Paint, 0, 0, 0);
        return 1;
    }
    return KbKey_Proc(object, msg, a, b, c);
}
}  // namespace

intptr_t KbKey_CapsProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ToggleKey(&Keyboard::caps, object, msg, a, b, c);
}

intptr_t KbKey_ShiftProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    return ToggleKey(&Keyboard::shift, object, msg, a, b, c);
}

// Without this answer an OK would reach KeyType and send the record's character 0 to the field.
intptr_t KbKey_PaneSelectProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Ok) {
        return 0;  // the pane switch is the keyboard's own OK
    }
    return KbKey_Proc(object, msg, a, b, c);
}

// The key's owner is the bar, which passes the message to the keyboard.
intptr_t KbKey_DoneProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Ok) {
        return Ui_Send(object->owner, UiMsg_Done, a, b, c);
    }
    return KbKey_Proc(object, msg, a, b, c);
}

intptr_t KbKey_CancelProc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    if (msg == UiMsg_Ok) {
        return Ui_Send(object->owner, UiMsg_Cancel, a, b, c);
    }
    return KbKey_Proc(object, msg, a, b, c);
}

UiProc KeyProcOf(KbKeyKind kind)
{
    switch (kind) {
    case KbKeyKind::Backspace: return &KbKey_BackspaceProc;
    case KbKeyKind::Caps: return &KbKey_CapsProc;
    case KbKeyKind::Shift: return &KbKey_ShiftProc;
    case KbKeyKind::PaneSelect: return &KbKey_PaneSelectProc;
    case KbKeyKind::Done: return &KbKey_DoneProc;
    case KbKeyKind::Cancel: return &KbKey_CancelProc;
    case KbKeyKind::Char:
    default: return &KbKey_Proc;
    }
}

// Makes one object for each record of the part, so BuildTables must have run before. Keys point
// into the static tables, and the records point back at the keys.
void KbPane_Create(Panel* pane, UiProc procedure, UiObject* owner, int part, const UiRect& rect)
{
    Panel_Create(pane, procedure, &Panel_Proc, owner);
    Ui_SetPointer(&pane->frame.head, UiProp_Style, &kPanelStyle);
    UiRect r = rect;
    Ui_SetPointer(&pane->frame.head, UiProp_Rect, &r);
    // Stays hidden until SetHidden or ShowPane brings the part up.
    pane->frame.hidden = 1;
    for (int i = 0; i < g_keyCount[part]; ++i) {
        KbKey* key = &g_keyObjects[part][i];
        *key = KbKey{};
        UiObject_Init(&key->head, KeyProcOf(g_keys[part][i].kind), &KbKey_Proc, &pane->head);
        g_keys[part][i].key = &key->head;
        ChildList_Append(&pane->children, &key->head);
        // Sent as a message to the key's own procedure, so it has to follow UiObject_Init.
        Ui_SetPointer(&key->head, UiProp_Record, &g_keys[part][i]);
    }
    ChildList_Select(&pane->children, 0, nullptr);
}

}  // namespace

intptr_t KbKey_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    KbKey* key = AsKey(object);
    switch (msg) {
    case UiMsg_Get:
        // A key has two rectangles: its place on the screen as the record has it, and its part of
        // the pane's picture. A key without a record, or a null c, falls through to the default
        // procedure.
        if ((a == UiProp_PlaceRect || a == UiProp_Rect) && c != 0 && key->record != nullptr) {
            const KeyRecord& r = *key->record;
            UiRect* out = Ui_Ptr<UiRect>(c);
            if (a == UiProp_PlaceRect) {
                *out = UiRect{r.x, r.y, r.w, r.h};
            } else {
                // The key's part of its pane's picture: relative to the part's origin, one line
                // less (a picture part always takes one line more than asked).
                const bool onBar = object->owner == &g_parts[KbPart_Bar].head;
                const UiRect origin = onBar ? kKbBarRect : kKbPaneRect;
                *out = UiRect{r.x - origin.x, r.y - origin.y, r.w, r.h - 1};
            }
            return 1;
        }
        break;
    case UiMsg_Set:
        if (a == UiProp_Record) {
            key->record = Ui_Ptr<KeyRecord>(c);
            return 1;
        }
        break;
    case UiMsg_Ok: return KeyType(key);
    default: break;
    }
    return UiObject_DefaultProc(object, msg, a, b, c);
}

intptr_t KbPane_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    // The request climbs from the key to the pane and on to the keyboard, which acts on it.
    case UiMsg_Cancel:
    case UiMsg_Done: return Ui_Send(object->owner, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        Keyboard* k = KeyboardOf(object);
        PaintPane(PartIndex(object), k != nullptr && FocusPart(k) == PartIndex(object));
        return 1;
    }
    case UiMsg_Ok: {
        Panel* pane = Panel_Of(object);
        return Ui_Send(ChildList_Current(&pane->children, nullptr), msg, a, b, c);
    }
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

// The bar routes Done and Cancel as a pane does, but it paints as one strip and has no key of
// its own to hand OK to.
intptr_t KbBar_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    switch (msg) {
    case UiMsg_Cancel:
    case UiMsg_Done: return Ui_Send(object->owner, msg, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: {
        Keyboard* k = KeyboardOf(object);
        PaintBar(k != nullptr && BarFocused(k));
        return 1;
    }
    default: return Panel_Proc(object, msg, a, b, c);
    }
}

Keyboard* Keyboard_Instance() { return g_instance; }
Panel* Keyboard_Part(int part) { return part >= 0 && part < KbPart_Count ? Part(part) : nullptr; }
int Keyboard_KeyCount(int part) { return part >= 0 && part < KbPart_Count ? g_keyCount[part] : 0; }
// Gives the live record in the static table, not a copy, or null when the part or index is out of
// range.
KeyRecord* Keyboard_Key(int part, int index)
{
    return part >= 0 && part < KbPart_Count && index >= 0 && index < g_keyCount[part] ? &g_keys[part][index] : nullptr;
}

void Keyboard_Create(Keyboard* keyboard, UiProc procedure, UiProc baseProcedure, UiObject* owner)
{
    UiObject_Construct(keyboard, &Keyboard_Proc, procedure, baseProcedure, owner);
    // Set early because the painters and the keys find the keyboard through this pointer.
    g_instance = keyboard;
    UiObject* self = &keyboard->head;
    Panel_Create(&keyboard->panel, nullptr, nullptr, self);
    Ui_SetPointer(&keyboard->panel.frame.head, UiProp_Style, &kPanelStyle);
    UiRect r = kKeyboardRect;
    Ui_SetPointer(&keyboard->panel.frame.head, UiProp_Rect, &r);

    TextEntryField_Create(&keyboard->field, nullptr, nullptr, self);
    UiRect fr = kKbFieldRect;
    Ui_SetPointer(&keyboard->field.head, UiProp_Rect, &fr);
    Ui_Send(&keyboard->field.head, UiMsg_Set, UiProp_MaxLength, kTextEntryDefaultMax, 0);
    Ui_Send(&keyboard->field.head, UiMsg_Set, UiProp_Font, 3, 0);

    // The tables must be full before the panes are made, because KbPane_Create takes the number of
    // keys from them.
    BuildTables();
    KbPane_Create(&g_parts[KbPart_Bar], &KbBar_Proc, self, KbPart_Bar, kKbBarRect);
    KbPane_Create(&g_parts[KbPart_Letters], &KbPane_Proc, self, KbPart_Letters, kKbPaneRect);
    KbPane_Create(&g_parts[KbPart_Symbols], &KbPane_Proc, self, KbPart_Symbols, kKbPaneRect);
    KbPane_Create(&g_parts[KbPart_International], &KbPane_Proc, self, KbPart_International, kKbPaneRect);
    for (int p = 0; p < KbPart_Count; ++p) {
        // Appending in part order is what makes a child index equal to a part number.
        ChildList_Append(&keyboard->panel.children, &g_parts[p].head);
    }
    ChildList_Select(&keyboard->panel.children, 0, nullptr);
    keyboard->shownPane = KbPart_Letters;
    ChildList_Select(&keyboard->panel.children, KbPart_Letters, nullptr);
    // shownPane is set by now, so this hides the letter pane along with the field and the bar.
    SetHidden(keyboard, 1);
    Ui_Append(owner, self);
}

// Puts the focus on the bar's Done key. It paints nothing and leaves the text, the shown pane,
// caps and shift as they are.
void Keyboard_Reset(Keyboard* keyboard)
{
    if (keyboard == nullptr) {
        return;
    }
    FocusTo(keyboard, KbPart_Bar);
    ChildList_Select(&g_parts[KbPart_Bar].children, KbBar_Done, nullptr);
}

int Keyboard_PaneImage(const Keyboard* keyboard, int pane)
{
    // The same test as in KeyType: caps and shift together show small letters again. A null
    // keyboard counts as small letters, and the bar and the symbols have one picture for both
    // cases.
    const bool capital = keyboard != nullptr && keyboard->caps != keyboard->shift;
    switch (pane) {
    case KbPart_Bar: return kImageKbSel;
    case KbPart_Letters: return capital ? kImageKbMaj : kImageKbMin;
    case KbPart_Symbols: return kImageKbNum;
    case KbPart_International: return capital ? kImageKbIMaj : kImageKbIMin;
    default: return 0;
    }
}

// Answers 1 when the click met a key or the field, otherwise 0. The bar is tried first, then the
// shown pane, then the field.
int Keyboard_HitTest(int x, int y)
{
    Keyboard* k = g_instance;
    // A hidden keyboard takes no clicks.
    if (k == nullptr || !Shown(k)) {
        return 0;
    }
    // Both edges count as inside, so a key 12 wide fills its pitch of 13: q takes columns 82 to 94
    // and w starts at 95. Rows 14 high at a pitch of 14 share a line, and there the key listed
    // first wins: (100, 112) is w, not a.
    auto holds = [x, y](const KeyRecord& r) { return r.x <= x && x <= r.x + r.w && r.y <= y && y <= r.y + r.h; };
    for (int i = 0; i < g_keyCount[KbPart_Bar]; ++i) {
        if (holds(g_keys[KbPart_Bar][i])) {
            // The part that loses the focus is repainted without it before FocusTo, since
            // PaintFocusPart looks up the focus.
            PaintFocusPart(k, false);
            FocusTo(k, KbPart_Bar);
            ChildList_Select(&g_parts[KbPart_Bar].children, i, nullptr);
            PaintBar(true);
            // Goes to the keyboard because switching panes is done in OnOk; the pane keys
            // themselves answer 0.
            Ui_Send(&k->head, UiMsg_Ok, 0, 0, 0);
            return 1;
        }
    }
    const int p = k->shownPane;
    if (p >= KbPart_Letters && p < KbPart_Count) {
        for (int i = 0; i < g_keyCount[p]; ++i) {
            if (holds(g_keys[p][i])) {
                PaintFocusPart(k, false);
                FocusTo(k, p);
                ChildList_Select(&g_parts[p].children, i, nullptr);
                PaintPane(p, true);
                // Sent straight to the pane, which gives it to the key selected just above.
                Ui_Send(&g_parts[p].head, UiMsg_Ok, 0, 0, 0);
                return 1;
            }
        }
    }
    const Frame& f = k->field.label.frame;
    if (f.x <= x && x <= f.x + f.width && f.y <= y && y <= f.y + f.height) {
        // Hands the clicked column to the field as a screen coordinate. The focus stays on its
        // part and key.
        Ui_Send(&k->field.head, UiMsg_Set, UiProp_TextWidth, x, 0);
        Ui_Send(&k->field.head, UiMsg_Paint, 0, 0, 0);
        return 1;
    }
    return 0;
}

intptr_t Keyboard_Proc(UiObject* object, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    Keyboard* k = UiObject_AsClass<Keyboard>(object, &Keyboard_Proc);
    switch (msg) {
    case UiMsg_Get: return Get(k, a, b, c);
    case UiMsg_Set: return Set(k, a, b, c);
    case UiMsg_Adjust: return Adjust(k, a, b, c);
    case UiMsg_Paint:
    case UiMsg_PaintFocus: PaintKeyboard(k, msg); return 1;
    case UiMsg_Remove: {
        // The field is painted whatever it answered, so callers such as the backspace key need not
        // do it.
        const intptr_t answer = Ui_Send(&k->field.head, msg, a, b, c);
        Ui_Send(&k->field.head, UiMsg_Paint, 0, 0, 0);
        return answer;
    }
    case UiMsg_Ok: return OnOk(k, a, b, c);
    // The owner gets no text, and what was typed stays in the field.
    case UiMsg_Cancel: SetHidden(k, 1); return 1;
    case UiMsg_Done: {
        // Starts as null, so the owner is handed null if the field leaves it unset. The owner
        // receives the text before the keyboard hides, as a pointer and not as a copy made here.
        char* text = nullptr;
        Ui_SendPointer(&k->field.head, UiMsg_Get, UiProp_TextBuffer, 0, &text);
        Ui_SetPointer(object->owner, UiProp_EnteredText, text);
        SetHidden(k, 1);
        return 1;
    }
    case UiMsg_Action:
        // Back to letters: the bar shows abc, the letter pane is shown and focused on its first key.
        ChildList_Select(&g_parts[KbPart_Bar].children, KbBar_Abc, nullptr);
        // Works on a hidden keyboard too, as ShowPane copies the hidden state. Nothing is painted,
        // and caps and shift keep their values.
        ShowPane(k, KbPart_Letters);
        FocusTo(k, KbPart_Letters);
        ChildList_Select(&g_parts[KbPart_Letters].children, 0, nullptr);
        return 1;
    default: return Ui_Send(&k->panel.head, msg, a, b, c);
    }
}
