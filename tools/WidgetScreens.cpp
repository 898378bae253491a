/*
 * Paints six pictures of the panel's widgets, made directly instead of taken from the built panel,
 * and driven by messages. Each draw resets the painter and clears the screen, then one function
 * creates the widgets of its picture, ties them to styles, layout rows and value models, and
 * paints them. Widgets, styles and tables defined here have static storage, because the messages
 * carry only their addresses. Layout rows and descriptors are matched to their users by id, and an
 * entry with id -1 ends each such table.
 */
#include "WidgetScreens.h"

#include "panel/draw/Lcd.h"
#include "panel/draw/Palette.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/Containers.h"
#include "panel/widgets/Frame.h"
#include "panel/widgets/Meters.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/SharedStyles.h"
#include "panel/widgets/TextWidgets.h"
#include "panel/widgets/TreeView.h"

#include <array>
#include <cstdint>
#include <vector>

namespace {

// The panel's palette.

template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}

// Takes any widget struct by its address and treats it as a UiObject, so the struct passed must
// begin with its object head. The compiler cannot check this, because the parameter is a void
// pointer.
intptr_t S(void* o, int msg, intptr_t a = 0, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}

// The address sent is that of the parameter, which is gone once this returns, so the rectangle has
// to be used up during the send.
void Place(void* o, UiRect r) { S(o, UiMsg_Set, UiProp_Rect, 0, W(&r)); }

void Background(int image) { ScreenPainter_Send(UiMsg_Paint, PaintReq_PageBackground, image, 0); }

// Lets a table give id, rectangle and style first and leave out the rest, then puts them in the
// field order of LayoutRow, where the style comes after texts, unit, placement and decimals.
constexpr LayoutRow Row(int32_t id, UiRect r, int32_t style, const char* unit = nullptr, int32_t placement = 0,
                        int32_t decimals = 0, const char* const* texts = nullptr)
{
    return LayoutRow{id, r.x, r.y, r.w, r.h, texts, unit, placement, decimals, style, nullptr};
}
// Tables are handed over as a bare pointer without a length, so each one must finish with this
// row, and -1 cannot serve as a real id.
constexpr LayoutRow kEnd{-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr};

// A caption: a label box filled in the body colour with dark text.
const FrameStyle g_captionStyle{.marginX = 2, .colourA = kColourBody};

// The box is created without a parent and is not painted here. The caller either appends it to a
// body that is painted later, as the values and page pictures do, or paints it itself, as the
// meters do. The text is passed by address, so it must outlive the box's use of it.
void Caption(LabelBox* box, UiRect r, const char* text, int font = 0)
{
    LabelBox_Create(box, nullptr, nullptr, nullptr);
    S(box, UiMsg_Set, UiProp_Style, 0, W(&g_captionStyle));
    Place(box, r);
    S(box, UiMsg_Set, UiProp_TextPtr, 0, W(text));
    S(box, UiMsg_Set, UiProp_Font, font);
    S(box, UiMsg_Set, UiProp_TextColour, kColourInk);
}

// ---- frames: every border kind, plain and focused -----------------------------------------------

