// The Channel page in a built panel: read-out and value texts, column moves, the mute box, the
// unit lock on copy and paste, the device write of an edit, and the graph following a
// graphic-EQ gain notification.
#include "ViewsFixture.h"

#include "pages/channel/ChannelPage.h"
#include "pages/eq/EqGraph.h"
#include "pages/eq/EqParamStore.h"

#include "panel/draw/NumberFormat.h"
#include "panel/draw/Lcd.h"

#include <cstdio>
#include <string>

namespace viewstest {
namespace {

// Drives the built Channel page with keys, encoder turns, clicks and direct messages, then reads
// back field texts, focus, device values, the clipboard and the response curve. Formatting checks
// write a model's value directly and ask for the text. Device checks write through ParamBridge and
// then send the notification that makes the page or graph take the new value. The page, its models
// and the bridge are globals, so tests that use the bridge select their channel before acting on
// it.
class ChannelPageTest : public ViewsTest {
protected:
    void SetUp() override
    {
        // The base fixture has to come first, since the key press that opens the page needs its
        // panel.
        ViewsTest::SetUp();
        Key(PanelKey_Page0);
    }
    // The field writes its text into the caller's buffer, passed as a message word along with its
    // size. The buffer starts zeroed, so a field that writes nothing yields an empty string.
    static std::string Text(int field)
    {
        char text[64] = {};
        Ui_Send(&ChannelPage.fields[field].head, UiMsg_Get, UiProp_Text, sizeof text, Ui_Word(text));
        return text;
    }
    static int Focused() { return ChildList_CurrentIndex(&ChannelPage.params.children); }
    // Takes the same number that Focused() returns: a ChannelField value serves both as index into
    // fields and as child index in the list.
    static void Focus(int field) { Ui_Send(&ChannelPage.params.head, UiMsg_Set, UiProp_Focus, field, 0); }
};

TEST_F(ChannelPageTest, DelayReadOutsInEveryUnit)
{
    struct Case {
        int32_t delay;
        int32_t framerate;
        const char* feet;
        const char* metres;
        const char* frames;
    };
    // Delay counts tenths of a millisecond, and only the frame count depends on the framerate
    // index. For 1234, feet are 1234 * 0.112 = 138.208, shown as 138.21, and metres 1234 * 0.0334
    // = 41.2156, shown as 41.22. At index 2 the frames are 0.1234 s * 29.97 = 3.698.
    const Case cases[] = {
        {6000, 0, "672.00", "200.40", "14.400"}, {6000, 1, "672.00", "200.40", "15.000"},
        {6000, 2, "672.00", "200.40", "17.982"}, {6000, 3, "672.00", "200.40", "18.000"},
        {6000, 4, "672.00", "200.40", "18.000"}, {0, 1, "0.00", "0.00", "0.000"},
        {1, 1, "0.11", "0.03", "0.003"},         {1234, 2, "138.21", "41.22", "3.698"},
    };
    for (const Case& c : cases) {
        UiSettings_Model(kUiIdFramerate)->value = c.framerate;
        // A plain store sends no message, so the texts below must be worked out from the stored
        // delay and framerate when they are asked for.
        ChannelParams.delay[0].value = c.delay;
        EXPECT_EQ(Text(ChannelField_Feet), c.feet) << c.delay;
        EXPECT_EQ(Text(ChannelField_Metres), c.metres) << c.delay;
        EXPECT_EQ(Text(ChannelField_Frames), c.frames) << c.delay << " at " << c.framerate;
    }
}

// The texts the painter makes of each field: its row's request, decimals, unit and value list
// with the object's display offset.
std::string Shown(int field, ParamModel* model, int32_t value)
{
    // Stored without a Set message, so the model's range is not applied here.
    model->value = value;
    const LayoutRow* row = ChannelPage.fields[field].row;
    // The offset shifts only the number shown. Threshold 0 with offset -60 gives -60 half-decibel
    // steps, hence "-30.0dB".
    const int32_t shown = value + static_cast<int32_t>(Ui_Send(&model->head, UiMsg_Get, UiProp_Offset));
    char text[64] = {};
    switch (row->style) {
    case PaintReq_ValueUnit: Fmt_FixedPoint(text, shown, row->decimals); break;
    case PaintReq_ValueHalf: std::snprintf(text, sizeof text, "%.1f%s", Fmt_Half(shown), row->unit); break;
    // Levels and list texts take the raw value, because their formatter or list does the mapping
    // itself.
    case PaintReq_LevelDb: ScreenPainter_FormatLevel(text, sizeof text, value, true); break;
    case PaintReq_Text: std::snprintf(text, sizeof text, "%s", LayoutRow_ValueText(row, value)); break;
    default: break;
    }
    return text;
}

TEST_F(ChannelPageTest, ValueTextsOfDelayLevelsThresholdAndRelease)
{
    EXPECT_EQ(Shown(ChannelField_Delay, &ChannelParams.delay[0], 6000), "600.0");
    EXPECT_EQ(Shown(ChannelField_Delay, &ChannelParams.delay[0], 0), "0.0");
    EXPECT_EQ(Shown(ChannelField_Threshold, &ChannelParams.threshold[0], 0), "-30.0dB");
    EXPECT_EQ(Shown(ChannelField_Threshold, &ChannelParams.threshold[0], 60), "0.0dB");
    EXPECT_EQ(Shown(ChannelField_Release, &ChannelParams.release[0], 1), "20 ms");
    EXPECT_EQ(Shown(ChannelField_Release, &ChannelParams.release[0], 9), "700 ms");
    EXPECT_EQ(Shown(ChannelField_InLevel, &ChannelParams.inLevel[0], 0), "Off");
    // The level scale is not linear: 0 is "Off", steps up to 120 are 0.5 dB (1 gives -119.5, 120
    // gives -60.0), and from there to 720 the 600 steps cover 60 dB.
    EXPECT_EQ(Shown(ChannelField_InLevel, &ChannelParams.inLevel[0], 120), "-60.0dB");
    EXPECT_EQ(Shown(ChannelField_OutLevel, &ChannelParams.outLevel[0], 720), "0.0dB");
    EXPECT_EQ(Shown(ChannelField_OutLevel, &ChannelParams.outLevel[0], 1), "-119.5dB");
    // The range keeps edits inside: release 1..9, threshold 0..60.
    Ui_Send(&ChannelParams.release[0].head, UiMsg_Set, UiProp_Value, 15, 0);
    // Unlike the direct stores in Shown, a Set message passes through the range, so 15 is held at
    // 9 and -5 below at 0.
    EXPECT_EQ(ChannelParams.release[0].value, 9);
    Ui_Send(&ChannelParams.threshold[0].head, UiMsg_Set, UiProp_Value, -5, 0);
    EXPECT_EQ(ChannelParams.threshold[0].value, 0);
}

TEST_F(ChannelPageTest, LeftAndRightMoveBetweenTheThreeColumns)
{
    struct Case {
        int from;
        int key;
        int to;
    };
    // A move lands on a fixed field of the next column, whatever row it started from: Feet and
    // Frames both go left to Mute. Nothing wraps, so Right on Release stays there.
    const Case cases[] = {
        {ChannelField_OutLevel, PanelKey_Right, ChannelField_Delay},
        {ChannelField_Mute, PanelKey_Right, ChannelField_Delay},
        {ChannelField_InLevel, PanelKey_Left, ChannelField_Mute},
        {ChannelField_Feet, PanelKey_Left, ChannelField_Mute},
        {ChannelField_Frames, PanelKey_Left, ChannelField_Mute},
        {ChannelField_Metres, PanelKey_Right, ChannelField_Threshold},
        {ChannelField_Release, PanelKey_Left, ChannelField_Delay},
        {ChannelField_Threshold, PanelKey_Right, ChannelField_Release},
        {ChannelField_Release, PanelKey_Right, ChannelField_Release},
    };
    for (const Case& c : cases) {
        Focus(c.from);
        // Confirms the starting field first, so a focus request that failed cannot pass for a key
        // move.
        ASSERT_EQ(Focused(), c.from);
        Key(c.key);
        EXPECT_EQ(Focused(), c.to) << c.from;
    }
}

TEST_F(ChannelPageTest, AnEditReachesTheDeviceAndTheMuteBoxToggles)
{
    SetCurrentChannel(3);
    Focus(ChannelField_Delay);
    Turn(5);
    // Starts at a value the test never expects; later reads reuse v, whose old value always
    // differs from the next expected one, so a read that left it untouched would fail.
    int32_t v = -1;
    ParamBridge_Get(static_cast<uint32_t>(ChannelId_Delay(3)), &v);
    EXPECT_EQ(v, 5);
    Focus(ChannelField_Mute);
    Key(PanelKey_Ok);
    ParamBridge_Get(static_cast<uint32_t>(ChannelId_Mute(3)), &v);
    EXPECT_EQ(v, 1);
    Key(PanelKey_Ok);
    ParamBridge_Get(static_cast<uint32_t>(ChannelId_Mute(3)), &v);
    EXPECT_EQ(v, 0);
}

TEST_F(ChannelPageTest, CopyAndPasteDoNothingAtLockLevelsOneToFour)
{
    for (int32_t level = 1; level < 5; ++level) {
        SetLockLevel(level);
        Key(PanelKey_Copy);
        Key(PanelKey_Paste);
        // Section 0 means nothing was copied; the missing modal shows that paste was refused as
        // well.
        EXPECT_EQ(CopyPasteBox_Clipboard().section, 0) << level;
        EXPECT_EQ(ShownModal(), nullptr) << level;
    }
    SetLockLevel(0);
    SetCurrentChannel(2);
    Key(PanelKey_Copy);
    EXPECT_EQ(CopyPasteBox_Clipboard().section, kSectionWholeChannel);
    SetCurrentChannel(6);
    // The first paste only opens the confirmation box and hides the meters; the second confirms,
    // which makes the copy and brings them back.
    Key(PanelKey_Paste);
    EXPECT_EQ(ShownModal(), &CopyPasteBox.box.head);
    EXPECT_EQ(ChannelPage.meters.panel.frame.hidden, 1);
    Key(PanelKey_Paste);
    // Exactly one copy call is expected, with target channel 6 and source channel 2 carried above
    // the low 16 bits.
    EXPECT_EQ(Only("copy"), (std::vector<Call>{{"copy", 6, 2 * 0x10000}}));
    EXPECT_EQ(ShownModal(), nullptr);
    EXPECT_EQ(ChannelPage.meters.panel.frame.hidden, 0);
}

TEST_F(ChannelPageTest, TheGraphFollowsAGraphicEqGainNotification)
{
    SetCurrentChannel(1);
    Key(PanelKey_Page0);
    // Copies the curve point out before the edit, so the later recalculation cannot change it.
    const double before = EqGraph_Curve(&FinalResponseGraph, 1)[153];
    // Band 15 at +12 dB, as the device would tell it: the value changes and the store's model
    // notifies its listeners.
    ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(1, 15)), 48);
    // Sent to this one gain's model, whereas Ui_RouteChannelNotify in the tests below covers a
    // whole channel.
    Ui_Send(&EqParamStore_Model(GraEqId_Gain(1, 15))->head, UiMsg_Update, 0, 0, 0);
    const double after = EqGraph_Curve(&FinalResponseGraph, 1)[153];
    EXPECT_DOUBLE_EQ(before, 0.0);
    // Gains are in quarter decibels, so 48 is +12 dB. The tolerance allows for point 153 not
    // showing exactly the band's gain.
    EXPECT_NEAR(after, 12.0, 0.5);
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

TEST_F(ChannelPageTest, ADeviceNotificationOfTheChannelReachesItsFieldsAndGraph)
{
    SetCurrentChannel(0);
    ParamBridge_Set(static_cast<uint32_t>(ChannelId_Delay(0)), 321);
    ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(0, 15)), -48);
    // One routed notification has to carry both changes: delay 321 gives 321 * 0.112 = 35.952
    // feet, and gain -48 gives -12 dB on the curve.
    Ui_RouteChannelNotify(0);
    EXPECT_EQ(ChannelParams.delay[0].value, 321);
    EXPECT_EQ(Text(ChannelField_Feet), "35.95");
    EXPECT_NEAR(EqGraph_Curve(&FinalResponseGraph, 0)[153], -12.0, 0.5);
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

