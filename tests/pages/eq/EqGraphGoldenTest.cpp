// The Channel page's response graph as users see it: the page background with the final curve of
// a channel drawn over it, for a flat channel, a busy parametric EQ, each graphic-EQ style and a
// low cut. Compared cell for cell with the pictures under tests/pages/golden; on a mismatch the
// actual and a difference picture go to build/test-artifacts; UPDATE_GOLDENS=1 rewrites them.
#include "pages/eq/EqGraph.h"

#include "panel/PanelTestSupport.h"
#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include "support/Golden.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The picture covers the graph's plot with a margin of the page around it.
constexpr UiRect kArea{12, 24, 305, 80};

struct Scene {
    const char* name;
    std::array<PeqBand, kEqParametricBands> bands;
    std::array<int, kGraphicEqBands> gains;
    int style;
    int lowCut;
};

constexpr PeqBand kOff{0, 0, 0, kEqTypeOff};
constexpr std::array<PeqBand, 6> kNoBands{kOff, kOff, kOff, kOff, kOff, kOff};
// A smile with a dip in the middle and a narrow lift near the top.
constexpr std::array<int, 29> kGeqShape{24,  20,  16,  12,  8,   4,  0,  -4, -8, -12, -16, -20, -24, -28, -32,
                                        -28, -24, -20, -16, -12, -8, -4, 0,  4,  8,   24,  48,  24,  0};

std::vector<Scene> Scenes()
{
    std::vector<Scene> s;
    s.push_back({"flat", kNoBands, {}, 0, -1});
    s.push_back(
        {"busy-parametric",
         {PeqBand{36, 80, 18, kEqTypeShelf},  // low shelf +9 dB
          PeqBand{-48, 170, 10, kEqTypePeak}, PeqBand{0, 272, 0, kEqTypeNotch}, PeqBand{40, 330, 4, kEqTypePeak},
          PeqBand{-60, 410, 22, kEqTypePeak}, PeqBand{-24, 440, 14, kEqTypeShelf}},  // high shelf -6 dB
         {},
         0,
         -1});
    for (int style = 0; style < 4; ++style) {
        static const char* names[] = {"graphic-style-0", "graphic-style-1", "graphic-style-2", "graphic-style-3"};
        s.push_back({names[style], kNoBands, kGeqShape, style, -1});
    }
    s.push_back({"low-cut", kNoBands, {}, 0, 112});
    return s;
}

class EqGraphGoldenTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        EqResponseEngine_Reset();
        EqGraphs_ResetForTest();
        EqGraphs_Setup();
    }
    void TearDown() override
    {
        EqGraphs_ResetForTest();
        EqResponseEngine_Reset();
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
};

TEST_P(EqGraphGoldenTest, ChannelPageGraphMatchesItsGoldenPicture)
{
    const Scene scene = Scenes()[size_t(GetParam())];
    const int ch = 5;
    EqResponse_FinalCurve(ch, scene.bands, scene.gains, scene.style, scene.lowCut,
                          EqGraph_Curve(&FinalResponseGraph, ch));
    // As the Channel page draws it: its background, the plot restored, then the curve.
    Ui_Paint(UiMsg_Paint, PaintReq_Background, 1, 0);
    UiRect plot{22, 33, 285, 61};
    Ui_Paint(UiMsg_Paint, PaintReq_RestoreBackground, 0, Ui_Word(&plot));
    EqGraph_DrawCurve(&FinalResponseGraph, ch);

    const std::string name = std::string("channel-graph-") + scene.name;
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_ScreenArea(kArea.x, kArea.y, kArea.w, kArea.h)));
}

INSTANTIATE_TEST_SUITE_P(Scenes, EqGraphGoldenTest, ::testing::Range(0, int(Scenes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string n = Scenes()[size_t(info.param)].name;
                             for (char& c : n) {
                                 c = c == '-' ? '_' : c;
                             }
                             return n;
                         });

}  // namespace
