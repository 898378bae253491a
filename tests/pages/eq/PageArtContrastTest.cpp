// Legibility of the pages measured from their RGB565 values: every graph's curve on the plot fill
// its page background gives it (at least 3:1), field text and hint lines on their fills (at least
// 4.5:1; every text field and label of the built panel, and the colours pages set only while
// painting), by the relative luminance of sRGB. Pairs whose both colours the layout fixes and which
// fall short are listed as such, so the table says which ones a reader meets and why.
//
// Also the seams: where the widgets' fills meet the page art, the art must have the fill's colour.
// Images keep 5 bits of green, so a fill with the lowest green bit set can never be met exactly;
// the only near-colour edges left in the golden pictures must be those fills.
#include "pages/PagesFixture.h"
#include "pages/PagesProgram.h"
#include "pages/eq/EqGraph.h"
#include "pages/geq/GeqGraph.h"
#include "pages/peq/DynGraph.h"
#include "panel/draw/Tga.h"
#include "panel/widgets/LayoutRow.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/TextWidgets.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

double Linear(int c8)
{
    const double c = c8 / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// The 8-bit channels a colour shows with (the panel's own conversion: bits x 255 / max).
double Luminance(uint32_t c)
{
    const int r = int((c >> 11) & 0x1F) * 255 / 31;
    const int g = int((c >> 5) & 0x3F) * 255 / 63;
    const int b = int(c & 0x1F) * 255 / 31;
    return 0.2126 * Linear(r) + 0.7152 * Linear(g) + 0.0722 * Linear(b);
}

double Contrast(uint32_t a, uint32_t b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour an image shows most often inside a rectangle of it: a plot's fill, whatever grid is
// drawn over it.
uint32_t DominantColour(const char* image, int x, int y, int w, int h)
{
    TgaHeader header{};
    const uint8_t* pixels = nullptr;
    if (Tga_Find(image, &header, &pixels) == 0) {
        ADD_FAILURE() << image << " is not embedded";
        return 0;
    }
    std::map<uint32_t, int> count;
    for (int r = y; r < y + h; ++r) {
        for (int c = x; c < x + w; ++c) {
            const size_t at = (size_t(header.height - 1 - r) * header.width + size_t(c)) * 2;
            ++count[Tga_PixelTo565(uint16_t(pixels[at] | (pixels[at + 1] << 8)))];
        }
    }
    std::pair<uint32_t, int> best{0, -1};
    for (const auto& e : count) {
        if (e.second > best.second) {
            best = e;
        }
    }
    return best.first;
}

TEST(PageArtContrast, EveryGraphCurveStandsOutOnItsPlotFill)
{
    EqGraphs_ResetForTest();
    EqGraphs_Setup();
    struct Case {
        const char* page;
        const EqGraph* graph;
    };
    for (const Case& k : {Case{"Channel", &FinalResponseGraph}, Case{"Par_eq", &ParEqGraph},
                          Case{"Gra_eq", &GraEqGraph}, Case{"All", &GraEqGraph}, Case{"Group", &GraEqGraph}}) {
        const UiRect& p = k.graph->plot;
        const uint32_t fill = DominantColour(k.page, p.x, p.y, p.w, p.h);
        EXPECT_GE(Contrast(k.graph->colour, fill), 3.0)
            << k.page << ": curve " << std::hex << k.graph->colour << " on " << fill;
    }
    // The dynamic-EQ pages' reduction regions and blocks are copied from their own sheets onto the
    // empty graph.
    const UiRect& a = kDynGraphArea;
    const uint32_t back = DominantColour("DynGrBk0", 0, 0, a.w, a.h);
    for (const char* sheet : {"DynGrBk1", "DynGrBk2"}) {
        EXPECT_GE(Contrast(DominantColour(sheet, 0, 0, a.w, a.h), back), 3.0) << sheet;
    }
    EqGraphs_ResetForTest();
}

// One pixel of an embedded image, in RGB565.
uint32_t ImagePixel(const char* image, int x, int y)
{
    TgaHeader header{};
    const uint8_t* pixels = nullptr;
    if (Tga_Find(image, &header, &pixels) == 0) {
        ADD_FAILURE() << image << " is not embedded";
        return 0;
    }
    const size_t at = (size_t(header.height - 1 - y) * header.width + size_t(x)) * 2;
    return Tga_PixelTo565(uint16_t(pixels[at] | (pixels[at + 1] << 8)));
}

// The scales drawn on the plots: the graphic-EQ family's dB lines (every other pixel, so the first
// one right of the plot's edge is inked) and 0 dB line, stronger than the others; the dynamic-EQ
// graph's numbers on their patches.
TEST(PageArtContrast, TheScalesOnThePlotsReadAtThreeToOne)
{
    const UiRect& p = kGeqPlot;
    for (const char* page : {"Gra_eq", "All", "Group"}) {
        const uint32_t fill = DominantColour(page, p.x, p.y, p.w, p.h);
        const double zero = Contrast(ImagePixel(page, p.x + 1, GeqBar_LevelRow(0)), fill);
        for (int db : {12, 6, -6, -12}) {
            const double line = Contrast(ImagePixel(page, p.x + 1, GeqBar_LevelRow(db)), fill);
            EXPECT_GE(line, 3.0) << page << " " << db << " dB line";
            EXPECT_GT(zero, line) << page << ": the 0 dB line is the stronger";
        }
    }
    const uint32_t back = DominantColour("DynGrBk0", 0, 0, kDynGraphArea.w, kDynGraphArea.h);
    for (int k = 0; k < kDynScaleMarks; ++k) {
        const UiRect patch = DynScale_Patch(k);
        double best = 1.0;
        for (int y = patch.y; y < patch.y + patch.h; ++y) {
            for (int x = patch.x; x < patch.x + patch.w; ++x) {
                best = std::max(best, Contrast(ImagePixel("DynGrBk0", x, y), back));
            }
        }
        EXPECT_GE(best, 3.0) << "the number of scale mark " << k;
    }
}

struct TextPair {
    const char* where;
    uint32_t text;
    uint32_t fill;
    bool fixedByLayout;  // both colours fixed by the layout, and short of 4.5:1
};

// Field text on its fill and the hint lines: the colours pages set only while painting (greyed,
// refused, focused), the common ones, and the pairs the layout fixes short of 4.5:1, which the
// walk over the built panel below accepts only from this table.
const TextPair kTextPairs[] = {
    {"value fields of every page (0x0841 on 0xFFFE)", 0x0841, 0xFFFE, false},
    {"focused value field", 0x0841, 0x07E0, false},
    {"channel name in the channel bar", 0xFFFE, 0x630C, false},
    {"name of an absent channel in the channel bar", 0xBDF7, 0x630C, true},
    {"channel title and title labels (Setup, Utility)", 0x19FE, 0xFFFE, false},
    {"Utility hint line on the panel body", 0x19FE, 0xBDF7, true},
    {"Setup hint line", 0x19FE, 0xFFFE, false},
    {"Setup item greyed by the lock", 0xA534, 0xFFFE, true},
    {"confirm box lines", 0x0841, 0xFFE0, false},
    {"Store menu item allowed", 0xFFFF, 0x630C, false},
    {"Store menu item refused", 0xBDF7, 0x630C, true},
    {"Recall list cell", 0x6B6D, 0xFFFE, false},
    {"Store page header, the focused label (white on the header's red focus)", 0xFFFF, 0xF020, true},
    {"status strip I/O item in error (\"CLOCK ERROR\")", 0xFFFE, 0xF020, true},
    {"status strip I/O item, other states", 0x0841, 0xFFE0, false},
};

TEST(PageArtContrast, FieldTextAndHintLinesAreLegibleOrFixedByTheLayout)
{
    for (const TextPair& t : kTextPairs) {
        const double ratio = Contrast(t.text, t.fill);
        if (t.fixedByLayout) {
            // Listed only while it really falls short, so the table stays true.
            EXPECT_LT(ratio, 4.5) << t.where << " reaches " << ratio << ": no longer an exception";
        } else {
            EXPECT_GE(ratio, 4.5) << t.where << ": " << ratio;
        }
    }
}

TEST(PageArtContrast, ContrastOfKnownPairs)
{
    EXPECT_NEAR(Contrast(0x0000, 0xFFFF), 21.0, 1e-9);
    EXPECT_NEAR(Contrast(0xFFFF, 0xFFFF), 1.0, 1e-9);
    EXPECT_NEAR(Contrast(0x630C, 0xBDF7), Contrast(0xBDF7, 0x630C), 1e-12);
}

// Two neighbouring pixels that differ only by the lowest green bit are a seam: art in a colour
// next to a fill's. Images cannot show an odd green, so where the layout fills in one (the panel
// body 0xBDF7, the channel number's field 0x632F) the art meets it with a deliberate edge or a
// clearly different colour, never the nearest colour it can show.
TEST(PageArtSeams, NoGoldenPageHasArtInANearColourOfAFill)
{
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PANEL_GOLDEN_DIR)) {
        if (entry.path().extension() != ".png") {
            continue;
        }
        GoldenPicture picture;
        ASSERT_TRUE(Golden_ReadPng(entry.path().string(), &picture)) << entry.path();
        ++pictures;
        std::set<std::pair<uint32_t, uint32_t>> seams;
        // Back to RGB565 (the pictures hold each field widened by x 255 / max).
        auto at = [&](int x, int y) {
            const uint8_t* p = &picture.rgb[(size_t(y) * size_t(picture.width) + size_t(x)) * 3];
            const uint32_t r = (p[0] * 31u + 127u) / 255u;
            const uint32_t g = (p[1] * 63u + 127u) / 255u;
            const uint32_t b = (p[2] * 31u + 127u) / 255u;
            return (r << 11) | (g << 5) | b;
        };
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                for (const auto& [nx, ny] : {std::pair{x + 1, y}, std::pair{x, y + 1}}) {
                    if (nx >= picture.width || ny >= picture.height) {
                        continue;
                    }
                    const uint32_t a = at(x, y);
                    const uint32_t b = at(nx, ny);
                    if ((a ^ b) == 0x20) {
                        seams.insert({std::min(a, b), std::max(a, b)});
                    }
                }
            }
        }
        for (const auto& [even, odd] : seams) {
            ADD_FAILURE() << entry.path().filename() << ": art in 0x" << std::hex << even << " meets the fill 0x"
                          << odd;
        }
    }
    EXPECT_GT(pictures, 0);
}

}  // namespace

