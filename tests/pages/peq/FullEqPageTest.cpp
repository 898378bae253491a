// The 3-band dynamic-EQ page in a built panel over the real device model: crossover bounds, the
// master arrows, the band blocks of the graph, the navigation table, the row highlight, the unit
// lock, the meters and clicks.
#include "PeqFixture.h"

#include "pages/channel/MeterBars.h"
#include "pages/peq/DynEqPage.h"
#include "pages/peq/DynGraph.h"
#include "pages/peq/FullEqPage.h"
#include "panel/draw/Palette.h"
#include "panel/draw/Lcd.h"

#include <gtest/gtest.h>

#include <vector>

namespace peqtest {
namespace {

// Checks the three-band page at two levels. The first two tests call the graph and navigation
// functions directly, with no page built. The rest run on a fixture that opens the page first,
// then send keys, encoder turns, clicks or meter bytes and compare the results in the models, the
// device, the field frames or the painted pixels. Models and device hold separate values: a test
// may assign a model directly to set its starting point, and reads the device back to prove that
// an edit was passed on. Focus decides which field a turn edits, so it has to be placed before
// each turn.
TEST(FullEqGraph, CrossoverColumnsAndBlocks)
{
    EXPECT_EQ(FullEqGraph_CrossoverX(0), 0);
    EXPECT_EQ(FullEqGraph_CrossoverX(1), 2);
    EXPECT_EQ(FullEqGraph_CrossoverX(2), 4);
    EXPECT_EQ(FullEqGraph_CrossoverX(29), 274);
    struct Case {
        int32_t thr;
        int32_t height;  // 0: no block
    };
    // The height grows with the threshold until it reaches 33 at -50, and -90 gives no more. A
    // threshold of -1 still gets one row, so the smallest reduction stays visible, while 0 gives
    // no block at all.
    for (const Case c : {Case{0, 0}, Case{-1, 1}, Case{-2, 1}, Case{-49, 32}, Case{-50, 33}, Case{-90, 33}}) {
        const int32_t thr[3] = {c.thr, c.thr, c.thr};
        std::vector<FullEqBlock> blocks;
        FullEqGraph_Blocks(10, 20, thr, &blocks);
        if (c.height == 0) {
            EXPECT_TRUE(blocks.empty()) << c.thr;
            continue;
        }
        // This must be fatal, because the checks below index all three blocks.
        ASSERT_EQ(blocks.size(), 3u) << c.thr;
        for (const FullEqBlock& b : blocks) {
            EXPECT_EQ(b.height, c.height) << c.thr;
        }
        // One-pixel gaps between the blocks; the third ends at the graph's right edge.
        EXPECT_EQ(blocks[0].x, 0);
        EXPECT_EQ(blocks[0].width, 84);
        EXPECT_EQ(blocks[1].x, 85);
        EXPECT_EQ(blocks[1].width, 184 - 85);
        EXPECT_EQ(blocks[2].x, 185);
        EXPECT_EQ(blocks[2].x + blocks[2].width, 285);
    }
    // Crossover 1 "Off": band 1 has no width; equal crossovers: band 2 has none (never -1 wide).
    const int32_t thr[3] = {-20, -20, -20};
    std::vector<FullEqBlock> blocks;
    // Both crossovers sit at column 0. Band 1 would be 0 wide and band 2 would run from column 1
    // back to 0, so both are dropped, and band 3 fills columns 1 to 284.
    FullEqGraph_Blocks(0, 0, thr, &blocks);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].x, 1);
    EXPECT_EQ(blocks[0].width, 284);
    // Emptied so that the next count covers the second call alone.
    blocks.clear();
    FullEqGraph_Blocks(29, 29, thr, &blocks);
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].width, 274);
    EXPECT_EQ(blocks[1].x, 275);
    EXPECT_EQ(blocks[1].width, 10);
}

