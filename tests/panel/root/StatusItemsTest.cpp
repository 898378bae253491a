// The status items: the I/O status texts and colours, the overload lamp, and when each gives
// the status strip back to the page background.
#include "panel/PanelTestSupport.h"
#include "panel/widgets/RecordingPainter.h"

#include "panel/draw/Lcd.h"
#include "panel/root/StatusItems.h"
#include "panel/widgets/WidgetSupport.h"

#include <gtest/gtest.h>

#include <string>

using widgettest::Fill;
using widgettest::On;
using widgettest::Req;

namespace {

// Both items restore this same area, which is larger than the rectangles they draw in: 212,3
// 100x12 for the I/O text and 260,5 52x10 for the lamp.
constexpr UiRect kStrip{0, 0, 320, 18};

Req Restore(int msg = UiMsg_Paint) { return {msg, PaintReq_RestoreBackground, 0, kStrip, nullptr}; }

class StatusItemsTest : public widgettest::RecordingTest {
protected:
    void SetUp() override
    {
        RecordingTest::SetUp();
        StatusOverloadItem_Create(&overload, nullptr, nullptr, nullptr);
        StatusIoItem_Create(&io, nullptr, nullptr, nullptr);
    }
    UiObject* Io() { return &io.field.head; }
    UiObject* Overload() { return &overload.field.head; }
    // The item copies its text into the buffer passed in the last argument. The buffer starts
    // zeroed, so an item that writes nothing yields an empty string instead of stray bytes.
    std::string Text(UiObject* item)
    {
        char out[64] = {};
        Ui_Send(item, UiMsg_Get, UiProp_Text, sizeof out, Ui_Word(out));
        return out;
    }
    StatusItem overload;
    StatusItem io;
};

struct IoCase {
    int32_t value;
    const char* text;
    uint32_t textColour;
    uint32_t fill;
};

TEST_F(StatusItemsTest, IoStatusShowsTheFirstProblemInItsColours)
{
    // Several bits can be set at once and the table fixes which one wins. 0x0301 has bits 0, 8 and
    // 9 set and shows the clock error, so bit 0 comes before the lock bits. 0x0600 has bits 9 and
    // 10 set and names pair 3-4, so the lower pair comes first. The sign bit alone gives the
    // general error text, so a negative value must still count as a problem.
    const IoCase cases[] = {
        {0x0301, "CLOCK ERROR", 0xFFFE, 0xF020}, {0x0600, "NO LOCK 3-4", 0x0841, 0xFFE0},
        {0x0002, "ERROR", 0x0841, 0xFFE0},       {0x0100, "NO LOCK 1-2", 0x0841, 0xFFE0},
        {0x0C00, "NO LOCK 5-6", 0x0841, 0xFFE0}, {0x0800, "NO LOCK 7-8", 0x0841, 0xFFE0},
        {0x0001, "CLOCK ERROR", 0xFFFE, 0xF020}, {static_cast<int32_t>(0x80000000), "ERROR", 0x0841, 0xFFE0},
    };
    for (const IoCase& c : cases) {
        // Set the way the meter data set it: through the item's model.
        Ui_Send(Io(), UiMsg_Set, UiProp_Value, c.value, 0);
        ASSERT_EQ(io.model.value, c.value);
        // Dropping whatever the set logged leaves the explicit paint below as the sole source of
        // the two requests compared.
        Log().clear();
        EXPECT_EQ(Ui_Send(Io(), UiMsg_Paint, 0, 0, 0), 1);
        EXPECT_EQ(Text(Io()), c.text) << std::hex << c.value;
        EXPECT_EQ(Ui_Send(Io(), UiMsg_Get, UiProp_TextColour), static_cast<intptr_t>(c.textColour));
        EXPECT_EQ(Log(), (std::vector<Req>{Fill({212, 3, 100, 12}, c.fill), On(PaintReq_Text, 0, Io())}))
            << std::hex << c.value;
    }
}

TEST_F(StatusItemsTest, AZeroValueRestoresTheStripOnAFullPaintOnly)
{
    // Nothing has been set since SetUp, so both items still hold the zero they were created with.
    for (UiObject* item : {Io(), Overload()}) {
        Log().clear();
        Ui_Send(item, UiMsg_PaintFocus, 0, 0, 0);
        EXPECT_TRUE(Log().empty());
        Ui_Send(item, UiMsg_Paint, 0, 0, 0);
        EXPECT_EQ(Log(), (std::vector<Req>{Restore()}));
    }
}

TEST_F(StatusItemsTest, OverloadShowsItsLampWhileSet)
{
    Ui_Send(Overload(), UiMsg_Set, UiProp_Value, 1, 0);
    EXPECT_EQ(overload.model.value, 1);
    Ui_Send(Overload(), UiMsg_PaintFocus, 0, 0, 0);
    // The log is not cleared after the set, so the single entry also shows that setting the value
    // sends no paint request by itself.
    EXPECT_EQ(Log(),
              (std::vector<Req>{{UiMsg_PaintFocus, PaintReq_ImageAt, kImageOverflow, {260, 5, 52, 10}, nullptr}}));
    // The model keeps to 0..1.
    Ui_Send(Overload(), UiMsg_Set, UiProp_Value, 7, 0);
    EXPECT_EQ(overload.model.value, 1);
}

TEST_F(StatusItemsTest, HiddenItemsPaintNothingAndAnswerOne)
{
    // A non-zero value makes the visible item draw its text, so an empty log here can come only
    // from hiding. The overload item stays at zero, where a visible item would restore the strip;
    // hiding has to suppress that as well.
    io.model.value = 1;
    Ui_Send(Io(), UiMsg_Set, UiProp_Hidden, 1, 0);
    Ui_Send(Overload(), UiMsg_Set, UiProp_Hidden, 1, 0);
    EXPECT_EQ(Ui_Send(Io(), UiMsg_Paint, 0, 0, 0), 1);
    EXPECT_EQ(Ui_Send(Overload(), UiMsg_Paint, 0, 0, 0), 1);
    EXPECT_TRUE(Log().empty());
}

TEST_F(StatusItemsTest, ItemsAreBuiltAsTheirLayoutSays)
{
    EXPECT_EQ(Ui_Send(Io(), UiMsg_Get, UiProp_Font), 2);
    EXPECT_EQ(Ui_Send(Io(), UiMsg_Get, UiProp_Align), 0);
    EXPECT_EQ(Ui_Send(Io(), UiMsg_Get, UiProp_NoFocus), 1);
    // Read straight from the frame, because a Get sent to this item would answer 1 whatever the
    // flag held.
    EXPECT_EQ(overload.field.frame.noFocus, 1);
    EXPECT_EQ(Ui_Send(Io(), UiMsg_Get, UiProp_Id), kStatusIoId);
    // The overload item answers 1 to everything; its model carries the id.
    EXPECT_EQ(overload.model.id, kStatusOverloadId);
    EXPECT_EQ(io.model.notifyTarget, nullptr);
    EXPECT_EQ(Ui_Send(Io(), UiMsg_Get, UiProp_MarginX), 3);
}

}  // namespace
