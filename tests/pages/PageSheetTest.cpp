// The README's contact sheet of every page is what panel-snap draws today: a change of any page's
// look fails here until the picture is rewritten (UPDATE_GOLDENS=1) and looked at.
#include "PageSheet.h"

#include "panel/PanelTestSupport.h"
#include "panel/draw/Geometry.h"
#include "support/Golden.h"
#include "support/ScratchFolder.h"

#include <gtest/gtest.h>

TEST(PageSheet, TheReadmePictureOfEveryPageIsWhatTheToolDraws)
{
    paneltest::UseEmbedded();
    ScratchFolder root;
    PageSheet sheet;
    std::string error;
    ASSERT_TRUE(PageSheet_Draw(root.Path(), &sheet, &error)) << error;
    GoldenPicture picture{sheet.width, sheet.height, std::vector<uint8_t>(sheet.cells.size() * 3)};
    for (size_t i = 0; i < sheet.cells.size(); ++i) {
        const uint32_t c = Color_565To888(sheet.cells[i] & 0xFFFF);
        picture.rgb[3 * i] = uint8_t(c >> 16);
        picture.rgb[3 * i + 1] = uint8_t(c >> 8);
        picture.rgb[3 * i + 2] = uint8_t(c);
    }
    EXPECT_TRUE(Golden_Matches(SONVALE_DOCS_PICTURES, "station-pages", picture));
    // Every page was drawn: no screen of the sheet is one flat colour.
    for (int page = 0; page < 12; ++page) {
        const int x0 = 12 + (page % 4) * (320 + 12);
        const int y0 = 26 + (page / 4) * (20 + 240 + 12) + 20;
        int differing = 0;
        const uint32_t first = sheet.cells[size_t(y0) * size_t(sheet.width) + size_t(x0)];
        for (int y = y0; y < y0 + 240; y += 3) {
            for (int x = x0; x < x0 + 320; x += 3) {
                differing += sheet.cells[size_t(y) * size_t(sheet.width) + size_t(x)] != first ? 1 : 0;
            }
        }
        EXPECT_GT(differing, 100) << "page " << page;
    }
}