// Each case is a start field, an axis, a direction and the expected field. Within the rows of
// four, down adds 4 (2 to 6), but the step into the shorter row differs: 16 goes to 20 and 17 to
// 21, while 19 goes to 22. Other cases are not plain arithmetic either: left from 24 lands on 22
// and up from 2 lands on 0. Left from 0 and right from 24 stay where they are.
TEST(FullEqNavigation, TheKeysMoveAsTheTableSays)
{
    struct Case {
        int from;
        int a;
        int b;
        int to;
    };
    const int lr = UiProp_FocusColumn;
    const int ud = UiProp_FocusRow;
    const Case cases[] = {
        {3, lr, 1, 23},  {7, lr, 1, 23},   {19, lr, 1, 23},  {1, lr, 1, 2},   {0, lr, 1, 1},    {24, lr, -1, 22},
        {23, lr, 1, 24}, {24, lr, 1, 24},  {21, lr, -1, 20}, {0, lr, -1, 0},  {22, lr, 1, 23},  {2, ud, 1, 6},
        {6, ud, -1, 2},  {19, ud, 1, 22},  {20, ud, 1, 23},  {21, ud, 1, 23}, {22, ud, -1, 19}, {22, ud, 1, 23},
        {23, ud, 1, 24}, {24, ud, -1, 23}, {16, ud, 1, 20},  {17, ud, 1, 21}, {2, ud, -1, 0},   {23, ud, -1, 22},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FullEqBody_Target(c.from, c.a, c.b), c.to) << "from " << c.from << " a " << c.a << " b " << c.b;
    }
}

class FullEqPageTest : public PeqTest {
protected:
    void SetUp() override
    {
        PeqTest::SetUp();
        // The type is stored before the page key is sent, because it decides which page of the
        // group that key opens.
        Device(DynEqId_Type(0), 1);
        Key(PanelKey_Page0 + UiPage_DynEq);
    }
    // Column 0 is the master arrow's own model and columns 1 to 3 are the bands. The result is a
    // reference, so assigning its value changes the model without writing the device.
    static ParamModel& Obj(int ch, int column, int k) { return EqParams.fullEq[k][FullEqIndex(ch, column)]; }
    static int Focused() { return ChildList_CurrentIndex(&FullEqPage.body.children); }
    // Does nothing if the field already has the focus, since a click there returns 0. A refused
    // click ends the loop through the assertion, which leaves this helper but not the test that
    // called it.
    static void Focus(int field)
    {
        while (Focused() != field) {
            // Click the field as a user would: the row highlight follows.
            ASSERT_EQ(FullEqPage_HitTest(FullEqPage.fields[field].frame.x + 2, FullEqPage.fields[field].frame.y + 2),
                      1);
        }
    }
    // Tells the row highlight of a focused master arrow by the style's focus colour. This is not
    // the same as frame.focused, which is also set on a band field that holds the focus itself.
    static bool Marked(int field) { return FullEqPage.fields[field].frame.style->focusColour == 0xDC21; }
};

// Neighbouring bands' blocks stand apart: at each crossover a light line in a channel of the
// empty graph, also where a band has no reduction; each block's last row is its light floor, with
// the empty graph below it.
TEST_F(FullEqPageTest, NeighbouringBlocksStandApartAndShowTheirDepth)
{
    const UiRect& a = kDynGraphArea;
    Paint();
    std::vector<uint32_t> empty;  // the graph without reduction, row by row
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            empty.push_back(Lcd_GetPixel(a.x + x, a.y + y));
        }
    }
    auto emptyAt = [&](int x, int y) { return empty[size_t(y) * size_t(a.w) + size_t(x)]; };
    // Band 3 stays at 0 so that the second crossover is checked with a block on its left side
    // only.
    const int thresholds[3] = {-40, -20, 0};  // half dB
    for (int c = 1; c <= 3; ++c) {
        Device(FullEqId(0, c, FullEqParam_Threshold), thresholds[c - 1]);
    }
    Device(FullEqId(0, 1, FullEqParam_Crossover), 9);
    Device(FullEqId(0, 2, FullEqParam_Crossover), 19);
    // Leaves the page and opens it again so that it takes over the device values set above before
    // it is painted.
    Key(PanelKey_Page0);
    Key(PanelKey_Page0 + UiPage_DynEq);
    Paint();
    const int x1 = FullEqGraph_CrossoverX(9);
    const int x2 = FullEqGraph_CrossoverX(19);
    for (int y : {2, a.h - 2}) {
        for (int x : {x1, x2}) {
            EXPECT_EQ(Lcd_GetPixel(a.x + x, a.y + y), kColourCrossover) << x << ", " << y;
            EXPECT_EQ(Lcd_GetPixel(a.x + x - 1, a.y + y), emptyAt(x - 1, y)) << x - 1 << ", " << y;
            EXPECT_EQ(Lcd_GetPixel(a.x + x + 1, a.y + y), emptyAt(x + 1, y)) << x + 1 << ", " << y;
        }
    }
    struct Block {
        int middle;
        int depth;
    };
    // Band 3 is left out because its threshold of 0 draws no block. The depth is the threshold
    // times the rows per half dB, with the fraction cut off by the cast.
    for (const Block b : {Block{x1 / 2 + 20, static_cast<int>(-40 * static_cast<double>(kDynGraphRowsPerHalfDb))},
                          Block{(x1 + x2) / 2, static_cast<int>(-20 * static_cast<double>(kDynGraphRowsPerHalfDb))}}) {
        EXPECT_NE(Lcd_GetPixel(a.x + b.middle, a.y + 1), emptyAt(b.middle, 1)) << "the block of column " << b.middle;
        // The block's part covers rows 0 .. depth (an image part's h + 1 lines).
        EXPECT_EQ(Lcd_GetPixel(a.x + b.middle, a.y + b.depth), kColourDepthEdge) << "floor at " << b.depth;
        EXPECT_EQ(Lcd_GetPixel(a.x + b.middle, a.y + b.depth + 1), emptyAt(b.middle, b.depth + 1)) << "below it";
    }
}

