/*
 * Drives a text string, a label box and a value field through UiObject_Send and checks both their
 * answers and the paint requests they leave in the recorded log. The string cases edit a caller's
 * buffer in place and then inspect its bytes. The value field joins a frame, a layout row and a
 * parameter model, so its cases set up those parts in different combinations. Two probe objects
 * serve as the models' notify target and the field's owner, which lets the messages going up be
 * compared exactly. The log and the probes' lists grow until cleared, so expectations depend on
 * the sends before them.
 */
#include "RecordingPainter.h"

#include "panel/draw/Palette.h"
#include "panel/object/ParamModel.h"
#include "panel/widgets/TextWidgets.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using namespace widgettest;

namespace {

// Takes void* so that a widget, a model or a bare object can be passed alike. The static_cast does
// not adjust the address, so the UiObject has to sit at the very start of whatever is passed.
intptr_t Send(void* o, int msg, intptr_t a, intptr_t b = 0, intptr_t c = 0)
{
    return UiObject_Send(static_cast<UiObject*>(o), msg, a, b, c);
}
// Packs a data or function pointer into a message argument. Constness is lost on the way: a string
// literal passed through here may be read by the receiver but must not be edited.
template <typename T>
intptr_t W(T* p)
{
    return reinterpret_cast<intptr_t>(p);
}

// ---- TextString ---------------------------------------------------------------------------------

struct StringFixture {
    // The string works directly on the buffer beside it, so a fixture must stay where it was
    // built; a copy would still edit the first one's buffer.
    TextString s;
    char buffer[16];
    StringFixture(const char* text, int32_t limit)
    {
        TextString_Create(&s, nullptr, nullptr, nullptr);
        // The '#' filler makes a write past the expected end visible, which zeroed memory would
        // hide when the stray byte is a zero.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, text);
        Send(&s, UiMsg_Set, UiProp_TextBuffer, 0, W(buffer));
        s.limit = limit;
    }
};

TEST(TextStringTest, AppendInsertAndDeleteKeepTheirLimits)
{
    {
        // Two characters are present and the limit is 5, so three of the six fit: "xyabc" plus its
        // zero takes bytes 0 to 5 and byte 6 keeps the filler. The answer is 0 although part of
        // the text was added.
        StringFixture f("xy", 5);
        EXPECT_EQ(Send(&f.s, UiMsg_Append, UiProp_TextBuffer, 0, W("abcdef")), 0);
        EXPECT_EQ(std::memcmp(f.buffer, "xyabc\0", 6), 0);
        EXPECT_EQ(f.buffer[6], '#');  // nothing past the buffer's limit + 1 characters
    }
    {
        StringFixture f("abcd", 5);
        const char c = 'z';
        EXPECT_EQ(Send(&f.s, UiMsg_Append, UiProp_Char, 0, W(&c)), 0);  // length + 1 reaches the limit
        EXPECT_STREQ(f.buffer, "abcd");
        // A single character is held to a tighter bound than a text: 3 + 1 = 4 stays below 5 and
        // is accepted, while 4 + 1 = 5 above is refused. Appending text can fill all five places.
        StringFixture g("abc", 5);
        EXPECT_EQ(Send(&g.s, UiMsg_Append, UiProp_Char, 0, W(&c)), 1);
        EXPECT_STREQ(g.buffer, "abcz");
        EXPECT_EQ(Send(&g.s, UiMsg_Append, UiProp_TextBuffer, 0, W("")), 0);
    }
    struct EditCase {
        const char* before;
        int msg;
        int index;
        char c;
        const char* after;
    };
    // Insertion accepts positions from 0 up to the length, so 3 appends to "abc" and 9 does
    // nothing. Control characters are dropped but 0xE4 must pass, which fails if a signed char is
    // compared with the space. Removal past the end takes the last character, while a negative
    // index or an empty text changes nothing. The expected "a\xE4" is split from "bc" because the
    // hex escape would otherwise swallow those letters as digits.
    const std::vector<EditCase> cases = {
        {"abc", UiMsg_InsertAt, 1, 'X', "aXbc"},
        {"abc", UiMsg_InsertAt, 3, 'X', "abcX"},
        {"abc", UiMsg_InsertAt, 0, '\x1F', "abc"},
        {"abc", UiMsg_InsertAt, 9, 'X', "abc"},
        {"abc", UiMsg_InsertAt, 1, '\xE4',
         "a\xE4"
         "bc"},
        {"abc", UiMsg_Remove, 10, 0, "ab"},
        {"abc", UiMsg_Remove, 0, 0, "bc"},
        {"abc", UiMsg_Remove, -1, 0, "abc"},
        {"", UiMsg_Remove, 0, 0, ""},
    };
    for (const EditCase& k : cases) {
        StringFixture f(k.before, 10);
        // The answer is 1 even for the edits that were ignored, so a caller can't use it to learn
        // whether the text changed.
        EXPECT_EQ(Send(&f.s, k.msg, UiProp_Char, k.index, W(&k.c)), 1);
        EXPECT_STREQ(f.buffer, k.after) << k.before << " " << k.msg << " " << k.index;
    }
}

TEST(TextStringTest, TextsLengthsAndAttributes)
{
    TextString s;
    TextString_Create(&s, nullptr, nullptr, nullptr);
    char external[] = "Gain";
    EXPECT_EQ(Send(&s, UiMsg_Set, UiProp_TextPtr, 0, W(external)), 1);
    // Attaching an outside text takes its current length as the limit, here 4 for "Gain", so later
    // edits can't outgrow the array.
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_Max), 4);
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_TextLength), 4);
    char copy[3];
    Send(&s, UiMsg_Get, UiProp_Text, sizeof copy, W(copy));  // bounded by b
    EXPECT_STREQ(copy, "Ga");
    char* at = nullptr;
    // The answer is a pointer into the text itself, stored through c, not a copy of the character.
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_Char, 2, W(&at)), 1);
    EXPECT_EQ(*at, 'i');
    const char n = 'N';
    EXPECT_EQ(Send(&s, UiMsg_Set, UiProp_Char, 3, W(&n)), 1);
    EXPECT_STREQ(external, "GaiN");
    EXPECT_EQ(Send(&s, UiMsg_Set, UiProp_Char, 4, W(&n)), 0);  // the terminating zero stays
    // The upper bit of 0x10001 is lost when the alignment is stored, which leaves 1.
    EXPECT_EQ(Send(&s, UiMsg_Set, UiProp_Align, 0x10001), 1);
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_Align), 1);
    Send(&s, UiMsg_Set, UiProp_TextAttr, 7);
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_TextAttr), 7);
    // Detaching the text must also reset the limit and length to 0, since both would otherwise
    // describe memory the string no longer has.
    Send(&s, UiMsg_Set, UiProp_TextPtr, 0, 0);
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_Max), 0);
    EXPECT_EQ(Send(&s, UiMsg_Get, UiProp_TextLength), 0);
}

