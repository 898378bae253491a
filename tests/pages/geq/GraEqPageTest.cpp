// The graphic-EQ page and its band editor over the real device model: range adjust, limits,
// edit modes, lock and the graph modes in pixels.
#include "pages/geq/GeqFixture.h"

#include "pages/eq/EqGraph.h"
#include "pages/geq/GeqGraph.h"
#include "panel/draw/Lcd.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace geqtest {
namespace {

using GraEqPageTest = GeqTest;

// The tests in this fixture start with the band cursor on band 15. Gains count in quarter dB, so
// the limits of -48 and 48 are -12 dB and +12 dB.
TEST_F(GraEqPageTest, GainEncoderChangesTheCursorBandOfTheCurrentChannelOnTheDevice)
{
    SetCurrentChannel(3);
    ShowGraEq();
    ASSERT_EQ(ShownIndex(), UiPage_GraEq);
    EXPECT_EQ(GeqCursor(), 15);
    Enc(PanelEncoder_4, 4);
    EXPECT_EQ(DeviceGain(3, 15), 4);
    EXPECT_EQ(ShownGain(3, 15), 4);
    // The turn is relative, 15 - 2 = 13, and it also moves the focus to the band cursor field.
    Enc(PanelEncoder_2, -2);
    EXPECT_EQ(GeqCursor(), 13);
    EXPECT_EQ(GraEqPage_FocusedId(), kGeqIdBandCursor);
    // Band 13 starts at 0, so the sum of -60 lies past the limit and the gain stops at -48. Band
    // 15 must keep its 4, which shows that a step goes to the band under the cursor at that
    // moment.
    Enc(PanelEncoder_4, -60);
    EXPECT_EQ(DeviceGain(3, 13), -48) << "a band stops at its limit";
    EXPECT_EQ(DeviceGain(3, 15), 4);
}

// Channel 0's band 15 is put at 4 before the lock, so each refused edit would leave its own trace:
// 8 from the encoder, -4 from OK, 40 from the drag, 7 from the turn on the gain field.
TEST_F(GraEqPageTest, LockedGraphicEqRefusesEncodersOkAndDragButTheCursorMoves)
{
    ShowGraEq();
    Enc(PanelEncoder_4, 4);
    SetLockLevel(3);
    Enc(PanelEncoder_4, 4);
    Key(PanelKey_Ok);  // would invert the cursor band
    GraEqPage_DragBand(15, 40);
    Key(PanelKey_Right);  // the gain field
    Turn(3);
    EXPECT_EQ(DeviceGain(0, 15), 4);
    EXPECT_EQ(ShownGain(0, 15), 4);
    Enc(PanelEncoder_2, 1);
    EXPECT_EQ(GeqCursor(), 16);
    // The range adjust itself answers 0 under the lock, so callers other than the encoders are
    // refused too. Channel 5 is checked because the query addresses all channels, not just the
    // current one.
    EXPECT_EQ(GraEqRangeAdjust(kGeqQueryAll, 4, {0, 28}), 0);
    EXPECT_EQ(DeviceGain(5, 0), 0);
    // The same kind of drag now takes effect, so it was the lock that refused the earlier one. A
    // drag gives the wanted gain, not a step.
    SetLockLevel(0);
    GraEqPage_DragBand(16, 40);
    EXPECT_EQ(DeviceGain(0, 16), 40);
}

// A range adjust adds a step to an inclusive range of bands on the channels its query selects, and
// returns 1 when it was carried out.
TEST_F(GraEqPageTest, RangeAdjustSkipsTheLinkPartnerFiltersMembersAndClampsTheShownValue)
{
    ShowGraEq();
    SetLink(0, 1);
    // Channel 2 is put two steps below the limit behind the page's back, and the update makes its
    // shown object follow. The step of 4 would give 50, so the shown value has to stop at 48.
    SetDeviceGain(2, 5, 46);
    Ui_Send(&EqParams.graEqGain[GraEqIndex(2, 5)].head, UiMsg_Update, 1, 0, 0);
    // Both ends of the range belong to it: bands 4 and 5 move and band 6 stays.
    ASSERT_EQ(GraEqRangeAdjust(kGeqQueryAll, 4, {4, 5}), 1);
    EXPECT_EQ(DeviceGain(0, 4), 4);
    EXPECT_EQ(DeviceGain(0, 5), 4);
    EXPECT_EQ(DeviceGain(0, 6), 0);
    EXPECT_EQ(DeviceGain(1, 4), 0) << "the partner of a linked pair follows on the device, not from the page";
    EXPECT_EQ(ShownGain(1, 4), 0);
    EXPECT_EQ(DeviceGain(63, 5), 4) << "absent channels change too";
    EXPECT_EQ(ShownGain(2, 5), 48);

    // The flags are set on the objects directly, without the Group page, and the group query reads
    // them there. A range of {10, 10} is a single band.
    GroupFlag[7].value = 1;
    GroupFlag[9].value = 1;
    ASSERT_EQ(GraEqRangeAdjust(kGeqQueryGroup, -2, {10, 10}), 1);
    for (int ch = 0; ch < 64; ++ch) {
        EXPECT_EQ(DeviceGain(ch, 10), ch == 7 || ch == 9 ? -2 : 0) << ch;
    }
}

// The query reads the shown objects, not the device, so the test writes the values straight into
// them. Either limit counts, 48 as well as -48.
TEST_F(GraEqPageTest, BandAtLimitAsksPresentChannelsAndGroupMembersOnly)
{
    EqParams.graEqGain[GraEqIndex(4, 2)].value = 48;
    EqParams.graEqGain[GraEqIndex(6, 3)].value = -48;
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryAll, 2), 0) << "channel 4 is absent";
    SetPresent(4, 1);
    SetPresent(6, 1);
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryAll, 2), 1);
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryAll, 3), 1);
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryAll, 4), 0);
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryGroup, 2), 0);
    // Channel 4 alone joins the group. Band 3 is at its limit on channel 6, which is no member, so
    // the group query still answers 0 for it.
    GroupFlag[4].value = 1;
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryGroup, 2), 1);
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryGroup, 3), 0);
    // The last band has index 28. One past it answers 0.
    EXPECT_EQ(GraEqPage_BandAtLimit(kGeqQueryAll, 29), 0);
}