TEST_F(FullEqPageTest, TheGroupShowsTheThreeBandPageForItsType)
{
    EXPECT_EQ(Shown(), &FullEqPage.page.head);
    EXPECT_EQ(Focused(), 0);
    EXPECT_TRUE(Marked(1) && Marked(2) && Marked(3));
}

// Each crossover is limited by the other as well as by the range 0 to 29. Crossover 1 at 10 turned
// by 5 stops at 12, where crossover 2 stands, and turned by -20 it stops at 0.
TEST_F(FullEqPageTest, CrossoversStayInOrderAndInRange)
{
    Obj(0, 1, FullEqParam_Crossover).value = 10;
    Obj(0, 2, FullEqParam_Crossover).value = 12;
    Focus(kFullEqCrossover1);
    Turn(5);
    EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).value, 12);
    Turn(-20);
    EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).value, 0);
    Focus(kFullEqCrossover2);
    Turn(-5);
    EXPECT_EQ(Obj(0, 2, FullEqParam_Crossover).value, 7);
    // Raises the lower limit of crossover 2, so the next turn, from 7 by -20, must stop at 4 and
    // not at 0.
    Obj(0, 1, FullEqParam_Crossover).value = 4;
    Turn(-20);
    EXPECT_EQ(Obj(0, 2, FullEqParam_Crossover).value, 4);
    Turn(40);
    EXPECT_EQ(Obj(0, 2, FullEqParam_Crossover).value, 29);
    EXPECT_EQ(Device(FullEqId(0, 2, FullEqParam_Crossover)), 29);
}

// A turn on an arrow is added to each field of its row, and each result is clamped separately, so
// the distance between fields can shrink. Crossovers 20 and 27 turned by 4 become 24 and 29,
// because 31 is over the limit.
TEST_F(FullEqPageTest, MasterArrowsMoveTheirRowWithinEachFieldsRange)
{
    Obj(0, 1, FullEqParam_Crossover).value = 20;
    Obj(0, 2, FullEqParam_Crossover).value = 27;
    Focus(kFullEqCrossoverMaster);
    EXPECT_TRUE(Marked(kFullEqCrossover1) && Marked(kFullEqCrossover2));
    EXPECT_FALSE(Marked(1));
    Turn(4);
    EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).value, 24);
    EXPECT_EQ(Obj(0, 2, FullEqParam_Crossover).value, 29);
    // The arrow's own model must keep its value, as the turn goes to the bands.
    const int32_t masterBefore = Obj(0, 0, FullEqParam_Crossover).value;
    Turn(-30);
    EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).value, 0);
    EXPECT_EQ(Obj(0, 2, FullEqParam_Crossover).value, 0);
    EXPECT_EQ(Obj(0, 0, FullEqParam_Crossover).value, masterBefore);
    // The make-up row: each band clamps at 24 on its own.
    Obj(0, 1, FullEqParam_MakeUp).value = 0;
    // The start values differ so that a turn of 6 clamps just one band: 20 would become 26 and
    // stops at 24, while 0 and 10 take the full step.
    Obj(0, 2, FullEqParam_MakeUp).value = 20;
    Obj(0, 3, FullEqParam_MakeUp).value = 10;
    Focus(16);
    Turn(6);
    EXPECT_EQ(Obj(0, 1, FullEqParam_MakeUp).value, 6);
    EXPECT_EQ(Obj(0, 2, FullEqParam_MakeUp).value, 24);
    EXPECT_EQ(Obj(0, 3, FullEqParam_MakeUp).value, 16);
    EXPECT_EQ(Device(FullEqId(0, 3, FullEqParam_MakeUp)), 16);
    // The master column never reaches the device.
    EXPECT_EQ(Device(FullEqId(0, 0, FullEqParam_MakeUp)), -12345);
}

