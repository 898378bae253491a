// The UI root's own widgets drawn in a built panel with the real images and fonts (the keyboard
// on each pane, the confirm box with each button focused, the status items in each state),
// compared pixel for pixel with the pictures under tests/panel/golden. On a mismatch the actual
// picture and a difference picture go to build/test-artifacts; UPDATE_GOLDENS=1 rewrites them.
#include "RootScreens.h"
#include "panel/PanelTestSupport.h"

#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/widgets/ScreenPainter.h"

#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The frame buffer as the pictures hold it: 24-bit RGB, one byte per channel.
class RootGoldenTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        UiBuild_ResetForTest();
    }
    void TearDown() override
    {
        UiBuild_ResetForTest();
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
};

TEST_P(RootGoldenTest, ScreenMatchesItsGoldenPicture)
{
    const std::string name = std::string("root-") + RootScreens_Name(GetParam());
    ASSERT_TRUE(RootScreens_Draw(GetParam()));
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_Screen()));
}

INSTANTIATE_TEST_SUITE_P(Screens, RootGoldenTest, ::testing::Range(0, kRootScreenCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = RootScreens_Name(info.param);
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