namespace {

class PageTextContrast : public pagestest::PagesTest {
protected:
    void Customise(UiBuildHooks& hooks) override { PagesProgram_FillBuildHooks(&hooks); }
};

// Walks the whole built panel (every page the programs build) and checks each text field and
// label: its text colour on its own fill. Rows that draw no text (frame only, the channel digits'
// images, rows painted by their own procedure) are passed over.
TEST_F(PageTextContrast, EveryTextFieldOfEveryPageReadsOnItsFill)
{
    std::set<std::pair<uint32_t, uint32_t>> fixed;
    for (const TextPair& t : kTextPairs) {
        if (t.fixedByLayout) {
            fixed.insert({t.text, t.fill});
        }
    }
    std::set<std::pair<uint32_t, uint32_t>> checked;
    std::set<UiObject*> counted;
    // Each page shown in turn, so that what its activation sets (colours by presence) is set.
    for (int page = 0; page < UiPage_Count; ++page) {
        Show(page);
        std::set<UiObject*> seen;
        std::vector<UiObject*> stack{Root()};
        while (!stack.empty()) {
            UiObject* o = stack.back();
            stack.pop_back();
            for (; o != nullptr && seen.insert(o).second; o = o->next) {
                if (o->firstChild != nullptr) {
                    stack.push_back(o->firstChild);
                }
                const bool label = o->proc == &LabelBox_Proc || o->baseProc == &LabelBox_Proc;
                const bool field = o->proc == &ValueField_Proc || o->baseProc == &ValueField_Proc;
                // Hidden, or not laid out yet (a box's lines before it is opened): nothing shows.
                if ((!label && !field) || Ui_Send(o, UiMsg_Get, UiProp_Hidden, 0, 0) != 0 ||
                    Ui_Send(o, UiMsg_Get, UiProp_Width, 0, 0) <= 0 || Ui_Send(o, UiMsg_Get, UiProp_Height, 0, 0) <= 0) {
                    continue;
                }
                const LayoutRow* row = nullptr;
                Ui_SendPointer(o, UiMsg_Get, UiProp_Layout, 0, &row);
                if (field && (row == nullptr || row->style == 0 || row->style == 2 ||
                              row->style == PaintReq_ChannelNumber || row->style == PaintReq_ChannelNumberSmall)) {
                    continue;
                }
                counted.insert(o);
                const auto ink = uint32_t(Ui_Send(o, UiMsg_Get, UiProp_TextColour, 0, 0));
                // A focused field is filled with its focus colour.
                const bool focused = Ui_Send(o, UiMsg_Get, UiProp_Focus, 0, 0) != 0;
                const auto fill = uint32_t(Ui_Send(o, UiMsg_Get, focused ? UiProp_FocusColour : UiProp_ColourA, 0, 0));
                if (!checked.insert({ink, fill}).second || fixed.count({ink, fill}) != 0) {
                    continue;
                }
                EXPECT_GE(Contrast(ink, fill), 4.5) << std::hex << "page " << page << ": text 0x" << ink << " on 0x"
                                                    << fill << " (id 0x" << (row != nullptr ? row->id : -1) << ")";
            }
        }
    }
    // The walk reached the pages' fields, not just the root.
    EXPECT_GT(counted.size(), 150u);
    EXPECT_GE(checked.size(), 4u);
}

}  // namespace