void DrawFrames()
{
    // The background goes down first, as everything painted later lies over it.
    Background(11);
    static const FrameStyle bodyStyle{
        .colourA = kColourBody, .kind = FrameKind_BorderNoFill, .borderColour = kColourBody};
    static Panel body;
    Panel_Create(&body, nullptr, nullptr, nullptr);
    S(&body, UiMsg_Set, UiProp_Style, 0, W(&bodyStyle));
    // The body spans y 19 to 240, below the top strip of the background.
    Place(&body, {0, 19, 320, 221});

    struct Kind {
        int32_t kind;
        int32_t paintCode;
        const char* plain;
        const char* focused;
    };
    // The last entry repeats kind 22 with paint code 1, so it differs from the entry "22 border"
    // only in how the inside is filled. A new kind needs both of its texts, since each entry makes
    // two fields.
    static const Kind kinds[] = {
        {0, 0, "0 plain", "0 focused"},
        {1, 0, "1 complement", "1 focused"},
        {2, 0, "2 white", "2 focused"},
        {3, 0, "3 black", "3 focused"},
        {9, 0, "9 erased border", "9 focused"},
        {10, 0, "10 rounded", "10 focused"},
        {20, 0, "20 ring", "20 ring focused"},
        {21, 0, "21 border ring", "21 focused"},
        {22, 0, "22 border", "22 border focused"},
        {23, 0, "23 no fill", "23 no fill focused"},
        {30, 0, "30 bevel", "30 bevel focused"},
        {22, 1, "gradient", "gradient focused"},
    };
    constexpr int kCount = sizeof kinds / sizeof kinds[0];
    static FrameStyle styles[kCount];
    // Two rows for each of the twelve kinds and one for the end mark, 25 in all.
    static LayoutRow rows[2 * kCount + 1];
    static ValueField fields[2 * kCount];
    for (int i = 0; i < kCount; ++i) {
        styles[i] = FrameStyle{.marginX = 4,
                               .colourA = kColourWell,
                               .colourB = kColourSelect,
                               .paintCode = kinds[i].paintCode,
                               .focusColour = kColourFocus,
                               .kind = kinds[i].kind,
                               .borderColour = kColourDark};
        // The last kind starts at 24 + 18 * 11 = 222 and ends at 236, still inside the body. A
        // thirteenth would start at 240, below its edge.
        const int y = 24 + 18 * i;
        rows[2 * i] = Row(2 * i + 1, {12, y, 136, 14}, PaintReq_TextPtr);
        rows[2 * i + 1] = Row(2 * i + 2, {172, y, 136, 14}, PaintReq_TextPtr);
    }
    // The table is complete, end row included, before the first field is given its address in the
    // next loop.
    rows[2 * kCount] = kEnd;
    for (int i = 0; i < 2 * kCount; ++i) {
        ValueField* f = &fields[i];
        ValueField_Create(f, nullptr, nullptr, &body.head);
        // Both fields of a kind share one style, so any difference between the left and right
        // picture comes from the focus alone.
        S(f, UiMsg_Set, UiProp_Style, 0, W(&styles[i / 2]));
        // Field i takes row id i + 1. Field 5, for example, takes id 6, which was made as 2 * 2 +
        // 2: the right-hand, focused field of the kind at index 2.
        S(f, UiMsg_Set, UiProp_Layout, i + 1, W(rows));
        S(f, UiMsg_Set, UiProp_Align, 0);
        S(f, UiMsg_Set, UiProp_TextColour, kColourInk);
        S(f, UiMsg_Set, UiProp_TextPtr, 0, W(i % 2 == 0 ? kinds[i / 2].plain : kinds[i / 2].focused));
        S(f, UiMsg_Set, UiProp_Focus, i % 2);
        S(&body, UiMsg_Append, 0, 0, W(f));
    }
    // The only paint sent for this picture after the background: the fields were appended to the
    // body and are painted through it.
    S(&body, UiMsg_Paint, 0);
}

// ---- values: every value text of the painter in value fields --------------------------------------

