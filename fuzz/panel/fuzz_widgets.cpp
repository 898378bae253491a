// Widgets and the screen painter: random message sequences over a small screen (a switcher with
// two pages, a body panel of value fields bound to models, a label box, an indicator, a bar
// meter, a popup box, a tree view with rows and items) drawing into the real frame buffer with
// the real images and fonts, plus paint requests sent straight to the painter with random
// rectangles, words and widgets. Arguments are typed as each message expects: scalars travel in
// b, gets get scratch space (and its size where they copy text), pointer sets get null. Nothing
// may be read or written out of bounds and the frame buffer's guard cells must stay intact.
#include "panel/draw/Lcd.h"
#include "panel/object/NotifyHub.h"
#include "panel/object/ParamModel.h"
#include "panel/object/UiHooks.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/TextWidgets.h"
#include "panel/widgets/TreeView.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Fields and models pair up by index, and Build derives their ids as 0x100 + i, so 3 covers 0x100
// to 0x102. A larger count needs new rows in kDescriptors and kLayout first.
constexpr int kFields = 3;
// Target names rows[3], so this must stay at 4 or more.
constexpr int kRows = 4;
// Items from index 3 on borrow models[i - 3], so kItems - 3 must not exceed kFields: with 6, items
// 3, 4 and 5 use models 0, 1 and 2.
constexpr int kItems = 6;
constexpr int kMaxOps = 300;

// One static instance holds every widget, because the widgets link to each other by address; Build
// sets it up again in place for each input.
struct Screen {
    Switcher root;
    PageRecord pages[2];
    Panel body;
    ValueField fields[kFields];
    ParamModel models[kFields];
    LabelBox label;
    Indicator indicator;
    BarMeter meter;
    PopupBox box;
    LabelBox buttons[2];
    TreeView tree;
    ListRow rows[kRows];
    ListItem items[kItems];
    ScrollBar bar;
};

Screen g;
// Static, like the label text, so the addresses Build hands to the widgets stay valid after it
// returns.
FrameStyle g_styles[4];
// Target of every get in Step. The alignment suits whichever scalar or pointer type the property
// writes.
alignas(16) unsigned char g_scratch[512];
char g_labelText[32];