// Unlike a turn on a single crossover, the arrow must not hold one crossover at the other's old
// position. From 22 and 22, a step of 1 has to give 23 and 23; with the neighbour limit, crossover
// 1 would stay at 22. The order still holds, since both take the same step and the same range.
TEST_F(FullEqPageTest, TheCrossoverArrowMovesBothCrossoversByTheSameStepEachHeldOnlyByItsRange)
{
    struct Case {
        int32_t first;
        int32_t second;
        int step;
        int32_t firstAfter;
        int32_t secondAfter;
    };
    const Case cases[] = {
        {22, 22, 1, 23, 23}, {22, 22, -1, 21, 21}, {10, 12, 5, 15, 17}, {25, 29, 3, 28, 29},
        {28, 29, 1, 29, 29}, {0, 4, -2, 0, 2},     {3, 5, -7, 0, 0},
    };
    Focus(kFullEqCrossoverMaster);
    for (const Case& c : cases) {
        // Device and models start equal in each case. At 25 and 29 with a step of 3, crossover 2
        // does not change, so the device must already hold 29 for the last check.
        Device(FullEqId(0, 1, FullEqParam_Crossover), c.first);
        Device(FullEqId(0, 2, FullEqParam_Crossover), c.second);
        Obj(0, 1, FullEqParam_Crossover).value = c.first;
        Obj(0, 2, FullEqParam_Crossover).value = c.second;
        Turn(c.step);
        EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).value, c.firstAfter) << c.first << "/" << c.second << " " << c.step;
        EXPECT_EQ(Obj(0, 2, FullEqParam_Crossover).value, c.secondAfter) << c.first << "/" << c.second << " " << c.step;
        EXPECT_EQ(Device(FullEqId(0, 1, FullEqParam_Crossover)), c.firstAfter);
        EXPECT_EQ(Device(FullEqId(0, 2, FullEqParam_Crossover)), c.secondAfter);
    }
}

TEST_F(FullEqPageTest, LockClassOneRefusesCrossoverAndMasterMoves)
{
    Obj(0, 1, FullEqParam_Threshold).value = -10;
    Obj(0, 1, FullEqParam_Crossover).value = 5;
    SetLockLevel(1);
    // Clicks still move the focus under the lock; it is the turns that are refused.
    Focus(0);
    Turn(-3);
    EXPECT_EQ(Obj(0, 1, FullEqParam_Threshold).value, -10);
    Focus(kFullEqCrossover1);
    Turn(2);
    EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).value, 5);
}

TEST_F(FullEqPageTest, TheRowHighlightFollowsTheFocusAndAClickOnTheFocusedFieldChangesNothing)
{
    Key(PanelKey_Down);
    EXPECT_EQ(Focused(), 4);
    EXPECT_FALSE(Marked(1));
    EXPECT_TRUE(Marked(5) && Marked(6) && Marked(7));
    // The focus is on arrow 4, yet field 5 is drawn focused, because the arrow lights its whole
    // row.
    EXPECT_NE(FullEqPage.fields[5].frame.focused, 0);
    Key(PanelKey_Right);
    EXPECT_EQ(Focused(), 5);
    EXPECT_FALSE(Marked(5) || Marked(6) || Marked(7));
    EXPECT_EQ(FullEqPage.fields[6].frame.focused, 0);
    // This point lies in field 5, which has the focus, so the click returns 0. The same point
    // returns 1 further down, once the focus has moved to the drive field.
    EXPECT_EQ(FullEqPage_HitTest(90, 102), 0);
    EXPECT_EQ(FullEqPage_HitTest(260, 142), 1);
    EXPECT_EQ(Focused(), kFullEqDriveField);
    EXPECT_EQ(FullEqPage_HitTest(150, 40), 0);
    EXPECT_EQ(PeqPages_HitTest(UiPage_DynEq, 90, 102), 1);
    EXPECT_EQ(Focused(), 5);
}