void DrawValues()
{
    Background(12);
    static const char* const kTypes[] = {"Peak", "Low shelf", "High shelf", "Notch", nullptr};
    struct Line {
        const char* caption;
        int32_t style;
        int32_t value;
        int32_t offset;
        const char* unit;
        int32_t placement;
        int32_t decimals;
        const char* const* texts;
    };
    // Each line is split over three places: the value goes to a model, the offset to a descriptor,
    // and style, unit, placement, decimals and texts to a layout row. The third line and the last
    // are picked by position at the end of this function, so new lines belong between them.
    static const Line lines[] = {
        {"Level", PaintReq_LevelDb, 600, 0, nullptr, 0, 0, nullptr},
        {"Level, no unit", PaintReq_Level, 60, 0, nullptr, 0, 0, nullptr},
        {"Gain (focused)", PaintReq_ValueHalf, 7, 0, "dB", 2, 0, nullptr},
        {"Trim", PaintReq_ValueQuarter, -5, 0, nullptr, 0, 0, nullptr},
        {"Delay", PaintReq_ValueUnit, 1234, 0, "ms", 2, 1, nullptr},
        {"Channel", PaintReq_ValueUnit, 4, 1, "Ch", 1, 0, nullptr},
        {"Frequency", PaintReq_FreqUnit, 136, 0, nullptr, 0, 0, nullptr},
        {"Frequency, short", PaintReq_FreqK, 300, 0, nullptr, 0, 0, nullptr},
        {"Low cut", PaintReq_FreqKUnit, -1, 0, nullptr, 0, 0, nullptr},
        {"Mute", PaintReq_OnOff, 1, 0, nullptr, 0, 0, nullptr},
        {"Linked", PaintReq_YesNo, 0, 0, nullptr, 0, 0, nullptr},
        {"Mix", PaintReq_Percent, 75, 0, nullptr, 0, 0, nullptr},
        {"Type", PaintReq_Text, 2, 0, nullptr, 0, 0, kTypes},
        {"Hidden field", PaintReq_Level, 0, 0, nullptr, 0, 0, nullptr},
    };
    constexpr int kCount = sizeof lines / sizeof lines[0];
    static const FrameStyle fieldStyle{
        .marginX = 3, .colourA = kColourWell, .focusColour = kColourFocus, .kind = FrameKind_Ring};
    static const FrameStyle bodyStyle{.colourA = kColourBody, .kind = FrameKind_BorderNoFill};
    static Panel body;
    static LabelBox captions[kCount];
    static ValueField fields[kCount];
    static ParamModel models[kCount];
    static ParamDescriptor descriptors[kCount + 1];
    static LayoutRow rows[kCount + 1];
    Panel_Create(&body, nullptr, nullptr, nullptr);
    S(&body, UiMsg_Set, UiProp_Style, 0, W(&bodyStyle));
    Place(&body, {0, 19, 320, 221});
    for (int i = 0; i < kCount; ++i) {
        const Line& l = lines[i];
        const int y = 23 + 15 * i;
        // The id 0x100 + i ties the line's descriptor, model, layout row and field together.
        // "Delay", at index 4, has id 0x104 and starts at y 83; the last line, at index 13, starts
        // at 218 and ends at 231.
        descriptors[i] = ParamDescriptor{0x100 + i, l.offset, 0, 0, 0, {}};
        rows[i] = Row(0x100 + i, {150, y, 110, 13}, l.style, l.unit, l.placement, l.decimals, l.texts);
    }
    // Both tables are closed before the second loop hands them out, as the models and fields get a
    // pointer without a count.
    descriptors[kCount] = ParamDescriptor{-1, 0, 0, 0, 0, {}};
    rows[kCount] = kEnd;
    for (int i = 0; i < kCount; ++i) {
        Caption(&captions[i], {12, 23 + 15 * i, 130, 13}, lines[i].caption);
        S(&body, UiMsg_Append, 0, 0, W(&captions[i]));
        ParamModel_Create(&models[i], nullptr, nullptr, nullptr);
        // All models share the one table; the id tells each which entry is its own.
        S(&models[i], UiMsg_Set, UiProp_Descriptors, 0x100 + i, W(descriptors));
        S(&models[i], UiMsg_Set, UiProp_Value, lines[i].value);
        ValueField* f = &fields[i];
        ValueField_Create(f, nullptr, nullptr, &body.head);
        S(f, UiMsg_Set, UiProp_Style, 0, W(&fieldStyle));
        S(f, UiMsg_Set, UiProp_Layout, 0x100 + i, W(rows));
        // The field gets the model instead of a number, so what it shows comes from the value set
        // just above. The model itself is not a child of the body, because it has nothing to
        // paint.
        S(f, UiMsg_Set, UiProp_Binding, 0, W(&models[i]));
        S(f, UiMsg_Set, UiProp_TextColour, kColourInk);
        S(&body, UiMsg_Append, 0, 0, W(f));
    }
    // Index 2 is "Gain (focused)" and the last index is "Hidden field". Only the field is hidden,
    // so its caption stays visible with nothing beside it.
    S(&fields[2], UiMsg_Set, UiProp_Focus, 1);
    S(&fields[kCount - 1], UiMsg_Set, UiProp_Hidden, 1);
    S(&body, UiMsg_Paint, 0);
}

// ---- page: a switcher shows a page, whose modal box is open ---------------------------------------