// ---- LabelBox -----------------------------------------------------------------------------------

class LabelBoxTest : public RecordingTest {};

TEST_F(LabelBoxTest, PaintsFrameThenTextAndOnlyTextOnFocusPaint)
{
    LabelBox box;
    LabelBox_Create(&box, nullptr, nullptr, nullptr);
    FrameStyle style{0, 2, 2, 0xFFE0, 0, 0, 0x07E0, 0, 0};
    Send(&box, UiMsg_Set, UiProp_Style, 0, W(&style));
    UiRect r{10, 10, 50, 20};
    Send(&box, UiMsg_Set, UiProp_Rect, 0, W(&r));
    Send(&box, UiMsg_Set, UiProp_TextPtr, 0, W("OK"));
    EXPECT_EQ(Send(&box, UiMsg_Get, UiProp_TextLength), 2);
    EXPECT_EQ(Send(&box, UiMsg_Get, UiProp_Width), 50);

    EXPECT_EQ(Send(&box, UiMsg_Paint, 0), 1);
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, 0xFFE0), On(PaintReq_Text, 0, &box.text)}));
    Log().clear();
    // A focus paint skips the frame and reaches the text with the focus message itself, so the
    // painter can tell the two kinds of paint apart.
    EXPECT_EQ(Send(&box, UiMsg_PaintFocus, 0), 1);
    EXPECT_EQ(Log(), (std::vector<Req>{On(PaintReq_Text, 0, &box.text, UiMsg_PaintFocus)}));

    // The text string takes its rectangle from the box's frame.
    UiRect inner{};
    Send(&box.text, UiMsg_Get, UiProp_Rect, 1, W(&inner));
    // The inset of 2 applies on both sides: x is 10 + 2 = 12 and the width is 50 - 2 * 2 = 46.
    EXPECT_EQ(inner.x, 12);
    EXPECT_EQ(inner.w, 46);

    Log().clear();
    Send(&box, UiMsg_Set, UiProp_Hidden, 1);  // goes to the frame through the fallback
    EXPECT_EQ(Send(&box, UiMsg_Paint, 0), 0);
    // Both paints draw nothing while hidden, yet they answer differently: 0 for the normal paint
    // and 1 for the focus paint.
    EXPECT_EQ(Send(&box, UiMsg_PaintFocus, 0), 1);
    EXPECT_TRUE(Log().empty());
}