// The width may grow until the selection reaches the farther end of the bands, so the limit is the
// larger of cursor and 28 - cursor: 25 for band 3, 20 for band 20, and 14 for band 14 in the
// middle.
TEST_F(GraEqPageTest, WidthStopsAtTheBandsLimit)
{
    SetMode(GeqMode_Width);
    ShowGraEq();
    struct Case {
        int cursor;
        int limit;
    };
    for (const Case& c : {Case{3, 25}, Case{20, 20}, Case{14, 14}}) {
        // Encoder turns are relative, so the distance is taken from where the previous case left
        // the cursor: 15 to 3 is -12, then 3 to 20 is 17.
        Enc(PanelEncoder_2, c.cursor - GeqCursor());
        ASSERT_EQ(GeqCursor(), c.cursor);
        // The first turn runs the width down, so no case depends on the one before. The second
        // overshoots each limit listed and must be stopped by it.
        Enc(PanelEncoder_3, -40);
        Enc(PanelEncoder_3, 40);
        EXPECT_EQ(GeqWidth(), c.limit) << c.cursor;
        EXPECT_EQ(GeqBandEditor_Proc(&GraEqPage.editor.head, UiMsg_Get, UiProp_Encoder3, 0, 0), c.limit);
    }
}

// A width of 2 selects two bands on each side of the cursor: with the cursor on 15 these are bands
// 13 to 17.
TEST_F(GraEqPageTest, WidthModeLooksAndStepsTheWholeSelection)
{
    SetMode(GeqMode_Width);
    ShowGraEq();
    EXPECT_EQ(GeqWidth(), 0) << "activation starts with the cursor band alone";
    Enc(PanelEncoder_3, 2);
    const GeqBandEditor& e = GraEqPage.editor;
    for (int b = 0; b < 29; ++b) {
        // The cursor band lies inside the selection but keeps its own look, so it is tested first.
        const int32_t want = b == 15 ? kGeqLookCursor : (b >= 13 && b <= 17 ? kGeqLookSelected : kGeqLookNormal);
        EXPECT_EQ(e.bar[b].look, want) << b;
    }
    Enc(PanelEncoder_4, 3);
    for (int b = 0; b < 29; ++b) {
        EXPECT_EQ(DeviceGain(0, b), b >= 13 && b <= 17 ? 3 : 0) << b;
    }
    Key(PanelKey_Ok);
    EXPECT_EQ(DeviceGain(0, 13), -3) << "OK inverts the selection";
    EXPECT_EQ(DeviceGain(0, 12), 0);
}