void DrawPage()
{
    static Switcher pages;
    static PageRecord first;
    static PageRecord second;
    static Panel body;
    static LabelBox caption;
    static ValueField name;
    static PopupBox box;
    static LabelBox lines[2];
    static LabelBox buttons[2];
    static const FrameStyle bodyStyle{.colourA = kColourBody, .kind = FrameKind_BorderNoFill};
    static const FrameStyle nameStyle{
        .marginX = 3, .marginY = 1, .colourA = kColourWell, .focusColour = kColourFocus, .kind = FrameKind_Ring};
    static const FrameStyle lineStyle{.marginX = 2, .colourA = kColourNotice};
    static const FrameStyle buttonStyle{.marginX = 5,
                                        .marginY = 3,
                                        .colourA = kColourNotice,
                                        .focusColour = kColourFocus,
                                        .kind = FrameKind_BorderNoFill,
                                        .borderColour = kColourDark};
    static const LayoutRow rows[] = {Row(1, {110, 40, 120, 16}, PaintReq_TextPtr), kEnd};

    Switcher_InitStatic(&pages, nullptr, nullptr);
    PageRecord_InitStatic(&first, nullptr, &pages.head, 9);
    PageRecord_InitStatic(&second, nullptr, &pages.head, 10);
    // The order of appending gives the child index used below: first is 0 and second is 1.
    S(&pages, UiMsg_Append, 0, 0, W(&first));
    S(&pages, UiMsg_Append, 0, 0, W(&second));

    // The page gets its body, caption and field before the switcher shows it, because showing it
    // already paints it.
    Panel_Create(&body, nullptr, nullptr, &second.head);
    S(&body, UiMsg_Set, UiProp_Style, 0, W(&bodyStyle));
    Place(&body, {0, 19, 320, 221});
    S(&second, UiMsg_Append, 0, 0, W(&body));
    Caption(&caption, {20, 41, 85, 14}, "Preset name");
    S(&body, UiMsg_Append, 0, 0, W(&caption));
    ValueField_Create(&name, nullptr, nullptr, &body.head);
    S(&name, UiMsg_Set, UiProp_Style, 0, W(&nameStyle));
    S(&name, UiMsg_Set, UiProp_Layout, 1, W(rows));
    S(&name, UiMsg_Set, UiProp_Align, 0);
    S(&name, UiMsg_Set, UiProp_Font, 3);
    S(&name, UiMsg_Set, UiProp_TextColour, kColourInk);
    S(&name, UiMsg_Set, UiProp_TextPtr, 0, W("Evening mix"));
    S(&body, UiMsg_Append, 0, 0, W(&name));
    // Child 1 of the body is the name field, as the caption was appended before it. The field is
    // also told directly that it has the focus.
    S(&body, UiMsg_Set, UiProp_ChildIndex, 1);
    S(&name, UiMsg_Set, UiProp_Focus, 1);

    // Show the second page: it activates, then paints.
    S(&pages, UiMsg_Set, UiProp_ChildIndex, 1, 0);

    // The box has the page as its parent but is not appended to it. It becomes the page's modal
    // box at the end, when its lines and buttons are in place.
    PopupBox_Create(&box, nullptr, nullptr, &second.head);
    S(&box, UiMsg_Set, UiProp_Style, 0, W(&kDarkStyle));
    Place(&box, {80, 80, 150, 100});
    S(&box, UiMsg_Set, UiProp_Background, 17);
    // The array may be local, because only the pointers in it are passed on and they point to
    // string literals.
    const char* texts[2] = {"Store the preset over", "\"Evening mix\"?"};
    for (int i = 0; i < 2; ++i) {
        LabelBox_Create(&lines[i], nullptr, nullptr, &box.head);
        S(&lines[i], UiMsg_Set, UiProp_Style, 0, W(&lineStyle));
        // The lines start at y 104 and 119 and are 16 high, so they overlap by one pixel and leave
        // no gap between their fills.
        Place(&lines[i], {90, 104 + 15 * i, 130, 16});
        S(&lines[i], UiMsg_Set, UiProp_TextPtr, 0, W(texts[i]));
        S(&lines[i], UiMsg_Set, UiProp_TextColour, kColourInk);
        S(&lines[i].frame, UiMsg_Set, UiProp_NoFocus, 1);
        S(&box, UiMsg_Append, 0, 0, W(&lines[i]));
    }
    for (int i = 0; i < 2; ++i) {
        LabelBox_Create(&buttons[i], nullptr, nullptr, &box.head);
        S(&buttons[i], UiMsg_Set, UiProp_Style, 0, W(&buttonStyle));
        // The buttons start at x 137 and 188, and the second ends at 220, inside the box's right
        // edge at 230. They are given no text of their own.
        Place(&buttons[i], {137 + 51 * i, 151, 32, 21});
        S(&box, UiMsg_Append, 0, 0, W(&buttons[i]));
    }
    // The two text lines are children 0 and 1 and the buttons 2 and 3, so 3 is the right-hand
    // button, the one focused next. Adding a line would shift this number.
    S(&box, UiMsg_Set, UiProp_ChildIndex, 3);
    S(&buttons[1], UiMsg_Set, UiProp_Focus, 1);
    S(&second, UiMsg_Set, UiProp_Modal, 0, W(&box));
    // The paint goes to the page and not to the box. The page was painted once when the switcher
    // showed it, but then it had no modal box yet.
    S(&second, UiMsg_Paint, 0);
}

// ---- tree: a settings tree with values, folders and a scroll bar ----------------------------------