// ---- ValueField ---------------------------------------------------------------------------------

// A hub stand-in that records what reaches it.
struct Probe {
    // Must stay the first member, because ProbeProc turns the UiObject pointer it receives back
    // into a Probe.
    UiObject head;
    std::vector<std::array<intptr_t, 4>> got;
};
intptr_t ProbeProc(UiObject* o, int msg, intptr_t a, intptr_t b, intptr_t c)
{
    reinterpret_cast<Probe*>(o)->got.push_back({msg, a, b, c});
    // Answering 1 to a subscription marks it as taken; for other messages the probe reports 0 but
    // still records them.
    return msg == UiMsg_Subscribe ? 1 : 0;
}

// Kept global because the source is a plain procedure, so a test has no other way to hand it the
// next value.
int32_t g_sourceValue = 0;
intptr_t Source(UiObject*, int msg, intptr_t, intptr_t, intptr_t c)
{
    // Writes just for a read that supplies a destination; other messages are acknowledged without
    // touching c.
    if (msg == UiMsg_Get && c != 0) {
        *reinterpret_cast<int32_t*>(c) = g_sourceValue;
    }
    return 1;
}

const char* const kTexts[] = {"zero", "one", "two", "three", "four", nullptr};
// The first entry has an offset of 1 and a range of 0 to 10, so a stored 3 is shown as 4 and a
// request for 50 ends at 10. The id -1 closes the table.
const ParamDescriptor kDescriptors[] = {
    {0x2001, 1, 0, 10, 0, {}},
    {0x2002, 0, 0, 10, 0, {}},
    {-1, 0, 0, 0, 0, {}},
};
// Rows are found by id and the search ends at -1. The two ids that also have descriptors differ in
// paint style, which is what decides the field's alignment.
const LayoutRow kRows[] = {
    {0x2001, 20, 30, 40, 14, nullptr, "dB", 2, 0, PaintReq_LevelDb, nullptr},
    {0x2002, 20, 50, 40, 14, nullptr, nullptr, 0, 0, PaintReq_Text, nullptr},
    {0x2003, 20, 70, 40, 14, kTexts, nullptr, 0, 0, 0, nullptr},
    {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr},
};

class ValueFieldTest : public RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        // Hub and owner share one procedure but keep separate lists, so a message sent to the
        // wrong one shows up as a failed comparison.
        UiObject_Init(&hub.head, &ProbeProc, nullptr, nullptr);
        UiObject_Init(&owner.head, &ProbeProc, nullptr, nullptr);
        ValueField_Create(&field, nullptr, nullptr, &owner.head);
        style = FrameStyle{0, 1, 1, 0xFFFE, 0, 0, 0x07E0, 0, 0};
        Send(&field, UiMsg_Set, UiProp_Style, 0, W(&style));
        MakeModel(&model, 0x2001);
    }
    // The id picks the descriptor and becomes the model's own id. The hub is known to the model
    // and not to the field, so a field reaches it through its model unless activation passes it
    // in.
    void MakeModel(ParamModel* m, int32_t id)
    {
        ParamModel_Create(m, nullptr, nullptr, nullptr);
        Send(m, UiMsg_Set, UiProp_Descriptors, id, W(kDescriptors));
        Send(m, UiMsg_Set, UiProp_NotifyTarget, 0, W(&hub.head));
    }
    ValueField field;
    ParamModel model;
    FrameStyle style;
    Probe hub;
    Probe owner;
};