TEST_F(ChannelPageTest, AClickFocusesTheFieldUnderItIncludingTheReadOuts)
{
    EXPECT_TRUE(ChannelPage_HitTest(270, 175));  // release
    EXPECT_EQ(Focused(), ChannelField_Release);
    EXPECT_TRUE(ChannelPage_HitTest(180, 160));  // metres
    EXPECT_EQ(Focused(), ChannelField_Metres);
    // A miss returns false and must leave the focus where the previous click put it.
    EXPECT_FALSE(ChannelPage_HitTest(120, 60));  // the graph holds no field
    EXPECT_EQ(Focused(), ChannelField_Metres);
}

}  // namespace
}  // namespace viewstest

namespace viewstest {
namespace {

// A notification of the shown channel in which nothing changed draws nothing; one in which only
// the curve changed draws inside the graph and nothing of the fields or the bar below it. What
// was drawn since the last flush to the window is the frame buffer's update rectangle.
TEST_F(ChannelPageTest, ANotificationRepaintsOnlyWhatItChanged)
{
    SetCurrentChannel(0);
    Key(PanelKey_Page0);
    // Empties the update rectangle; otherwise the drawing done on opening the page would count as
    // part of the notification's.
    Lcd_Flush();

    Ui_RouteChannelNotify(0);
    // Taken by value, since the second notification changes the frame buffer's own rectangle. A
    // negative x1 marks it as empty.
    const LcdRect nothing = Lcd_Get()->update;
    EXPECT_LT(nothing.x1, 0) << nothing.x0 << "," << nothing.y0 << " .. " << nothing.x1 << "," << nothing.y1;

    ParamBridge_Set(static_cast<uint32_t>(GraEqId_Gain(0, 15)), -48);
    Ui_RouteChannelNotify(0);
    const LcdRect graph = Lcd_Get()->update;
    // The bounds are the graph's area in panel pixels, x 22 to 307 and y 33 to 94; a repainted
    // field or bar would stretch the rectangle past them.
    EXPECT_GE(graph.x0, 22);
    EXPECT_GE(graph.y0, 33);
    EXPECT_LE(graph.x1, 22 + 285);
    EXPECT_LE(graph.y1, 33 + 61);
}

}  // namespace
}  // namespace viewstest