void DrawTree()
{
    Background(11);
    // Sets the number of row widgets as well as the height of the panel and the bar: 10 rows of 18
    // pixels make 180. The layout step below must use the same 18.
    constexpr int kRowCount = 10;
    static TreeView tree;
    static ListRow rowWidgets[kRowCount];
    static ScrollBar bar;
    // Items hold the tree's content and are separate from the row widgets that display it. The
    // table below fills 13 of the 16 places; more than 16 nodes would run past the end.
    static ListItem items[16];
    static ParamModel models[6];
    static const FrameStyle panelStyle{.colourA = kColourWell};
    // The focus colour equals the fill, so the frame does not give the focused row away. The focus
    // font and the alert text colour set on each row do that.
    static const FrameStyle rowStyle{.marginX = 2, .marginY = 1, .colourA = kColourWell, .focusColour = kColourWell};
    static const FrameStyle trackStyle{.colourA = 0xDEFB, .kind = FrameKind_Black};
    static const char* const kGraph[] = {"Lines", "Bars", nullptr};
    static const ParamDescriptor descriptors[] = {
        {0x901, 0, 0, 100, 0, {}}, {0x902, 0, 0, 1, 0, {}},   {0x903, 0, 0, 1, 0, {}}, {0x904, 0, 0, 1, 0, {}},
        {0x905, 0, 0, 100, 0, {}}, {0x906, 0, 0, 720, 0, {}}, {-1, 0, 0, 0, 0, {}},
    };
    // Every row has the same rectangle with y 0, as an item has no fixed line on the screen: its
    // line depends on which folders are open.
    static const LayoutRow valueRows[] = {
        Row(0x901, {206, 0, 80, 18}, PaintReq_Percent),
        Row(0x902, {206, 0, 80, 18}, PaintReq_OnOff),
        Row(0x903, {206, 0, 80, 18}, PaintReq_Text, nullptr, 0, 0, kGraph),
        Row(0x904, {206, 0, 80, 18}, PaintReq_YesNo),
        Row(0x905, {206, 0, 80, 18}, PaintReq_ValueUnit, "s", 2, 1),
        Row(0x906, {206, 0, 80, 18}, PaintReq_LevelDb),
        kEnd,
    };
    // Entry k belongs to models[k] and to id 0x901 + k. "Reference" names model 5, so it has id
    // 0x906 and the value 700, painted as a level.
    static const int32_t values[] = {80, 1, 0, 1, 15, 700};

    TreeView_Create(&tree, nullptr, nullptr, nullptr);
    S(&tree.panel, UiMsg_Set, UiProp_Style, 0, W(&panelStyle));
    Place(&tree.panel, {7, 22, 289, 18 * kRowCount});
    for (ListRow& row : rowWidgets) {
        ListRow_Create(&row, nullptr, nullptr, &tree.panel.head);
        // The fonts are written straight into the row's fields: 3 is the regular 13-pixel face and
        // 4 the bold one.
        row.normalFont = 3;
        row.focusFont = 4;
        S(&row, UiMsg_Set, UiProp_Style, 0, W(&rowStyle));
        S(&row, UiMsg_Set, UiProp_TextColour, kColourInk);
        S(&row, UiMsg_Set, UiProp_FocusColour, kColourAlert);
        S(&row, UiMsg_Set, UiProp_Focus, 0);
        S(&tree.panel, UiMsg_Append, 0, 0, W(&row));
    }
    // The rows were never placed one by one. This sets them out below each other at a step of 18
    // pixels, so it must follow the last append.
    S(&tree.panel, UiMsg_Layout, kLayoutVertical, 18);
    ScrollBar_Init(&bar, nullptr, nullptr, &tree.head);
    S(&bar.track, UiMsg_Set, UiProp_Style, 0, W(&trackStyle));
    S(&bar.thumb, UiMsg_Set, UiProp_Style, 0, W(&kDarkStyle));
    Place(&bar.track, {298, 22, 13, 18 * kRowCount});
    // The thumb starts at the full height of the track and leaves one pixel of it free on each
    // side: x 299 to 310 within 298 to 311.
    Place(&bar.thumb, {299, 22, 11, 18 * kRowCount});
    TreeView_SetScrollBar(&tree, &bar);

    struct Node {
        int parent;  // -1 top level
        const char* label;
        int image;
        int model;  // -1 none
    };
    // A parent is named by its index, so it must stand before its children: by the time a child is
    // created, its parent has to exist. "Address", for example, names 4, which is "Network".
    // Inserting a node shifts the parent numbers of those after it.
    static const Node nodes[] = {
        {-1, "Display", 41, -1}, {0, "Brightness", 0, 0}, {0, "Backlight", 0, 1},  {0, "Graph", 0, 2},
        {-1, "Network", 41, -1}, {4, "Address", 0, -1},   {-1, "Meters", 41, -1},  {6, "Peak hold", 0, 3},
        {6, "Release", 0, 4},    {6, "Reference", 0, 5},  {-1, "Presets", 41, -1}, {10, "Folders", 0, -1},
        {-1, "About", 0, -1},
    };
    constexpr int kNodes = sizeof nodes / sizeof nodes[0];
    for (int i = 0; i < kNodes; ++i) {
        const Node& n = nodes[i];
        ListItem* parent = n.parent < 0 ? &tree.root : &items[n.parent];
        ListItem_Create(&items[i], nullptr, nullptr, &parent->head);
        S(&items[i], UiMsg_Set, UiProp_TextPtr, 0, W(n.label));
        S(&items[i], UiMsg_Set, UiProp_Image, n.image);
        // Folders, "Address" and "About" have no model, so they get neither a binding nor a layout
        // row and show just their label.
        if (n.model >= 0) {
            ParamModel* m = &models[n.model];
            ParamModel_Create(m, nullptr, nullptr, nullptr);
            const int32_t id = 0x901 + n.model;
            S(m, UiMsg_Set, UiProp_Descriptors, id, W(descriptors));
            S(m, UiMsg_Set, UiProp_Value, values[n.model]);
            S(&items[i], UiMsg_Set, UiProp_Binding, 0, W(m));
            S(&items[i], UiMsg_Set, UiProp_Layout, id, W(valueRows));
        }
        // Siblings keep the order of the table, which the focus steps below rely on.
        S(parent, UiMsg_Append, 0, 0, W(&items[i]));
    }
    // As the keys would: open "Display", down to "Meters", open it, back up to "Backlight".
    S(&tree, UiMsg_Activate);
    // With "Display" open the list runs Display, Brightness, Backlight, Graph, Network, Meters, so
    // five steps down reach "Meters". Three steps back up end on "Backlight". Both open folders
    // make 5 + 3 + 3 = 11 visible items for ten rows, which gives the scroll bar something to
    // show.
    S(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1);
    S(&tree, UiMsg_Adjust, UiProp_FocusRow, 5);
    S(&tree, UiMsg_Adjust, UiProp_FocusColumn, 1);
    S(&tree, UiMsg_Adjust, UiProp_FocusRow, -3);
    S(&tree, UiMsg_Paint, 0);
}