TEST_F(ValueFieldTest, LayoutRowPlacesTheFieldAndChoosesItsAlignment)
{
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Layout, 0x2001, W(kRows)), 1);
    EXPECT_EQ(field.frame.y, 30);
    EXPECT_EQ(field.text.alignment, 1);
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_RowId), 0x2001);
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Record, 0x2002, W(kRows)), 1);
    EXPECT_EQ(field.text.alignment, 0);  // text style: left-aligned
    EXPECT_EQ(field.frame.y, 50);
    const LayoutRow* row = nullptr;
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Layout, 0, W(&row)), 1);
    EXPECT_EQ(row, &kRows[1]);
    // A failed lookup, whether from an unknown id or a null table, must leave the earlier row in
    // place so the field keeps a valid layout.
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Layout, 0x7777, W(kRows)), 0);
    EXPECT_EQ(field.row, &kRows[1]);
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Layout, 0x2001, 0), 0);
}

TEST_F(ValueFieldTest, ValueTextFollowsUnitPlacementAndValueTexts)
{
    Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&model));
    // The stored 3 plus the descriptor's offset of 1 gives 4, both as the printed number and as
    // the index into the value texts.
    Send(&model, UiMsg_Set, UiProp_Value, 3);
    struct Case {
        LayoutRow row;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {{0x2001, 0, 0, 0, 0, nullptr, "dB", 2, 0, 0, nullptr}, "4 dB"},
        {{0x2001, 0, 0, 0, 0, nullptr, "dB", 1, 0, 0, nullptr}, "dB 4"},
        {{0x2001, 0, 0, 0, 0, nullptr, "dB", 0, 0, 0, nullptr}, "4"},
        {{0x2001, 0, 0, 0, 0, kTexts, nullptr, 0, 0, 0, nullptr}, "four"},
    };
    // The field keeps a pointer to the row it was given, so the tables are static and have one
    // slot per case; reusing a single slot would change the row under the field.
    static LayoutRow tables[4][2];
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& k = cases[i];
        LayoutRow* table = tables[i];
        table[0] = k.row;
        table[1] = {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr};
        Send(&field, UiMsg_Set, UiProp_Layout, 0x2001, W(table));
        char text[32] = "";
        EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Text, sizeof text, W(text)), 1);
        EXPECT_STREQ(text, k.expected);
    }
    // Past the end of the value texts the text is empty.
    Send(&model, UiMsg_Set, UiProp_Value, 8);
    // The last case's texts are still in use: 8 + 1 = 9 lies beyond "four" at index 4. Starting
    // from "x" proves that the field writes an empty text and doesn't just leave the buffer alone.
    char text[32] = "x";
    Send(&field, UiMsg_Get, UiProp_Text, sizeof text, W(text));
    EXPECT_STREQ(text, "");
}

TEST_F(ValueFieldTest, RepaintsOnlyForItsOwnId)
{
    Send(&field, UiMsg_Set, UiProp_Layout, 0x2001, W(kRows));
    Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&model));
    // A field expects the change code in a and the id in b, the reverse of what the model sends to
    // the hub. A foreign id is still answered with 1, so the log is what shows that it was
    // ignored.
    EXPECT_EQ(Send(&field, UiMsg_Notify, kUiNotifyChange, 0x2002, W(&model)), 1);
    EXPECT_TRUE(Log().empty());
    EXPECT_EQ(Send(&field, UiMsg_Notify, kUiNotifyChange, 0x2001, W(&model)), 1);
    const UiRect r{20, 30, 40, 14};
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, 0xFFFE), On(PaintReq_LevelDb, 0, &field)}));
}

