// A page paint draws only the cells where its picture changed. That must never show anything a
// complete paint would not: on every page family, after each of a run of changes arriving as
// they do in use (the device's model set, its notification queued and drained on the window's
// side, then the painter's and the display's flush), the cells are compared with a complete
// paint of the same page. And a notification that changes nothing shown writes no cell.
#include "PagesFixture.h"

#include "device/bridge/ParamBridge.h"
#include "device/notify/UiNotify.h"
#include "pages/PagesProgram.h"
#include "pages/channel/ChannelPage.h"
#include "pages/geq/GraEqPage.h"
#include "pages/peq/DynGraph.h"
#include "pages/peq/ParEqPage.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

namespace {

using pagestest::PageKey;

std::vector<uint32_t> Cells() { return std::vector<uint32_t>(Lcd_Cells(), Lcd_Cells() + kLcdWidth * kLcdHeight); }

int64_t WrittenCells()
{
    int64_t n = 0;
    const LcdRegion& w = Lcd_Written();
    for (int i = 0; i < w.count; ++i) {
        n += int64_t{w.rect[i].x1 - w.rect[i].x0 + 1} * (w.rect[i].y1 - w.rect[i].y0 + 1);
    }
    return n;
}

// The first differing cell, as "x,y", or "" when the frames are equal.
std::string FirstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) {
            return std::to_string(i % kLcdWidth) + "," + std::to_string(i / kLcdWidth);
        }
    }
    return "";
}

struct Step {
    const char* what;
    std::function<void()> run;
};

// A unit's change of the current channel: the model's value, then its notification.
void UnitSets(int32_t id, int32_t value)
{
    ParamBridge_Set(static_cast<uint32_t>(id), value);
    UiPanel_PostNotify(0);
}

const std::vector<Step>& Steps()
{
    static const std::vector<Step> steps = {
        {"a notification that changes nothing", [] { UiPanel_PostNotify(0); }},
        {"a graphic band's gain", [] { UnitSets(GraEqId_Gain(0, 12), 20); }},
        {"a parametric band's gain and frequency",
         [] {
             UnitSets(ParEqId_Type(0, 2), 2);
             UnitSets(ParEqId_Gain(0, 2), 24);
             UnitSets(ParEqId_Freq(0, 2), 300);
         }},
        {"the dynamic drive", [] { UnitSets(DynEqId_Drive(0), 7); }},
        {"the channel's delay and output level",
         [] {
             UnitSets(ChannelId_Delay(0), 120);
             UnitSets(ChannelId_OutLevel(0), 500);
         }},
        {"a graphic-EQ drag step", [] { GraEqPage_DragBand(5, -30); }},
        {"a parametric graph drag step", [] { ParamBridge_SetPeqPoint(2, -10, 250); }},
        {"the value encoder", [] { Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_4, 2, 0); }},
        // The focus walks each way (over the parametric page's band icons, whose rings touch).
        {"the focus one to the right", [] { Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Right, 0, 0); }},
        {"the focus one more to the right", [] { Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Right, 0, 0); }},
        {"the focus one to the left", [] { Ui_Send(UiRoot_Object(), UiMsg_Key, PanelKey_Left, 0, 0); }},
        {"another channel", [] { Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_Wheel, 1, 0); }},
        {"back to the first channel", [] { Ui_Send(UiRoot_Object(), UiMsg_Encoder, PanelEncoder_Wheel, -1, 0); }},
    };
    return steps;
}

class PartialRepaintTest : public pagestest::PagesTest, public ::testing::WithParamInterface<int> {
protected:
    void Customise(UiBuildHooks& hooks) override { PagesProgram_FillBuildHooks(&hooks); }
    void SetUp() override
    {
        pagestest::PagesTest::SetUp();
        UiNotify_SetHooks({.route = &UiPanel_PostNotify});
        Lcd_Init(nullptr);
        for (int ch = 0; ch < 2; ++ch) {
            SetPresent(ch, 1);
        }
    }
    void TearDown() override
    {
        UiNotify_SetHooks({});
        pagestest::PagesTest::TearDown();
    }
    // What the window's drain does, then the display's flush.
    static void Settle()
    {
        UiPanel_Drain();
        ScreenPainter_Send(UiMsg_Flush, 0, 0, 0);
    }
};

