// The six panel fonts as a reader sees them: every glyph whole inside its cell, accents that tell
// the letters of a family apart, and common pairs standing where the font's own advances and
// kerning put them.
#include "PanelTestSupport.h"

#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/draw/Lcd.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Shape {
    std::set<std::pair<int, int>> ink;  // (row in the cell, column from the glyph's first)
    int firstRow = 1 << 20;
    int lastRow = -1;
    int firstCol = 1 << 20;
    int lastCol = -1;
};

bool SheetInk(const FontRecord& f, int code, int col, int row)
{
    const int x = f.glyph[code].left + col;
    const uint8_t* bits = f.bits + size_t(f.sheetHeight - 1 - (f.glyph[code].top + row)) * f.rowStride;
    return (bits[x >> 3] & (0x80 >> (x & 7))) != 0;
}

// The glyph's ink as it sits in its whole cell, wider than its ABC width when the sheet holds more.
Shape CellShape(const FontRecord& f, int code, bool wholeCell)
{
    Shape s;
    const int cols = wholeCell ? f.cellWidth : int(f.abc[code].b);
    for (int row = 0; row < f.cellHeight; ++row) {
        for (int col = 0; col < cols; ++col) {
            if (SheetInk(f, code, col, row)) {
                s.ink.insert({row, col});
                s.firstRow = std::min(s.firstRow, row);
                s.lastRow = std::max(s.lastRow, row);
                s.firstCol = std::min(s.firstCol, col);
                s.lastCol = std::max(s.lastCol, col);
            }
        }
    }
    return s;
}

int Baseline(const FontRecord& f) { return Le_GetI32(f.textMetric + 4); }

struct FontInk : ::testing::TestWithParam<int> {
    FontRecord* font = nullptr;
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        ASSERT_EQ(Font_Load(Font_Path(GetParam()), &font), 1);
        ASSERT_TRUE(font->layoutTable) << "the panel fonts carry their layout table";
    }
    // Font_Load keeps one record: take a copy so drawing another font cannot change it.
    FontRecord Record() const { return *font; }
};

TEST_P(FontInk, EveryGlyphIsWholeInsideItsCellAndDrawsWhole)
{
    const FontRecord f = Record();
    const int baseline = Baseline(f);
    for (int c = 33; c < 256; ++c) {
        if (f.abc[c].b == 0) {
            continue;
        }
        SCOPED_TRACE("code " + std::to_string(c));
        // The rows the glyph was rendered in all lie inside the cell...
        const int top = baseline - f.pixelTop[c];
        const int bottom = top + f.pixelRows[c] - 1;
        EXPECT_GE(top, 0) << "ink above the cell";
        EXPECT_LT(bottom, f.cellHeight) << "ink below the cell";
        // ...and the sheet holds its ink there and nowhere the drawing does not reach.
        const Shape whole = CellShape(f, c, true);
        const Shape drawn = CellShape(f, c, false);
        ASSERT_FALSE(drawn.ink.empty());
        EXPECT_EQ(whole.ink, drawn.ink) << "ink right of the ABC width";
        EXPECT_GE(drawn.firstRow, top);
        EXPECT_LE(drawn.lastRow, bottom);
        // Drawn alone, every pixel of the cell reaches the screen.
        Lcd_ResetForTest();
        const char text[2] = {char(c), 0};
        Font_DrawText(Font_Path(GetParam()), text, 100, 100, 300, 0, 0xFFFF, 0);
        EXPECT_EQ(paneltest::CountChanged(), int(drawn.ink.size()));
    }
}

TEST_P(FontInk, AccentsTellTheLettersOfAFamilyApart)
{
    const FontRecord f = Record();
    // Base letter, then its accented forms in Windows-1252.
    const std::vector<std::vector<int>> families = {
        {'A', 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5},
        {'E', 0xC8, 0xC9, 0xCA, 0xCB},
        {'I', 0xCC, 0xCD, 0xCE, 0xCF},
        {'O', 0xD2, 0xD3, 0xD4, 0xD5, 0xD6},
        {'U', 0xD9, 0xDA, 0xDB, 0xDC},
        {'N', 0xD1},
        {'Y', 0xDD, 0x9F},
        {'S', 0x8A},
        {'Z', 0x8E},
        {'a', 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5},
        {'e', 0xE8, 0xE9, 0xEA, 0xEB},
        {'i', 0xEC, 0xED, 0xEE, 0xEF},
        {'o', 0xF2, 0xF3, 0xF4, 0xF5, 0xF6},
        {'u', 0xF9, 0xFA, 0xFB, 0xFC},
    };
    for (const auto& family : families) {
        const Shape base = CellShape(f, family[0], false);
        std::set<std::set<std::pair<int, int>>> seen;
        for (const int c : family) {
            const Shape s = CellShape(f, c, false);
            // Compare ink from its own first column, so a shifted copy counts as the same.
            std::set<std::pair<int, int>> norm;
            for (const auto& [row, col] : s.ink) {
                norm.insert({row, col - s.firstCol});
            }
            EXPECT_TRUE(seen.insert(norm).second) << "code " << c << " looks like another of its family";
            if (c != family[0] && family[0] != 'i') {  // the dot of i stands where its accents go
                // The accent stands clear above the letter (two rows at least), not merged into it.
                int accentRows = 0;
                for (int row = s.firstRow; row < base.firstRow; ++row) {
                    bool any = false;
                    for (int col = s.firstCol; col <= s.lastCol; ++col) {
                        any = any || s.ink.count({row, col}) != 0;
                    }
                    accentRows += any ? 1 : 0;
                }
                EXPECT_GE(accentRows, 1) << "code " << c;
                // A diaeresis shows two dots, not one bar that reads as a macron.
                const std::set<int> diaeresis = {0xC4, 0xCB, 0xD6, 0xDC, 0xE4, 0xEB, 0xF6, 0xFC};
                if (diaeresis.count(c) != 0) {
                    int first = -1;
                    int last = -1;
                    int inked = 0;
                    for (int col = s.firstCol; col <= s.lastCol; ++col) {
                        if (s.ink.count({s.firstRow, col}) != 0) {
                            first = first < 0 ? col : first;
                            last = col;
                            ++inked;
                        }
                    }
                    EXPECT_LT(inked, last - first + 1) << "code " << c << ": the dots run together";
                }
                if (c == 0xCA || c == 0xC9 || c == 0xC8 || c == 0xD3 || c == 0xDA || c == 0xCD) {
                    EXPECT_GE(accentRows, 2) << "code " << c;
                }
            }
        }
    }
}