TEST_F(ValueFieldTest, PaintVariantsAndTheHiddenBlank)
{
    Send(&field, UiMsg_Set, UiProp_Layout, 0x2001, W(kRows));
    const UiRect r{20, 30, 40, 14};
    // An explicit fill replaces the style's colour for the frame as well, hence two fills in
    // 0x1234. Any other code keeps the style colour, and code 0 falls back to the paint style of
    // the layout row, here the level.
    Send(&field, UiMsg_Paint, PaintReq_Fill, 0x1234);
    Send(&field, UiMsg_Paint, PaintReq_TextPtr, 0);
    Send(&field, UiMsg_PaintFocus, 0);
    EXPECT_EQ(Log(),
              (std::vector<Req>{Fill(r, 0x1234), Fill(r, 0x1234), Fill(r, 0xFFFE), On(PaintReq_TextPtr, 0, &field),
                                Fill(r, 0xFFFE), On(PaintReq_LevelDb, 0, &field, UiMsg_PaintFocus)}));

    Log().clear();
    Send(&field, UiMsg_Set, UiProp_Hidden, 1);
    EXPECT_EQ(Send(&field, UiMsg_Paint, 0), 0);
    // Unlike the label box, a hidden field still draws one fill in the body colour, which wipes
    // what it showed before.
    EXPECT_EQ(Log(), (std::vector<Req>{Fill(r, kColourBody)}));

    // A hidden field refuses value edits.
    Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&model));
    // The edits answer 1 as if handled, so the model's value is the proof that nothing was passed
    // on.
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Value, 5), 1);
    EXPECT_EQ(Send(&field, UiMsg_Adjust, UiProp_Value, 5), 1);
    EXPECT_EQ(model.value, 0);
}

int g_rowPaints = 0;
intptr_t RowPaint(UiObject*, int msg, intptr_t, intptr_t, intptr_t)
{
    g_rowPaints += msg == UiMsg_Paint;
    return 1;
}

TEST_F(ValueFieldTest, StyleZeroPaintsOnlyTheFrameAndStyleTwoCallsTheRowProcedure)
{
    // Both rows draw a frame, so the log goes from one entry to two. The row procedure makes no
    // paint request itself, which is why it is counted separately.
    const LayoutRow rows[] = {{1, 0, 0, 10, 10, nullptr, nullptr, 0, 0, 0, nullptr},
                              {2, 0, 0, 10, 10, nullptr, nullptr, 0, 0, 2, &RowPaint},
                              {-1, 0, 0, 0, 0, nullptr, nullptr, 0, 0, 0, nullptr}};
    Send(&field, UiMsg_Set, UiProp_Layout, 1, W(rows));
    Send(&field, UiMsg_Paint, 0);
    EXPECT_EQ(Log().size(), 1u);
    g_rowPaints = 0;
    Send(&field, UiMsg_Set, UiProp_Layout, 2, W(rows));
    Send(&field, UiMsg_Paint, 0);
    EXPECT_EQ(g_rowPaints, 1);
    EXPECT_EQ(Log().size(), 2u);
}

TEST_F(ValueFieldTest, ActivationPollsQuietlyAndSubscribesOnTheHubChain)
{
    Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&model));
    // Gives the model the procedure it polls; without it activation would have no value to fetch.
    Send(&model, UiMsg_Build, 0, 0, W(&Source));
    g_sourceValue = 7;
    EXPECT_EQ(Send(&field, UiMsg_Activate, 0, 0, W(&hub.head)), 1);
    EXPECT_EQ(model.value, 7);
    ASSERT_EQ(hub.got.size(), 1u);  // the quiet poll sends no notification
    // The hub to subscribe with arrives in c of the activation, and the field offers itself under
    // its model's id.
    EXPECT_EQ(hub.got[0], (std::array<intptr_t, 4>{UiMsg_Subscribe, 0x2001, 0, W(&field)}));

    // Message 9 polls with notification.
    g_sourceValue = 8;
    EXPECT_EQ(Send(&field, UiMsg_Update, 0), 1);
    EXPECT_EQ(model.value, 8);
    EXPECT_EQ(hub.got.back(), (std::array<intptr_t, 4>{UiMsg_Notify, 0x2001, kUiNotifyChange, W(&model)}));
}