TEST_P(PartialRepaintTest, EveryChangeLeavesTheCellsOfACompletePaint)
{
    Key(PageKey(GetParam()));
    Settle();
    Lcd_Flush();
    for (const Step& step : Steps()) {
        step.run();
        Settle();
        const std::vector<uint32_t> partial = Cells();
        Lcd_Flush();
        ScreenPainter_ForgetPage();
        Ui_Send(Root(), UiMsg_Paint, 0, 0, 0);
        const std::vector<uint32_t> complete = Cells();
        Lcd_Flush();
        EXPECT_EQ(FirstDifference(partial, complete), "") << "after " << step.what;
        // The complete paint is the record the next change is compared with.
    }
}

TEST_P(PartialRepaintTest, ANotificationThatChangesNothingShownWritesNoCell)
{
    Key(PageKey(GetParam()));
    Settle();
    UiPanel_PostNotify(0);
    Settle();
    Lcd_Flush();
    UiPanel_PostNotify(0);
    Settle();
    EXPECT_EQ(WrittenCells(), 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPage, PartialRepaintTest, ::testing::Range(0, static_cast<int>(UiPage_Count)),
                         [](const ::testing::TestParamInfo<int>& info) { return "page" + std::to_string(info.param); });

// One value's change draws its own part of the screen, not the screen: a graphic band its bar,
// the curve and its field; a parametric band's gain reshapes most of the graph, little else.
TEST_F(PartialRepaintTest, OneValueWritesItsOwnPartOfTheScreen)
{
    constexpr int kScreen = kLcdWidth * kLcdHeight;
    for (const auto& [page, id, value, most] : {std::tuple{UiPage_GraEq, GraEqId_Gain(0, 12), 20, kScreen / 2},
                                                std::tuple{UiPage_ParEq, ParEqId_Gain(0, 0), 12, kScreen * 2 / 3},
                                                std::tuple{UiPage_DynEq, DynEqId_Drive(0), 7, kScreen / 2},
                                                std::tuple{UiPage_Channel, ChannelId_Delay(0), 120, kScreen / 2}}) {
        Key(PageKey(page));
        Settle();
        Lcd_Flush();
        UnitSets(id, value);
        Settle();
        EXPECT_GT(WrittenCells(), 0) << page;
        EXPECT_LT(WrittenCells(), most) << page;
        Lcd_Flush();
    }
}

// The parametric graph is part of the page's paint: a band moved a little redraws the part of
// the graph where the curve changed (a gain step a band of rows, a frequency step the columns
// the peak swept), never the whole graph as a redraw of its own would.
TEST_F(PartialRepaintTest, AParametricBandStepRedrawsOnlyWhereTheCurveChanged)
{
    constexpr int kGraph = kParEqGraphRestore.w * kParEqGraphRestore.h;
    Key(PageKey(UiPage_ParEq));
    UnitSets(ParEqId_Type(0, 2), kEqTypePeak);
    UnitSets(ParEqId_Q(0, 2), 40);
    UnitSets(ParEqId_Gain(0, 2), 12);
    UnitSets(ParEqId_Freq(0, 2), 300);
    Settle();
    Lcd_Flush();
    for (const auto& [gain, frequency, most] : {std::tuple{14, 300, kGraph / 4}, std::tuple{14, 310, kGraph}}) {
        ParamBridge_SetPeqPoint(2, gain, frequency);
        Settle();
        EXPECT_GT(WrittenCells(), 0) << gain << " " << frequency;
        EXPECT_LT(WrittenCells(), most) << gain << " " << frequency;
        Lcd_Flush();
    }
}

// The dynamic page's band graph is part of the page's paint too: a field's change writes no cell
// of the graph when the graph did not change.
TEST_F(PartialRepaintTest, ADynamicFieldLeavesTheBandGraphUnwritten)
{
    const UiRect g = kDynGraphArea;
    Key(PageKey(UiPage_DynEq));
    Settle();
    Lcd_Flush();
    for (const int32_t drive : {7, 3}) {
        UnitSets(DynEqId_Drive(0), drive);
        Settle();
        EXPECT_GT(WrittenCells(), 0) << drive;
        const LcdRegion& w = Lcd_Written();
        for (int i = 0; i < w.count; ++i) {
            const LcdRect& r = w.rect[i];
            const bool meets = r.x0 < g.x + g.w && r.x1 >= g.x && r.y0 < g.y + g.h && r.y1 >= g.y;
            EXPECT_FALSE(meets) << "drive " << drive << " wrote " << r.x0 << "," << r.y0 << ".." << r.x1 << "," << r.y1;
        }
        Lcd_Flush();
    }
}

}  // namespace