// A neighbour at distance d within the width gets the step divided by d + 1. With a step of 8 and
// a width of 3 that is 8, then 8/2 = 4, 8/3 = 2 and 8/4 = 2, and nothing from distance 4 on.
TEST_F(GraEqPageTest, CurveModeShapesTheNeighboursByTheirDistance)
{
    SetMode(GeqMode_Curve);
    ShowGraEq();
    Enc(PanelEncoder_2, -5);
    ASSERT_EQ(GeqCursor(), 10);
    Enc(PanelEncoder_3, 3);
    Enc(PanelEncoder_4, 8);
    const int32_t want[] = {0, 0, 2, 2, 4, 8, 4, 2, 2, 0, 0};  // bands 5..15
    for (int b = 5; b <= 15; ++b) {
        EXPECT_EQ(DeviceGain(0, b), want[b - 5]) << b;
    }
    Enc(PanelEncoder_2, 0);
    Ui_Send(&GraEqPage.editor.head, UiMsg_Reset, 0, 0, 0);  // new snapshot of all zero
    // The gains are zeroed on the device, so the update that follows is needed before the next
    // turn; otherwise the page could still work from the old curve.
    for (int b = 0; b < 29; ++b) {
        SetDeviceGain(0, b, 0);
    }
    Ui_Send(Root(), UiMsg_Update, 0, 0, 0);
    // The width of 3 is still in force. Division cuts towards zero: -7/2 gives -3, -7/3 gives -2
    // and -7/4 gives -1, so a cut has the same shape as a boost.
    Enc(PanelEncoder_4, -7);
    const int32_t down[] = {-1, -2, -3, -7, -3, -2, -1};  // bands 7..13
    for (int b = 7; b <= 13; ++b) {
        EXPECT_EQ(DeviceGain(0, b), down[b - 7]) << b;
    }
}

// The shares fall off with distance as in curve mode, but a band whose gain lies on the other side
// of zero from the cursor band moves the opposite way.
TEST_F(GraEqPageTest, MirrorModeMovesBandsOnTheOtherSideAgainstTheCursor)
{
    // These gains must be in place before the snapshot is taken, because the mode decides each
    // band's direction from it.
    SetDeviceGain(0, 10, 4);
    SetDeviceGain(0, 11, 2);
    SetDeviceGain(0, 12, -6);
    SetMode(GeqMode_Mirror);
    ShowGraEq();
    Enc(PanelEncoder_2, -5);  // the cursor move takes the snapshot
    Enc(PanelEncoder_3, 2);
    Enc(PanelEncoder_4, 6);
    // Band 10 takes the full 6: 4 + 6 = 10. Band 11 is on the same side and gets 6/2: 2 + 3 = 5.
    // Band 12 is negative and gets 6/3 against the cursor: -6 - 2 = -8. Bands 9 and 8 start at
    // zero and move with the cursor, by 3 and 2.
    EXPECT_EQ(DeviceGain(0, 10), 10);
    EXPECT_EQ(DeviceGain(0, 11), 5);
    EXPECT_EQ(DeviceGain(0, 12), -8);
    EXPECT_EQ(DeviceGain(0, 9), 3);
    EXPECT_EQ(DeviceGain(0, 8), 2);
}