// ---- meters: bar meters in both directions and orientations, indicators --------------------------

void DrawMeters()
{
    Background(12);  // a page without headers or captions, so the meters stand alone
    constexpr int kBars = 8;
    static BarMeter levels[kBars];
    static BarMeter reductions[2];
    static BarMeter horizontal[2];
    static Indicator clips[kBars];
    // Indexes 0 to 7 are the channel numbers, 8 is the gain reduction caption, and 9 and 10 belong
    // to the horizontal meters.
    static LabelBox captions[kBars + 3];
    static const FrameStyle levelStyle{.colourA = 0x2104, .colourB = kColourFocus};
    static const FrameStyle reductionStyle{.colourA = 0x2104, .colourB = kColourNotice};
    static const FrameStyle clipStyle{.colourA = 0x4208, .colourB = 0xF800};
    static const char* const kNumbers[] = {"1", "2", "3", "4", "5", "6", "7", "8"};
    // The samples include both ends of the 0 to 60 range, so a full bar and an empty one are in
    // the picture.
    static const int32_t samples[kBars] = {60, 52, 45, 30, 15, 5, 0, 38};
    for (int i = 0; i < kBars; ++i) {
        BarMeter* m = &levels[i];
        BarMeter_Create(m, nullptr, nullptr, nullptr);
        S(m, UiMsg_Set, UiProp_Style, 0, W(&levelStyle));
        Place(m, {20 + 26 * i, 40, 12, 120});
        S(m, UiMsg_Set, UiProp_Min, 0);
        S(m, UiMsg_Set, UiProp_Max, 60);
        S(m, UiMsg_Set, UiProp_Scale, 0);
        S(m, UiMsg_Activate);
        S(m, UiMsg_Paint, 0);
        // The sample arrives as a notification after the first paint, and no further paint is
        // sent. The meter has to bring its bar to the new level in answer to this message, so the
        // picture tests that path too.
        S(m, UiMsg_Notify, 0, samples[i]);
        Indicator* ind = &clips[i];
        Indicator_Create(ind, nullptr, nullptr, nullptr);
        S(ind, UiMsg_Set, UiProp_Style, 0, W(&clipStyle));
        Place(ind, {20 + 26 * i, 30, 12, 7});
        // Of the samples only the first, 60, lies within 55 to 1000; the next highest is 52. One
        // indicator is therefore in its range and the other seven are below it.
        S(ind, UiMsg_Set, UiProp_Min, 55);
        S(ind, UiMsg_Set, UiProp_Max, 1000);
        S(ind, UiMsg_Set, UiProp_Value, samples[i]);
        S(ind, UiMsg_Paint, 0);
        // The caption is 16 wide and starts two pixels left of the 12-pixel bar, so it is centred
        // under it. It has no body to paint it, hence the paint of its own.
        Caption(&captions[i], {18 + 26 * i, 163, 16, 13}, kNumbers[i]);
        S(&captions[i], UiMsg_Paint, 0);
    }
    // Gain reduction grows down from the top: -40..0, direction 1.
    for (int i = 0; i < 2; ++i) {
        BarMeter* m = &reductions[i];
        BarMeter_Create(m, nullptr, nullptr, nullptr);
        S(m, UiMsg_Set, UiProp_Style, 0, W(&reductionStyle));
        Place(m, {240 + 26 * i, 40, 12, 120});
        S(m, UiMsg_Set, UiProp_Min, -40);
        S(m, UiMsg_Set, UiProp_Max, 0);
        S(m, UiMsg_Set, UiProp_Direction, 1);
        S(m, UiMsg_Set, UiProp_Scale, 0);
        S(m, UiMsg_Activate);
        S(m, UiMsg_Paint, 0);
        // Measured from the 0 end, the first reduction covers 10 and the second 30 of the 40 in
        // the range, so the second bar is the longer one.
        S(m, UiMsg_Notify, 0, i == 0 ? -10 : -30);
    }
    Caption(&captions[kBars], {232, 163, 56, 13}, "GR 1 2");
    S(&captions[kBars], UiMsg_Paint, 0);
    // Horizontal meters from the left and from the right.
    for (int i = 0; i < 2; ++i) {
        BarMeter* m = &horizontal[i];
        BarMeter_Create(m, nullptr, nullptr, nullptr);
        S(m, UiMsg_Set, UiProp_Style, 0, W(i == 0 ? &levelStyle : &reductionStyle));
        Place(m, {80, 190 + 16 * i, 200, 8});
        S(m, UiMsg_Set, UiProp_Min, 0);
        S(m, UiMsg_Set, UiProp_Max, 100);
        // The loop index doubles as the direction: 0 for "Output" and 1 for "Limiter".
        S(m, UiMsg_Set, UiProp_Direction, i);
        S(m, UiMsg_Set, UiProp_Scale, 0);
        S(m, UiMsg_Activate);
        S(m, UiMsg_Paint, 0);
        S(m, UiMsg_Notify, 0, i == 0 ? 70 : 40);
        Caption(&captions[kBars + 1 + i], {12, 187 + 16 * i, 64, 13}, i == 0 ? "Output" : "Limiter");
        S(&captions[kBars + 1 + i], UiMsg_Paint, 0);
    }
}