TEST_F(FullEqPageTest, RightFromAMasterArrowFocusesItsFirstBandField)
{
    for (int arrow : {0, 8, 16}) {
        Focus(arrow);
        Key(PanelKey_Right);
        ASSERT_EQ(Focused(), arrow + 1);
        EXPECT_NE(FullEqPage.fields[arrow + 1].frame.focused, 0) << "the field the encoder edits is drawn focused";
        for (int k = arrow + 1; k <= arrow + 3; ++k) {
            EXPECT_FALSE(Marked(k)) << "field " << k;
            // The arrow had drawn all three fields as focused, so moving right has to clear two
            // and keep the first. Clearing the row after the new focus is set would fail here.
            EXPECT_EQ(FullEqPage.fields[k].frame.focused != 0, k == arrow + 1) << "field " << k;
        }
    }
}

TEST_F(FullEqPageTest, TheBarsStartEmptyOnEveryVisitUntilMeterDataArrive)
{
    // Bytes 6 to 8 carry the three bands as signed values, so -9 travels as 247.
    const uint8_t bytes[kMeterValueBytes] = {
        0, 0, 0, 0, 0, 0, static_cast<uint8_t>(-3), static_cast<uint8_t>(-9), static_cast<uint8_t>(-1)};
    for (int visit = 0; visit < 2; ++visit) {
        for (const BarMeter& bar : FullEqPage.bars) {
            EXPECT_EQ(bar.value, 0) << "visit " << visit;
            EXPECT_EQ(bar.bar.h, 0) << "visit " << visit << ": no reduction draws no bar";
        }
        MeterUi_ApplyMeterData(0, bytes);
        EXPECT_GT(FullEqPage.bars[1].bar.h, 0);
        // Leaving and returning makes the second pass meaningful: the bars must be empty again
        // although meter data had filled them.
        Key(PanelKey_Page0 + UiPage_Channel);
        Key(PanelKey_Page0 + UiPage_DynEq);
    }
}

TEST_F(FullEqPageTest, TheBarsShowTheCurrentChannelsThreeBandMeters)
{
    // Three different values, so that a bar reading another band's byte would show.
    const uint8_t bytes[kMeterValueBytes] = {
        0, 0, 0, 0, 0, 0, static_cast<uint8_t>(-1), static_cast<uint8_t>(-5), static_cast<uint8_t>(-9)};
    MeterUi_ApplyMeterData(0, bytes);
    EXPECT_EQ(FullEqPage.bars[0].value, -1);
    EXPECT_EQ(FullEqPage.bars[1].value, -5);
    EXPECT_EQ(FullEqPage.bars[2].value, -9);
}

TEST_F(FullEqPageTest, StoreModelsOfTheThreeBandIds)
{
    EXPECT_EQ(EqParamStore_Model(FullEqId(3, 2, FullEqParam_Ratio)), &Obj(3, 2, FullEqParam_Ratio));
    EXPECT_EQ(EqParamStore_Model(FullEqId_Drive(3)), &EqParams.fullEqDrive[3]);
    // Three bands have two crossovers between them, so column 3 has no crossover model and the
    // lookup gives null.
    EXPECT_EQ(EqParamStore_Model(FullEqId(3, 3, FullEqParam_Crossover)), nullptr);
    EXPECT_EQ(Obj(0, 0, FullEqParam_Crossover).descriptor->minimum, -29);
    // The descriptor allows crossover 1 the full range; the limit set by crossover 2 is applied on
    // top of it when the field is turned.
    EXPECT_EQ(Obj(0, 1, FullEqParam_Crossover).descriptor->maximum, 29);
}

}  // namespace
}  // namespace peqtest
