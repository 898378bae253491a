// The channel bar as users see it at the bottom of a page: an unlinked present channel with its
// name, colour, icon and meters, and a linked pair with its four small level bars. Compared cell
// for cell with the pictures under tests/pages/golden; UPDATE_GOLDENS=1 rewrites them.
#include "pages/PagesFixture.h"

#include "pages/channel/ChannelBar.h"
#include "panel/draw/Geometry.h"

#include "support/Golden.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pagestest::PagesTest;

constexpr UiRect kArea{0, 190, 320, 50};

void ExpectGolden(const std::string& name)
{
    EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_ScreenArea(kArea.x, kArea.y, kArea.w, kArea.h)));
}

class ChannelBarGoldenTest : public PagesTest {
protected:
    void SetUp() override
    {
        PagesTest::SetUp();
        PageRecord_InitStatic(&page, &PageBase_Proc, nullptr, 1);
        ChannelBar_Create(&bar, nullptr, nullptr, &page.head);
        for (int ch : {4, 5}) {
            SetPresent(ch, 1);
        }
        std::strcpy(ChannelName.elements[4].text, "Lead vocal");
        std::strcpy(ChannelName.elements[5].text, "Backing");
        ChannelColour.elements[4].value = 0x0004;  // red
        ChannelColour.elements[5].value = 0x0016;
        ChannelIcon.elements[4].value = 3;
        ChannelIcon.elements[5].value = 7;
    }
    void Show(int current)
    {
        SetCurrentQuiet(current);
        Ui_Send(&bar.panel.head, UiMsg_Activate, 0, 0, Ui_Word(&ParamNotifyHub.head));
        std::array<uint8_t, 9> bytes{
            static_cast<uint8_t>(-6), static_cast<uint8_t>(-20), 0, static_cast<uint8_t>(-12), 0, 0, 0, 0, 0};
        MeterUi_ApplyMeterData(4, bytes.data());
        bytes = {static_cast<uint8_t>(-30), static_cast<uint8_t>(-3), 0, static_cast<uint8_t>(-30), 0, 0, 0, 0, 0};
        MeterUi_ApplyMeterData(5, bytes.data());
        Ui_Paint(UiMsg_Paint, PaintReq_Background, 1, 0);
        Ui_Send(&bar.panel.head, UiMsg_Paint, 0, 0, 0);
    }
    PageRecord page;
    ChannelBar bar;
};

TEST_F(ChannelBarGoldenTest, UnlinkedChannel)
{
    Show(4);
    ExpectGolden("channel-bar-unlinked");
}

TEST_F(ChannelBarGoldenTest, LinkedPair)
{
    SetLink(4, 1);
    Show(5);
    ExpectGolden("channel-bar-linked");
}

}  // namespace