// In sweep mode the offset travels with the cursor, and a band it leaves gets its old gain back
// unless OK has kept it. The state goes from Running to Kept and back to Running with the next
// sweep step, and encoder 2 ends it in Idle.
TEST_F(GraEqPageTest, SweepCarriesTheBoostAlongAndOkKeepsTheSweptBand)
{
    SetMode(GeqMode_Sweep);
    ShowGraEq();
    Enc(PanelEncoder_4, 8);  // starts a sweep at band 15
    EXPECT_EQ(GeqEdit.sweepState, GeqSweep::Running);
    EXPECT_EQ(GeqSweepOffset.value, 8);
    Enc(PanelEncoder_3, 1);  // band 15 returns, band 16 gets the offset
    EXPECT_EQ(DeviceGain(0, 15), 0);
    EXPECT_EQ(DeviceGain(0, 16), 8);
    EXPECT_EQ(GeqCursor(), 16);
    Key(PanelKey_Ok);  // keep band 16
    EXPECT_EQ(GeqEdit.sweepState, GeqSweep::Kept);
    // Leaving the kept band does not restore it. Band 17 takes the offset on top of its own 0, and
    // from here bands are given back again.
    Enc(PanelEncoder_3, 1);
    EXPECT_EQ(DeviceGain(0, 16), 8) << "the kept band stays boosted";
    EXPECT_EQ(DeviceGain(0, 17), 8);
    Enc(PanelEncoder_3, 1);
    EXPECT_EQ(DeviceGain(0, 17), 0) << "running again: the band returns";
    EXPECT_EQ(DeviceGain(0, 18), 8);
    Enc(PanelEncoder_2, 1);  // the first encoder ends the sweep, band 18 keeps its gain
    EXPECT_EQ(GeqEdit.sweepState, GeqSweep::Idle);
    EXPECT_EQ(GeqSweepOffset.value, 0);
    EXPECT_EQ(DeviceGain(0, 18), 8);
    EXPECT_EQ(GeqCursor(), 19);
}

// Rows are counted from a plot that starts at row 0, with the zero line on row 60. A boost ends
// above that line: 4 fills rows 56 to 59. Zero and cuts include the line itself, so their height
// is one more than the amount: 0 gives 1, -5 gives 6 and -48 gives 49.
TEST_F(GraEqPageTest, BarRowsFromTheZeroLine)
{
    struct Case {
        int32_t v;
        int32_t top;
        int32_t height;
    };
    for (const Case& c :
         {Case{4, 56, 4}, Case{5, 54, 5}, Case{0, 60, 1}, Case{-5, 60, 6}, Case{48, 12, 48}, Case{-48, 60, 49}}) {
        int32_t top = 0;
        int32_t height = 0;
        GeqBar_Rows(0, c.v, &top, &height);
        EXPECT_EQ(top, c.top) << c.v;
        EXPECT_EQ(height, c.height) << c.v;
    }
}

// Pixels of the curve colour inside the plot, and of the bar image's blue, after a repaint.
struct PlotPixels {
    int curve = 0;
    int cursorStrip = 0;
    int bars = 0;
};
// Reads the screen as it stands, so the caller has to have the page painted first. The curve is
// counted over the plot area, the bars in one small window where band 3 is known to have a bar.
PlotPixels CountPlot()
{
    PlotPixels n;
    for (int y = 26; y < 146; ++y) {
        for (int x = 22; x < 307; ++x) {
            const uint32_t p = Lcd_GetPixel(x, y);
            n.curve += p == 0x4FFE ? 1 : 0;
        }
    }
    // The bar of band 3 (x 53..58) shows 2 dB: rows 78..85 carry the bar image there, which is
    // blue where the plot and its lines are greys.
    for (int y = 78; y < 86; ++y) {
        for (int x = 53; x < 59; ++x) {
            const uint32_t p = Lcd_GetPixel(x, y);
            // Pixels are RGB565: the low five bits are blue and the top five red. In a grey the
            // two are close together, so a lead of more than 6 means blue. The curve colour 0x4FFE
            // has red 9 and blue 30 and would pass as well, so it is excluded by name.
            n.bars += int(p & 0x1F) - int(p >> 11) > 6 && p != 0x4FFE ? 1 : 0;
        }
    }
    return n;
}

TEST_F(GraEqPageTest, GraphModesShowBarsCurveOrBoth)
{
    // A gain of 8 is the 2 dB bar that CountPlot looks for, so the bar count depends on this band
    // and this value.
    SetDeviceGain(0, 3, 8);
    SetDeviceGain(0, 20, -12);
    PlotPixels seen[3];
    for (int mode = 0; mode < 3; ++mode) {
        SetGraphMode(mode);
        // The page is left and shown again for each mode, so that it is built up anew with that
        // mode and nothing drawn in the previous one is counted.
        Key(PanelKey_Page0);
        ShowGraEq();
        Ui_Send(Root(), UiMsg_Update, 0, 0, 0);
        seen[mode] = CountPlot();
    }
    EXPECT_EQ(seen[0].curve, 0) << "Bars: no curve";
    EXPECT_GT(seen[0].bars, 0);
    // The scanned area is 285 columns wide. Asking for more than 200 curve pixels demands a line
    // across most of it without fixing its exact shape.
    EXPECT_GT(seen[1].curve, 200) << "Curve";
    EXPECT_EQ(seen[1].bars, 0) << "Curve: the bars are hidden";
    EXPECT_GT(seen[2].curve, 200) << "Bars & curve";
    EXPECT_GT(seen[2].bars, 0);
}