// ---- images: channel numbers, icons, filter types and band cells, small pictures ------------------

int LinkedPairs(int channel) { return channel == 2 || channel == 3 || channel == 8 || channel == 9; }

void DrawImages()
{
    Background(12);  // a page without field captions, so the images stand alone
    // While this hook is set, channels 2, 3, 8 and 9 count as linked. The table below mixes them
    // with 4 and 11, which do not, so both forms of a channel number get drawn.
    ScreenPainter_SetHooks({&LinkedPairs});
    struct Number {
        UiRect r;
        int32_t style;
        int32_t channel;
    };
    static const Number numbers[] = {
        {{12, 26, 60, 30}, PaintReq_ChannelNumber, 4},       {{78, 26, 60, 30}, PaintReq_ChannelNumber, 11},
        {{144, 26, 70, 30}, PaintReq_ChannelNumber, 8},      {{220, 26, 34, 16}, PaintReq_ChannelNumberSmall, 8},
        {{220, 44, 34, 16}, PaintReq_ChannelNumberSmall, 9}, {{260, 26, 34, 16}, PaintReq_ChannelNumberSmall, 2},
        {{260, 44, 34, 16}, PaintReq_ChannelNumberSmall, 3},
    };
    constexpr int kNumbers = sizeof numbers / sizeof numbers[0];
    static const FrameStyle digitStyle{.colourA = kColourStatusWell};
    static ValueField fields[kNumbers];
    static ParamModel models[kNumbers];
    // One descriptor serves all seven models, since they differ only in the channel each is given
    // as its value.
    static ParamDescriptor descriptors[] = {{0x1000, 0, 0, 63, 0, {}}, {-1, 0, 0, 0, 0, {}}};
    static LayoutRow rows[kNumbers + 1];
    for (int i = 0; i < kNumbers; ++i) {
        rows[i] = Row(1 + i, numbers[i].r, numbers[i].style);
    }
    rows[kNumbers] = kEnd;
    for (int i = 0; i < kNumbers; ++i) {
        ParamModel_Create(&models[i], nullptr, nullptr, nullptr);
        S(&models[i], UiMsg_Set, UiProp_Descriptors, 0x1000, W(descriptors));
        S(&models[i], UiMsg_Set, UiProp_Value, numbers[i].channel);
        ValueField_Create(&fields[i], nullptr, nullptr, nullptr);
        S(&fields[i], UiMsg_Set, UiProp_Style, 0, W(&digitStyle));
        S(&fields[i], UiMsg_Set, UiProp_Layout, 1 + i, W(rows));
        S(&fields[i], UiMsg_Set, UiProp_Binding, 0, W(&models[i]));
        // Painted at once, as these fields have no parent to paint them, and it has to happen
        // before the hook is taken away.
        S(&fields[i], UiMsg_Paint, 0);
    }
    // Puts the painter's hooks back to empty, so the link answer made up for this picture does not
    // reach later drawing.
    ScreenPainter_SetHooks({});

    // Channel icons as frame images on a coloured patch (the channel's colour shows as a border).
    static Frame icons[8];
    static FrameStyle patch[8];
    static const uint32_t colours[8] = {0xF800, kColourNotice, kColourFocus, 0x07FF, 0x001F, 0xF81F, 0xFD20, 0x8410};
    for (int i = 0; i < 8; ++i) {
        // The margin of 2 on a 36-pixel frame leaves 32 pixels inside it, with the patch colour
        // around them.
        patch[i] = FrameStyle{.marginX = 2, .marginY = 2, .colourA = colours[i]};
        Frame_Create(&icons[i], nullptr, nullptr, nullptr);
        S(&icons[i], UiMsg_Set, UiProp_Style, 0, W(&patch[i]));
        Place(&icons[i], {10 + 38 * i, 70, 36, 36});
        S(&icons[i], UiMsg_Set, UiProp_Background, 82 + 7 * i);
        // The coloured fill comes first and the normal paint second; in the other order the fill
        // would cover the icon.
        S(&icons[i], UiMsg_Paint, PaintReq_Fill, colours[i]);
        S(&icons[i], UiMsg_Paint, 0);
    }

    // Filter types with their band cells above them, as the parametric page draws them.
    for (int i = 0; i < 7; ++i) {
        UiRect r{14 + 28 * i, 130, 19, 19};
        // These cells are painted without widgets, by requests straight to the painter. The three
        // requests share a rectangle and build up: body colour, then type, then band, so their
        // order matters.
        ScreenPainter_Send(UiMsg_Paint, PaintReq_Fill, kColourBody, W(&r));
        ScreenPainter_Send(UiMsg_Paint, PaintReq_ParEqType, i, W(&r));
        // There are seven types but the band number wraps at six, so the last cell shows band 0
        // again.
        ScreenPainter_Send(UiMsg_Paint, PaintReq_ParEqBand, i % 6, W(&r));
    }
    UiRect slash{220, 130, 10, 18};
    ScreenPainter_Send(UiMsg_Paint, PaintReq_ChannelSlash, 0, W(&slash));

    // Pictures chosen by a widget's focus or by a word.
    static Frame pictures[6];
    static const FrameStyle gradient{.colourA = kColourSelect, .colourB = kColourDark, .paintCode = 1};
    struct Picture {
        UiRect r;
        int code;
        intptr_t b;
        int focus;
    };
    // The exit picture and the focus arrow each appear twice, with focus 0 and 1. The plain arrow
    // keeps focus 0 and varies the word instead, 1 and 3.
    static const Picture shown[] = {
        {{12, 170, 58, 14}, PaintReq_ExitImage, 0, 0},   {{76, 170, 58, 14}, PaintReq_ExitImage, 0, 1},
        {{140, 170, 14, 14}, PaintReq_Arrow, 1, 0},      {{160, 170, 14, 14}, PaintReq_Arrow, 3, 0},
        {{180, 170, 14, 14}, PaintReq_FocusArrow, 0, 0}, {{200, 170, 14, 14}, PaintReq_FocusArrow, 0, 1},
    };
    for (int i = 0; i < 6; ++i) {
        Frame_Create(&pictures[i], nullptr, nullptr, nullptr);
        Place(&pictures[i], shown[i].r);
        S(&pictures[i], UiMsg_Set, UiProp_Focus, shown[i].focus);
        // The last argument is the frame itself, where the requests above pass a rectangle, so
        // place and focus both come from the widget. Both must therefore be set before this call.
        ScreenPainter_Send(UiMsg_Paint, shown[i].code, shown[i].b, W(&pictures[i]));
    }
    static Frame band;
    Frame_Create(&band, nullptr, nullptr, nullptr);
    S(&band, UiMsg_Set, UiProp_Style, 0, W(&gradient));
    Place(&band, {12, 195, 296, 36});
    S(&band, UiMsg_Paint, 0);
}

}  // namespace

const char* WidgetScreens_Name(int index)
{
    // The order matches the cases in WidgetScreens_Draw, and the array's size is fixed by
    // kWidgetScreenCount.
    static const char* const names[kWidgetScreenCount] = {"frames", "values", "page", "tree", "meters", "images"};
    return index >= 0 && index < kWidgetScreenCount ? names[index] : nullptr;
}

bool WidgetScreens_Draw(int index)
{
    // An unknown index is turned away before the screen is touched, so what was drawn earlier
    // stays.
    if (WidgetScreens_Name(index) == nullptr) {
        return false;
    }
    Lcd_Init(nullptr);
    // The pictures share one painter, so it is reset before each; the clear follows and starts the
    // new picture on an empty screen.
    ScreenPainter_ResetForTest();
    ScreenPainter_Send(UiMsg_Clear, 0, 0, 0);
    switch (index) {
    case 0: DrawFrames(); break;
    case 1: DrawValues(); break;
    case 2: DrawPage(); break;
    case 3: DrawTree(); break;
    case 4: DrawMeters(); break;
    // Stands for index 5 alone, as the check above lets nothing else through. A seventh screen
    // needs its own case, or it would draw the images again.
    default: DrawImages(); break;
    }
    return true;
}