const char* const kTexts[] = {"zero", "one", "two", nullptr};
const ParamDescriptor kDescriptors[] = {
    {0x100, 0, 0, 720, 0, {}},
    {0x101, -720, 0, 720, 0, {}},
    {0x102, 1, 0, 0, 0, {}},
    {-1, 0, 0, 0, 0, {}},
};
// Each row names a different paint request, so each of the three fields goes through its own
// formatting. Build gives no field or item the id 0x103; that row is seen only by code that gets
// the whole table, as Page_HitTest does.
const LayoutRow kLayout[] = {
    {0x100, 10, 30, 60, 14, nullptr, "dB", 2, 1, PaintReq_LevelDb, nullptr},
    {0x101, 10, 50, 60, 14, kTexts, nullptr, 0, 0, PaintReq_Text, nullptr},
    {0x102, 10, 70, 60, 14, nullptr, "ms", 1, 3, PaintReq_ValueUnit, nullptr},
    {0x103, 10, 90, 60, 14, nullptr, nullptr, 0, 0, PaintReq_ChannelNumber, nullptr},
    {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

// A template so that pointers to const, such as kLayout or a string literal, pass as well; the
// integer no longer shows that the target is const.
template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}
// Takes void* to accept any widget, which is right only when the object's UiObject head lies at
// its very start. The compiler checks neither that nor the argument types.
intptr_t S(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// Gives the painter both answers: channels 0, 3 and -3 give 1, channels 1 and 2 give 0.
int PairLink(int channel) { return channel % 3 == 0; }

// Runs before every input, so what an input does depends on its own bytes and not on the inputs
// before it. Owners are created before the widgets that name them.
void Build()
{
    Lcd_ResetForTest();
    NotifyHub_ResetForTest();
    UiHooks_Reset();
    ScreenPainter_ResetForTest();
    ScreenPainter_InstallHooks();
    ScreenPainter_SetHooks({&PairLink});
    // Hangs the meter hub behind the parameter hub in one chain. This follows the hub reset, so
    // the link is made on fresh hubs.
    UiChain_Append(&ParamNotifyHub.head.next, &MeterNotifyHub.head);
    // Style 0 serves fields, buttons and rows, 1 the two panels, 2 the indicator and meter, 3 the
    // label and popup. Changing one entry changes all its users.
    g_styles[0] = FrameStyle{0, 2, 1, 0xFFFE, 0x549C, 0, 0x07E0, 20, 0x630C};
    g_styles[1] = FrameStyle{0, 0, 0, 0xBDF7, 0, 0, 0, 23, 0};
    g_styles[2] = FrameStyle{0, 1, 1, 0x2104, 0x07E0, 0, 0, 30, 0};
    g_styles[3] = FrameStyle{0, 4, 0, 0x630C, 0xFFE0, 1, 0x07E0, 10, 0x0841};
    std::strcpy(g_labelText, "Label");

    Switcher_InitStatic(&g.root, nullptr, nullptr);
    PageRecord_InitStatic(&g.pages[0], nullptr, &g.root.head, 1);
    PageRecord_InitStatic(&g.pages[1], nullptr, &g.root.head, 11);
    S(&g.root, UiMsg_Append, 0, 0, W(&g.pages[0]));
    S(&g.root, UiMsg_Append, 0, 0, W(&g.pages[1]));

    Panel_Create(&g.body, nullptr, nullptr, &g.pages[0].head);
    S(&g.body, UiMsg_Set, UiProp_Style, 0, W(&g_styles[1]));
    // Starts at 19 and is 221 high, so it ends at 240, the bottom of the 320 by 240 screen.
    UiRect bodyRect{0, 19, 320, 221};
    S(&g.body, UiMsg_Set, UiProp_Rect, 0, W(&bodyRect));
    S(&g.pages[0], UiMsg_Append, 0, 0, W(&g.body));
    // Model, field and layout row share one id: for i = 1 the model takes descriptor 0x101 and the
    // field takes layout row 0x101, which shows kTexts. All models notify the parameter hub, which
    // is how a model edit can reach the widgets.
    for (int i = 0; i < kFields; ++i) {
        ParamModel_Create(&g.models[i], nullptr, nullptr, nullptr);
        S(&g.models[i], UiMsg_Set, UiProp_Descriptors, 0x100 + i, W(kDescriptors));
        S(&g.models[i], UiMsg_Set, UiProp_NotifyTarget, 0, W(&ParamNotifyHub.head));
        ValueField_Create(&g.fields[i], nullptr, nullptr, &g.body.head);
        S(&g.fields[i], UiMsg_Set, UiProp_Style, 0, W(&g_styles[0]));
        S(&g.fields[i], UiMsg_Set, UiProp_Layout, 0x100 + i, W(kLayout));
        S(&g.fields[i], UiMsg_Set, UiProp_Binding, 0, W(&g.models[i]));
        S(&g.body, UiMsg_Append, 0, 0, W(&g.fields[i]));
    }
    LabelBox_Create(&g.label, nullptr, nullptr, &g.body.head);
    S(&g.label, UiMsg_Set, UiProp_Style, 0, W(&g_styles[3]));
    UiRect labelRect{100, 30, 80, 16};
    S(&g.label, UiMsg_Set, UiProp_Rect, 0, W(&labelRect));
    S(&g.label, UiMsg_Set, UiProp_TextPtr, 0, W(g_labelText));
    S(&g.body, UiMsg_Append, 0, 0, W(&g.label));
    Indicator_Create(&g.indicator, nullptr, nullptr, &g.body.head);
    S(&g.indicator, UiMsg_Set, UiProp_Style, 0, W(&g_styles[2]));
    UiRect indicatorRect{200, 30, 10, 10};
    S(&g.indicator, UiMsg_Set, UiProp_Rect, 0, W(&indicatorRect));
    S(&g.body, UiMsg_Append, 0, 0, W(&g.indicator));
    BarMeter_Create(&g.meter, nullptr, nullptr, &g.body.head);
    S(&g.meter, UiMsg_Set, UiProp_Style, 0, W(&g_styles[2]));
    UiRect meterRect{220, 30, 10, 100};
    S(&g.meter, UiMsg_Set, UiProp_Rect, 0, W(&meterRect));
    S(&g.meter, UiMsg_Set, UiProp_Max, 60);
    S(&g.meter, UiMsg_Set, UiProp_Scale, 0);
    S(&g.body, UiMsg_Append, 0, 0, W(&g.meter));

    // The box names page 0 as its owner but is not appended to it; Step opens and closes it
    // through UiProp_Modal.
    PopupBox_Create(&g.box, nullptr, nullptr, &g.pages[0].head);
    S(&g.box, UiMsg_Set, UiProp_Style, 0, W(&g_styles[3]));
    UiRect boxRect{80, 80, 150, 100};
    S(&g.box, UiMsg_Set, UiProp_Rect, 0, W(&boxRect));
    for (int i = 0; i < 2; ++i) {
        LabelBox_Create(&g.buttons[i], nullptr, nullptr, &g.box.head);
        S(&g.buttons[i], UiMsg_Set, UiProp_Style, 0, W(&g_styles[0]));
        // The buttons span 137 to 169 and 188 to 220 across, 151 to 172 down, inside the box's 80
        // to 230 by 80 to 180.
        UiRect r{137 + 51 * i, 151, 32, 21};
        S(&g.buttons[i], UiMsg_Set, UiProp_Rect, 0, W(&r));
        S(&g.box, UiMsg_Append, 0, 0, W(&g.buttons[i]));
    }

    TreeView_Create(&g.tree, nullptr, nullptr, &g.pages[1].head);
    // The height is 18 * 4 = 72, one step of 18 for each row; the layout message below passes the
    // same 18, so change them together.
    UiRect treeRect{7, 22, 289, 18 * kRows};
    S(&g.tree.panel, UiMsg_Set, UiProp_Style, 0, W(&g_styles[1]));
    S(&g.tree.panel, UiMsg_Set, UiProp_Rect, 0, W(&treeRect));
    for (ListRow& row : g.rows) {
        ListRow_Create(&row, nullptr, nullptr, &g.tree.panel.head);
        row.normalFont = 3;
        row.focusFont = 4;
        S(&row, UiMsg_Set, UiProp_Style, 0, W(&g_styles[0]));
        S(&g.tree.panel, UiMsg_Append, 0, 0, W(&row));
    }
    // Sent once all rows are appended, since a layout can place only children the panel already
    // has.
    S(&g.tree.panel, UiMsg_Layout, kLayoutVertical, 18);
    ScrollBar_Init(&g.bar, nullptr, nullptr, &g.tree.head);
    // The tree ends at 7 + 289 = 296, so the bar at 298 stays clear of it. The thumb starts out as
    // large as the track.
    UiRect track{298, 22, 13, 18 * kRows};
    S(&g.bar.track, UiMsg_Set, UiProp_Rect, 0, W(&track));
    S(&g.bar.thumb, UiMsg_Set, UiProp_Rect, 0, W(&track));
    TreeView_SetScrollBar(&g.tree, &g.bar);
    // Items 0..2 top level; 3, 4 under 1; 5 under 3.
    const int parents[kItems] = {-1, -1, -1, 1, 1, 3};
    // A parent's index must be lower than its child's, so that the parent is already created when
    // the child is appended: item 5 goes under 3, which went under 1. Items 3 to 5 share their
    // models with the fields on page 0, so one model edit concerns widgets on both pages.
    for (int i = 0; i < kItems; ++i) {
        ListItem* parent = parents[i] < 0 ? &g.tree.root : &g.items[parents[i]];
        ListItem_Create(&g.items[i], nullptr, nullptr, &parent->head);
        S(&g.items[i], UiMsg_Set, UiProp_TextPtr, 0, W("a rather long item label"));
        S(&g.items[i], UiMsg_Set, UiProp_Image, i % 2 == 0 ? 41 : 0);
        if (i >= 3) {
            S(&g.items[i], UiMsg_Set, UiProp_Binding, 0, W(&g.models[i - 3]));
            S(&g.items[i], UiMsg_Set, UiProp_Layout, 0x100 + (i - 3), W(kLayout));
        }
        S(parent, UiMsg_Append, 0, 0, W(&g.items[i]));
    }
    S(&g.pages[1], UiMsg_Append, 0, 0, W(&g.tree));
}

struct Bytes {
    const uint8_t* p;
    const uint8_t* end;
    // Gives 0 once the input is used up, so a step begun on the last byte still completes without
    // reading past the end.
    uint8_t U8() { return p < end ? *p++ : 0; }
    int32_t Small() { return static_cast<int8_t>(U8()); }
    int32_t I32()
    {
        // Built up unsigned, first byte highest, so the shift cannot overflow a signed value:
        // bytes 12 34 56 78 (hex) give 0x12345678.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            v = (v << 8) | U8();
        }
        return static_cast<int32_t>(v);
    }
    // Mostly small numbers, sometimes any 32-bit one.
    int32_t Word()
    {
        // 56 of the 256 byte values take this branch, which uses five bytes in all; the other path
        // uses three.
        if (U8() >= 200) {
            return I32();
        }
        // Read in its own statement, because the order of two reads within one expression is not
        // fixed. Results run from -1024 to 1016: small -10 with a next byte of 3 gives -40.
        const int32_t small = Small();
        return small * (1 + (U8() % 8));
    }
    bool Done() const { return p >= end; }
};

// Inner parts such as a panel's frame and the scroll bar's thumb are targets too, as is the
// painter. The byte is taken modulo the pool size, 24, so 30 picks fields[2]; adding an entry
// changes what existing inputs mean.
UiObject* Target(Bytes& in)
{
    UiObject* const pool[] = {
        &g.root.head,       &g.pages[0].head,   &g.pages[1].head,  &g.body.head,
        &g.fields[0].head,  &g.fields[1].head,  &g.fields[2].head, &g.label.head,
        &g.indicator.head,  &g.meter.head,      &g.box.head,       &g.buttons[0].head,
        &g.tree.head,       &g.rows[0].head,    &g.rows[3].head,   &g.items[1].head,
        &g.items[3].head,   &g.items[5].head,   &g.tree.root.head, &g.models[0].head,
        &g.body.frame.head, &g.label.text.head, &g.bar.thumb.head, ScreenPainter_Pointer(),
    };
    return pool[in.U8() % (sizeof pool / sizeof pool[0])];
}

// Scalar properties that travel in b (sets and adjusts), and properties whose gets fill *c.
constexpr int kScalarProps[] = {18, 20, 21, 22, 23, 24, 29, 31, 32, 34,  35,  40,  41,  42,  43,  45,    47,
                                48, 49, 50, 57, 58, 59, 60, 61, 62, 63,  65,  69,  72,  73,  74,  75,    76,
                                77, 80, 82, 85, 86, 87, 88, 90, 99, 107, 521, 600, 601, 641, 644, 0x1000};
// Used for gets alone, because a set from Step carries no pointer. Whatever one of these writes
// must fit g_scratch.
constexpr int kGetProps[] = {13, 15, 18, 19, 25, 26, 36, 38, 39, 52, 53, 98, 103, 583, 670, 672, 673, 830};
constexpr int kPaintCodes[] = {0,   53,  54,  56,  63,  64,  80,  81,  521, 582,    586,    587,   590,
                               591, 592, 593, 594, 595, 596, 597, 598, 599, 641,    670,    751,   753,
                               755, 756, 757, 760, 761, 762, 763, 764, 999, 0x3000, 0x3005, 0x4005};

// Bypasses the widgets and calls the painter directly, so codes meet rectangles and objects that
// no widget would pair them with.
intptr_t PaintRequest(Bytes& in)
{
    const int code = kPaintCodes[in.U8() % (sizeof kPaintCodes / sizeof kPaintCodes[0])];
    const intptr_t b = in.Word();
    // Static, so the address passed in c still points at live storage after the call; the next
    // request overwrites the words.
    static int32_t words[4];
    for (int32_t& w : words) {
        // A line is walked cell by cell until it leaves the screen: keep its ends near it.
        w = code == 56 ? in.Small() * 16 : in.Word();
    }
    const uint8_t kind = in.U8() % 4;
    intptr_t c = 0;
    // The code decides what c points to. A new code in kPaintCodes that expects words needs a case
    // here, or it would be handed a widget. One kind in four sends null instead, and then no
    // target byte is read.
    switch (code) {
    case 53:
    case 54:
    case 81:
    case 751:
    case 760:
    case 0x3000:
    case 0x3005:
    case 0x4005:
    case 56:
        c = kind == 0 ? 0 : W(words);  // a rectangle (or a line's four words)
        break;
    default: c = kind == 0 ? 0 : W(Target(in)); break;
    }
    return ScreenPainter_Send(in.U8() % 2 == 0 ? UiMsg_Paint : UiMsg_PaintFocus, code, b, c);
}

// One byte picks the action and each action reads what it needs, so the byte count varies from
// step to step. Scalar edits hold two of the twelve cases and come up twice as often.
void Step(Bytes& in)
{
    switch (in.U8() % 12) {
    case 0: {  // get of a scalar or an out-pointer property
        UiObject* o = Target(in);
        const bool out = in.U8() % 2 == 0;
        const int a = out ? kGetProps[in.U8() % (sizeof kGetProps / sizeof kGetProps[0])]
                          : kScalarProps[in.U8() % (sizeof kScalarProps / sizeof kScalarProps[0])];
        // Cleared so that bytes left by an earlier get cannot influence this one.
        std::memset(g_scratch, 0, sizeof g_scratch);
        // A text get takes b as the buffer size, so it must be the true 512; a random word could
        // promise more room than there is.
        const intptr_t b = a == UiProp_Text ? static_cast<intptr_t>(sizeof g_scratch) : in.Word();
        S(o, UiMsg_Get, a, b, W(g_scratch));
        break;
    }
    case 1:
    case 2: {  // set or adjust of a scalar property
        UiObject* o = Target(in);
        const int a = kScalarProps[in.U8() % (sizeof kScalarProps / sizeof kScalarProps[0])];
        // Bytes are taken in a fixed order (never two in one call's arguments), so an input means
        // the same to every compiler.
        const int msg = in.U8() % 3 == 0 ? UiMsg_Adjust : UiMsg_Set;
        const intptr_t value = in.Word();
        S(o, msg, a, value, 0);
        break;
    }
    case 3: {  // input and plain messages
        constexpr int kMessages[] = {2, 3, 7, 9, 10, 11, 12, 19, 20, 32, 33, 35, 36, 37, 38, 39, 41, 42, 43, 44};
        UiObject* o = Target(in);
        const int msg = kMessages[in.U8() % (sizeof kMessages / sizeof kMessages[0])];
        intptr_t c = 0;
        // Sends activation both with and without a hub in c. The extra byte is read only for this
        // message.
        if (msg == UiMsg_Activate && in.U8() % 2 == 0) {
            c = W(&ParamNotifyHub.head);
        }
        const intptr_t a = in.Small();
        const intptr_t b = in.Word();
        S(o, msg, a, b, c);
        break;
    }
    case 4: {  // notifications and samples
        UiObject* o = Target(in);
        const intptr_t a = in.U8() % 2 == 0 ? kUiNotifyChange : in.Small();
        const intptr_t b = in.Word();
        S(o, UiMsg_Notify, a, b, 0);
        break;
    }
    case 5: PaintRequest(in); break;
    case 6:  // show a page
        // The index runs from -128 to 127 though there are only two pages, so mostly it names no
        // page.
        S(&g.root, UiMsg_Set, UiProp_ChildIndex, in.Small(), 0);
        break;
    case 7:  // open or close the modal box
        // Neither branch looks at the current state, so opening an open box and removing an absent
        // one both occur.
        if (in.U8() % 2 == 0) {
            S(&g.pages[0], UiMsg_Set, UiProp_Modal, 0, W(&g.box));
        } else {
            S(&g.pages[0], UiMsg_Remove, UiProp_Modal, 0, 0);
        }
        break;
    case 8:  // tree moves
        S(&g.tree, UiMsg_Adjust, in.U8() % 2 == 0 ? UiProp_FocusRow : UiProp_FocusColumn, in.Small(), 0);
        break;
    case 9:  // pointer clicks
    {
        const int x = in.Word();
        const int y = in.Word();
        // Both calls run whichever page is showing, so clicks also reach the page that is hidden.
        Page_HitTest(x, y, &g.pages[0].head, kLayout);
        TreeView_SelectRowAt(&g.tree, in.Word());
        break;
    }
    case 10:  // models change (their hub repaints the subscribed fields)
    {
        // Target offers only models[0]; here all three can be edited directly.
        ParamModel* model = &g.models[in.U8() % kFields];
        const int msg = in.U8() % 2 == 0 ? UiMsg_Set : UiMsg_Adjust;
        const intptr_t value = in.Word();
        S(model, msg, UiProp_Value, value, 0);
        break;
    }
    default:  // the view flushes
        Lcd_Flush();
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Build();
    Bytes in{data, data + size};
    // Every step uses at least one byte, so the walk ends with the data or after 300 steps. An
    // empty input still builds the screen and checks the guards.
    for (int op = 0; op < kMaxOps && !in.Done(); ++op) {
        Step(in);
    }
    // Checked once after the walk, so an abort tells that some step wrote outside the frame buffer
    // but not which one.
    if (!Lcd_GuardsIntactForTest()) {
        std::abort();
    }
    return 0;
}