TEST_F(ValueFieldTest, RebindingMovesTheHubRowToTheNewId)
{
    ParamModel second;
    MakeModel(&second, 0x2002);
    Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&model));
    EXPECT_TRUE(hub.got.empty());  // nothing was bound before
    // Switching models while bound sends the old id, the new id and the field upwards, so the hub
    // can move its entry instead of gaining a second one.
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&second)), 1);
    ASSERT_EQ(hub.got.size(), 1u);
    EXPECT_EQ(hub.got[0], (std::array<intptr_t, 4>{UiMsg_Rebind, 0x2001, 0x2002, W(&field)}));
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Id), 0x2002);
    UiObject* bound = nullptr;
    // The id in b acts as a filter: a binding is handed out when it matches the bound model,
    // otherwise the answer is 0.
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Binding, 0x2002, W(&bound)), 1);
    EXPECT_EQ(bound, &second.head);
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Binding, 0x2001, W(&bound)), 0);

    // Message 17 rebinds only for the field's own id.
    EXPECT_EQ(Send(&field, UiMsg_Rebind, 0x2001, 0x2005, W(&model)), 0);
    EXPECT_EQ(Send(&field, UiMsg_Rebind, 0x2002, 0x2001, W(&model)), 1);
    EXPECT_EQ(hub.got.back(), (std::array<intptr_t, 4>{UiMsg_Rebind, 0x2002, 0x2001, W(&field)}));
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Id), 0x2001);
}

TEST_F(ValueFieldTest, AFieldBoundToNothingAnswersZeroAndPaintsAsAFrame)
{
    Send(&field, UiMsg_Set, UiProp_Layout, 0x2001, W(kRows));
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Value), 0);
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Id), 0);
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Value, 5), 0);
    EXPECT_EQ(Send(&field, UiMsg_Adjust, UiProp_Value, 5), 0);
    EXPECT_EQ(Send(&field, UiMsg_Toggle, UiProp_Value), 0);
    EXPECT_EQ(Send(&field, UiMsg_Update, 0), 0);
    EXPECT_EQ(Send(&field, UiMsg_Activate, 0, 0, W(&hub.head)), 1);
    EXPECT_EQ(Send(&field, UiMsg_Notify, kUiNotifyChange, 0, 0), 1);
    // An unbound field reports id 0, so this message matches it by number and must still be
    // refused.
    EXPECT_EQ(Send(&field, UiMsg_Rebind, 0, 5, 0), 0);
    char text[8] = "x";
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Text, sizeof text, W(text)), 0);
    EXPECT_TRUE(hub.got.empty());
    EXPECT_EQ(Send(&field, UiMsg_Paint, 0), 1);
    // The log has not been cleared in this case, so the two entries are all the requests made
    // since the start.
    EXPECT_EQ(Log().size(), 2u);

    // Its background colour is its owner's first colour.
    Send(&field, UiMsg_Get, UiProp_BackColour);
    EXPECT_EQ(owner.got.back(), (std::array<intptr_t, 4>{UiMsg_Get, UiProp_ColourA, 0, 0}));
}

TEST_F(ValueFieldTest, BoundFieldsRouteModelMessagesToTheModel)
{
    Send(&field, UiMsg_Set, UiProp_Binding, 0, W(&model));
    // Value messages answer with the resulting value, not a success flag: 50 is cut to 10, then 10
    // - 3 gives 7.
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_Value, 50), 10);  // clamped by the model
    EXPECT_EQ(Send(&field, UiMsg_Adjust, UiProp_Value, -3), 7);
    EXPECT_EQ(Send(&field, UiMsg_Get, UiProp_Offset), 1);
    Send(&field, UiMsg_Toggle, UiProp_Value);  // an unknown message reaches the model's class
    EXPECT_EQ(model.value, 0);
    // Focus properties belong to the field's own frame and must not be routed to the model with
    // the value messages.
    Send(&field, UiMsg_Set, UiProp_LockClass, 1);
    EXPECT_EQ(field.frame.noFocus, 1);
    EXPECT_EQ(Send(&field, UiMsg_Set, UiProp_TakeFocus, 0), 1);
    EXPECT_EQ(field.frame.focused, 1);
}

}  // namespace