TEST_F(GraEqPageTest, ClicksFocusFieldsAndACurrentChannelChangeRebindsTheBars)
{
    ShowGraEq();
    EXPECT_EQ(GraEqPage_HitTest(100, 175), 1);
    EXPECT_EQ(GraEqPage_FocusedId(), GraEqId_Gain(0, 0));
    EXPECT_EQ(GraEqPage_HitTest(300, 180), 1);
    EXPECT_EQ(GraEqPage_FocusedId(), GraEqId_LowCut(0));
    // A click that is not taken must also leave the focus alone, here on the low cut field from
    // the click before.
    EXPECT_EQ(GraEqPage_HitTest(150, 100), 0) << "the plot takes no click";
    EXPECT_EQ(GraEqPage_FocusedId(), GraEqId_LowCut(0));
    Enc(PanelEncoder_2, 3);
    // Channel 5's gain is written while channel 0 is still current, so the switch has to bring the
    // shown value up to date as well as rebind the bars.
    SetDeviceGain(5, 18, -9);
    SetCurrentChannel(5);
    EXPECT_EQ(GeqCursor(), 18) << "the cursor stays where it was";
    // Pointers are compared, not values: a bar still bound to channel 0 would edit the wrong
    // channel. The gain field below must follow in the same way.
    EXPECT_EQ(GraEqPage.editor.bar[18].object, &EqParams.graEqGain[GraEqIndex(5, 18)].head);
    EXPECT_EQ(ShownGain(5, 18), -9);
    EXPECT_EQ(GraEqPage.field[GraEqField_Gain].model, &EqParams.graEqGain[GraEqIndex(5, 18)].head);
}

TEST_F(GraEqPageTest, GraphicEqOnObjectsAnswerTheirChannel)
{
    for (int ch : {0, 1, 63}) {
        EXPECT_EQ(Ui_Send(&EqParams.graEqOn[ch].head, UiMsg_Get, UiProp_Channel, 0, 0), ch);
    }
    // The lookup by id must return the very object the page uses, not a second one whose value
    // could drift from it.
    EXPECT_EQ(EqParamStore_Model(GraEqId_On(7)), &EqParams.graEqOn[7]) << "one set of objects";
}

// Runs of columns (or rows) holding ink, split where at least `gap` blank ones lie between:
// {first, last} of each.
std::vector<std::pair<int, int>> InkRuns(const std::vector<bool>& ink, int gap)
{
    std::vector<std::pair<int, int>> runs;
    // Starting at gap lets the first ink open a run. With a gap of 2, ink at 0, 1, 3 and 6 gives
    // {0, 3} and {6, 6}: one blank at 2 joins, two blanks at 4 and 5 split.
    int blank = gap;
    for (int i = 0; i < int(ink.size()); ++i) {
        if (!ink[size_t(i)]) {
            ++blank;
            continue;
        }
        if (blank >= gap || runs.empty()) {
            runs.push_back({i, i});
        }
        runs.back().second = i;
        blank = 0;
    }
    return runs;
}

