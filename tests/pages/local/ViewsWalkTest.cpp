// A seeded walk of keys, encoder turns, clicks and OKs over the Global and Local views of a
// populated cluster (linked pairs, shared inputs, empty inputs, both I/O modes): nothing reaches
// outside a table, and the view keeps its slots and current channel in range.
#include "../views/ViewsFixture.h"

#include "pages/global/GlobalView.h"
#include "pages/global/IoSettingsPage.h"
#include "pages/local/LocalView.h"

#include <random>

namespace viewstest {
namespace {

int32_t g_mode = 0;
int32_t Mode() { return g_mode; }
void Unit(char* out, size_t size) { Ui_CopyText(out, size, "Rack"); }
void NoSelection(int32_t, const int32_t*) {}
int32_t NoMap(int32_t, const char*, int32_t) { return 0; }
int32_t NoDefaultMap() { return 0; }

class ViewsWalkTest : public ViewsTest {
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        LocalView_SetHooks({&Mode, &Unit, &NoSelection});
        IoSettings_SetActions({&NoMap, &NoDefaultMap});
    }
    void TearDown() override
    {
        LocalView_SetHooks({});
        IoSettings_SetActions({});
        ViewsTest::TearDown();
    }
};

TEST_F(ViewsWalkTest, ASeededWalkOverBothViewsStaysInRange)
{
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
        // The cluster as a device refresh would leave it; refreshes from the (empty) device model
        // during the walk are followed by it again.
        auto populate = [&] {
            for (int ch = 0; ch < 64; ++ch) {
                const bool present = pick(3) != 0;
                ChannelPresent.elements[ch].value = present ? 1 : 0;
                ChannelInput.elements[ch].value = present ? pick(8) : (ch % 2 == 0 ? -2 : -1);
                Ui_CopyText(ChannelInput.elements[ch].text, kStatusNameSize, pick(2) == 0 ? "Rack" : "Other");
                ::PairLink.elements[ch].value = pick(4) == 0 ? 1 : 0;
            }
        };
        populate();
        g_mode = static_cast<int32_t>(seed % 2);
        const int keys[] = {PanelKey_Ok,
                            PanelKey_Up,
                            PanelKey_Down,
                            PanelKey_Left,
                            PanelKey_Right,
                            PanelKey_Page0 + UiPage_LocalView,
                            PanelKey_Page0 + UiPage_GlobalView};
        for (int step = 0; step < 1500; ++step) {
            switch (pick(5)) {
            case 0:
            case 1: Key(keys[pick(7)]); break;
            case 2:
                Ui_Send(Root(), UiMsg_Encoder, pick(2) == 0 ? PanelEncoder_Value : PanelEncoder_Wheel, pick(41) - 20,
                        0);
                break;
            case 3:
                if (Ui_ShownPage(Root(), nullptr) == UiPage_GlobalView) {
                    GlobalViewGroup_HitTest(pick(330) - 5, pick(250) - 5);
                } else {
                    LocalViewGroup_HitTest(pick(330) - 5, pick(250) - 5);
                }
                break;
            default:
                Ui_Send(Root(), UiMsg_Update, pick(66), 0, 0);
                populate();
                break;
            }
            ASSERT_GE(Ui_CurrentChannel(), 0) << seed << " step " << step;
            ASSERT_LT(Ui_CurrentChannel(), 64) << seed << " step " << step;
            for (int k = 0; k < kLocalInputs; ++k) {
                const int32_t slot = LocalView_Slot(k);
                ASSERT_TRUE(slot >= -1 && slot < 64) << seed << " step " << step;
            }
        }
        Ui_Send(UiBuild_Keyboard(), UiMsg_Cancel, 0, 0, 0);
    }
}

}  // namespace
}  // namespace viewstest
