// The text-fit check that every golden comparison of this suite runs (support/TextFit.h), and
// the check itself: a text too wide or too tall for its field is found, one that fits is not.
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "support/ScratchFolder.h"
#include "support/TextFit.h"
#include "PageSheet.h"
#include "panel/PanelTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct TextFitEnvironment : ::testing::Environment {
    void SetUp() override { TextFit_Install(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TextFitEnvironment);

TEST(TextFit, FindsTextsTooWideOrTooTallForTheirField)
{
    TextFit_Check("before");
    const char* font = Font_Path(0);
    Font_DrawText(font, "Threshold", 10, 10, 200, 24, 0, 0);
    Font_DrawText(font, "-30.0dB", 10, 30, 200, 44, 0, 1);
    EXPECT_TRUE(TextFit_Check("fits"));
    Font_DrawText(font, "Threshold", 10, 10, 40, 24, 0, 0);
    EXPECT_FALSE(TextFit_Check("too wide"));
    Font_DrawText(font, "-30.0dB", 180, 30, 200, 44, 0, 1);
    EXPECT_FALSE(TextFit_Check("too wide on the right"));
    Font_DrawText(font, "High", 10, 10, 200, 18, 0, 0);
    EXPECT_FALSE(TextFit_Check("too low"));
    EXPECT_TRUE(TextFit_Check("nothing new"));
}

// Every top-level page of the real build drawn once: every value of every field it shows, all
// values of the field's range and not only the one on the screen, fits the field.
TEST(TextFit, EveryValueOfEveryFieldOnEveryPageFitsItsField)
{
    paneltest::UseEmbedded();
    ScratchFolder root;
    PageSheet sheet;
    std::string error;
    ASSERT_TRUE(PageSheet_Draw(root.Path(), &sheet, &error)) << error;
    EXPECT_TRUE(TextFit_Check("every page"));
}

}  // namespace