// The page art's scale read back from the screen against the bars as they are drawn: each
// frequency label centred under the bar of its octave band (31 Hz, 63 Hz, .. 16 kHz: every third
// band), each dB number beside the plot on the row a bar's end reaches at that level.
TEST_F(GraEqPageTest, TheScaleSitsOnTheColumnsAndRowsTheBarsReach)
{
    // Bars alone are drawn, since the curve would add ink of its own to the rows read below.
    SetGraphMode(0);
    for (int b = 0; b < kGeqBands; ++b) {
        // With all bands at the same boost, one row of pixels cuts through every bar.
        SetDeviceGain(0, b, 6 * kGeqRowsPerDb);
    }
    ShowGraEq();
    Ui_Send(Root(), UiMsg_Update, 0, 0, 0);
    const UiRect& p = kGeqPlot;
    // The page's background colour, taken in the left margin below the plot. Whatever differs from
    // it outside the plot counts as ink.
    const uint32_t body = Lcd_GetPixel(2, p.y + p.h + 8);

    // Bars: every run of non-plot pixels on a row all bars cover at +6 dB.
    const uint32_t plot = Lcd_GetPixel(p.x + 8, p.y + p.h - 4);
    std::vector<bool> barInk;
    for (int x = 0; x < kLcdWidth; ++x) {
        // Eight rows above the zero line is the 2 dB level, well inside bars of 6 dB. Columns
        // outside the plot count as blank.
        barInk.push_back(x >= p.x && x < p.x + p.w && Lcd_GetPixel(x, GeqBar_LevelRow(0) - 8) != plot);
    }
    const auto bars = InkRuns(barInk, 1);
    // The counts are asserted, not just expected, because the loops below index the bars by label
    // and band number.
    ASSERT_EQ(bars.size(), size_t(kGeqBands));

    // Labels: ink between the plot's lower edge and the fields.
    std::vector<bool> labelInk(kLcdWidth, false);
    int labelTop = kLcdHeight;
    for (int y = p.y + p.h + 1; y < 171; ++y) {
        for (int x = 0; x < kLcdWidth; ++x) {
            if (Lcd_GetPixel(x, y) != body) {
                labelInk[size_t(x)] = true;
                labelTop = std::min(labelTop, y);
            }
        }
    }
    // A gap of 4 keeps the characters of one label together while neighbouring labels stay apart.
    // Ten labels at every third band end at band 27.
    const auto labels = InkRuns(labelInk, 4);
    ASSERT_EQ(labels.size(), 10u);
    EXPECT_GE(labelTop, p.y + p.h + 2) << "the labels stand clear of the plot's edge";
    for (size_t k = 0; k < labels.size(); ++k) {
        const auto& bar = bars[3 * k];
        // First plus last is twice the centre, which avoids half pixels, so the tolerance of 2
        // means one pixel. A bar on 53..58 sums to 111 and a label on 52..60 to 112, which passes.
        EXPECT_LE(std::abs((labels[k].first + labels[k].second) - (bar.first + bar.second)), 2)
            << "label " << k << " at " << labels[k].first << ".." << labels[k].second << ", bar " << bar.first << ".."
            << bar.second;
    }

    // dB numbers: ink left of the plot, in rows; then where a bar ends at each level.
    std::vector<bool> numberInk;
    for (int y = 0; y < kLcdHeight; ++y) {
        bool any = false;
        // The rows down to 18 are left out, as is the column next to the plot, so that neither
        // counts as part of a number.
        for (int x = 0; x < p.x - 1 && y > 18 && y < p.y + p.h + 1; ++x) {
            any = any || Lcd_GetPixel(x, y) != body;
        }
        numberInk.push_back(any);
    }
    const auto numbers = InkRuns(numberInk, 2);
    const int levels[] = {12, 6, 0, -6, -12};
    ASSERT_EQ(numbers.size(), std::size(levels));
    constexpr int kBand = 10;
    const int column = (bars[kBand].first + bars[kBand].second) / 2;
    // The levels run from the top down, in the order in which the runs of rows were found.
    for (size_t i = 0; i < std::size(levels); ++i) {
        SetDeviceGain(0, kBand, levels[i] * kGeqRowsPerDb);
        Ui_Send(Root(), UiMsg_Update, 0, 0, 0);
        int top = -1;
        int bottom = -1;
        for (int y = p.y; y < p.y + p.h; ++y) {
            // The bar image is blue; the plot and its lines are greys.
            const uint32_t c = Lcd_GetPixel(column, y);
            if (int(c & 0x1F) - int(c >> 11) > 6) {
                top = top < 0 ? y : top;
                bottom = y;
            }
        }
        // A cut hangs down from the zero line, so its end is the lowest blue row; a boost ends at
        // the highest. At 0 dB the bar is a single row and both are the same.
        const int reached = levels[i] < 0 ? bottom : top;
        EXPECT_LE(std::abs((numbers[i].first + numbers[i].second) - 2 * reached), 2)
            << levels[i] << " dB: number at " << numbers[i].first << ".." << numbers[i].second << ", bar end "
            << reached;
    }
}

}  // namespace
}  // namespace geqtest