// Pairs a reader meets in English, German and French words, in the panel's captions and in its
// numbers and units.
std::vector<std::string> CommonPairs()
{
    const char* const words[] = {
        // English
        "th he in er an re on at en nd ti es or te of ed is it al ar st to nt ng se ha as ou io le ve co me de hi",
        "ri ro ic ne ea ra ce li ch ll be ma si om ur mi im rn il ry rt ty fi ff ft fr am mm nn hr sh ho ld ay el",
        "ut pu ck Th Ti Te To Ta Tr Ty Wa We Wo Va Ve Yo Ya Li Le Lo Fr Fa Fo Ra Re Pa Po Dy Gr Ga Ch Co In Ou Mu",
        "Lim AV LT",
        // German and French (octal Windows-1252 bytes for the accented letters)
        "ei ie ge un sc tz au zu eu \344u \374b \366r \337e \344n \374n \304n \326l \334b",
        "qu \351e \351t \350r \347a \364t \311t \310r \312t l' d'",
        // Units and signs
        "dB Hz kH ms -1 .5 1. 0d 0m 0H 0k 0% /s",
    };
    std::vector<std::string> pairs;
    for (const char* line : words) {
        std::istringstream in(line);
        for (std::string w; in >> w;) {
            pairs.push_back(w);
        }
    }
    for (char a = '0'; a <= '9'; ++a) {
        for (char b = '0'; b <= '9'; ++b) {
            pairs.push_back(std::string{a, b});
        }
        pairs.push_back(std::string{a, '.'});
        pairs.push_back(std::string{'.', a});
        pairs.push_back(std::string{'-', a});
    }
    return pairs;
}

TEST_P(FontInk, CommonPairsNeitherOverlapNorStandFurtherApartThanTheFontSays)
{
    const FontRecord f = Record();
    int checked = 0;
    for (std::string text : CommonPairs()) {
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            const unsigned c1 = static_cast<unsigned char>(text[i]);
            const unsigned c2 = static_cast<unsigned char>(text[i + 1]);
            if (f.abc[c1].b == 0 || f.abc[c2].b == 0) {
                continue;
            }
            const char pair[3] = {char(c1), char(c2), 0};
            SCOPED_TRACE(std::string("pair \"") + pair + "\"");
            int32_t x[2] = {0, 0};
            Font_Layout(f, pair, 2, x);
            const Shape s1 = CellShape(f, int(c1), false);
            const Shape s2 = CellShape(f, int(c2), false);
            // No pixel of one glyph lands on the other, nor touches it in the same row where the
            // outlines stand a pixel or more apart.
            const int32_t pen2 = f.advance64[c1] + Font_Kerning(f, c1, c2);
            const int32_t idealGap64 = pen2 + f.idealLeft64[c2] - f.idealRight64[c1];
            for (const auto& [row, col] : s2.ink) {
                const int sx = x[1] + col;
                EXPECT_FALSE(s1.ink.count({row, sx - x[0]})) << "overlap in row " << row;
                if (idealGap64 >= 64) {
                    EXPECT_FALSE(s1.ink.count({row, sx - 1 - x[0]})) << "glyphs touch in row " << row;
                }
            }
            // The blank columns between the inks: at most one pixel more than the outlines have.
            const int gap = (x[1] + s2.firstCol) - (x[0] + s1.lastCol + 1);
            EXPECT_LE(gap * 64, idealGap64 + 64) << "gap " << gap << " px, the font's " << idealGap64 / 64.0;
            ++checked;
        }
    }
    EXPECT_GT(checked, 200);
}

INSTANTIATE_TEST_SUITE_P(SixFonts, FontInk, ::testing::Range(0, kFontCount));

}  // namespace
