// The channel each top-level page edits, as the root asks for it (its target of a parameter step
// from the desktop or a console): every page of the program edits the current channel, except the
// Local view and the Group page, which answer a channel of their own.
#include "PagesFixture.h"

#include "pages/PagesProgram.h"

#include <gtest/gtest.h>

namespace {

using pagestest::PageKey;

class PageChannelTest : public pagestest::PagesTest {
protected:
    void Customise(UiBuildHooks& hooks) override { PagesProgram_FillBuildHooks(&hooks); }
};

TEST_F(PageChannelTest, EveryPageButTheLocalViewAndTheGroupEditsTheCurrentChannel)
{
    for (const int32_t channel : {9, 62}) {
        SetCurrentQuiet(channel);
        ASSERT_EQ(Ui_CurrentChannel(), channel);
        for (int page = 0; page < UiPage_Count; ++page) {
            if (page == UiPage_LocalView || page == UiPage_Group) {
                continue;
            }
            Key(PageKey(page));
            ASSERT_EQ(Ui_ShownPage(Root(), nullptr), page);
            EXPECT_EQ(Ui_Send(Ui_ShownTopLevelPage(), UiMsg_Get, UiProp_PageChannel, 0, 0), channel) << "page " << page;
        }
    }
}

}  // namespace
