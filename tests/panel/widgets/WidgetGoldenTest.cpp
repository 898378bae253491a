// Composed screens of every widget kind, drawn with the real images and fonts, compared pixel for
// pixel with the pictures committed under tests/panel/golden. On a mismatch the actual picture
// and a difference picture go to build/test-artifacts; UPDATE_GOLDENS=1 rewrites the goldens.
#include "WidgetScreens.h"
#include "panel/PanelTestSupport.h"

#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"
#include "panel/widgets/ScreenPainter.h"

#include "support/Golden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The frame buffer as the pictures hold it: 24-bit RGB, one byte per channel.
class WidgetGoldenTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
    }
    void TearDown() override
    {
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
};

TEST_P(WidgetGoldenTest, ScreenMatchesItsGoldenPicture)
{
    const std::string name = std::string("widgets-") + WidgetScreens_Name(GetParam());
    ASSERT_TRUE(WidgetScreens_Draw(GetParam()));
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_Screen()));
}

INSTANTIATE_TEST_SUITE_P(Screens, WidgetGoldenTest, ::testing::Range(0, kWidgetScreenCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(WidgetScreens_Name(info.param));
                         });

}  // namespace
