// No text on any page is clipped by its field. Every text drawing of this process is recorded,
// and each golden comparison (every page the programs build, in the states the golden tests put
// it in, through the real UI build) measures the texts drawn since the last one against their
// fields: all glyphs with ink drawn, and the ink inside the field's rows.
#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "support/Golden.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Drawn {
    std::string path;
    std::string text;
    FontTextDraw at;
};

std::vector<Drawn>& Recorded()
{
    static std::vector<Drawn> drawn;
    return drawn;
}

void Record(const FontTextDraw& d)
{
    // Only texts drawn into a field (the painter gives its bottom) are measured.
    if (d.bottom == 0 || d.text[0] == '\0') {
        return;
    }
    auto& all = Recorded();
    if (all.size() < 100000) {
        all.push_back({d.path, d.text, d});
    }
}

// Texts whose words and field are both fixed, so neither can give way; the hint line shows them
// whole. Empty today: every text found clipped was mended instead.
const std::vector<std::string> kFixedByTheirPart = {};

// What is wrong with one drawing, or "" when it fits.
std::string Misfit(const Drawn& d)
{
    FontTextInk ink{};
    if (!Font_TextInk(d.path.c_str(), d.text.c_str(), d.at.left, d.at.top, d.at.right, d.at.rightAlign, &ink)) {
        return "";
    }
    std::ostringstream why;
    if (!ink.complete) {
        why << "glyphs left out (field " << d.at.left << ".." << d.at.right << ")";
    } else if (ink.bottom > d.at.bottom) {
        why << "ink to row " << ink.bottom - 1 << " below the field's last row " << d.at.bottom - 1;
    } else if (ink.right > d.at.right || ink.left < d.at.left) {
        why << "ink " << ink.left << ".." << ink.right - 1 << " outside the field " << d.at.left << ".."
            << d.at.right - 1;
    }
    return why.str();
}

::testing::AssertionResult NoTextClipped(const std::string& name)
{
    std::vector<std::string> found;
    for (const Drawn& d : Recorded()) {
        if (std::find(kFixedByTheirPart.begin(), kFixedByTheirPart.end(), d.text) != kFixedByTheirPart.end()) {
            continue;
        }
        const std::string why = Misfit(d);
        if (!why.empty()) {
            std::ostringstream line;
            line << "\"" << d.text << "\" at (" << d.at.left << ", " << d.at.top << ") in " << d.path.substr(1) << ": "
                 << why;
            if (std::find(found.begin(), found.end(), line.str()) == found.end()) {
                found.push_back(line.str());
            }
        }
    }
    Recorded().clear();
    if (found.empty()) {
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult r = ::testing::AssertionFailure();
    r << name << ": clipped text";
    for (const std::string& f : found) {
        r << "\n  " << f;
    }
    return r;
}

// Installed before any test runs, for the whole process.
struct TextFitEnvironment : ::testing::Environment {
    void SetUp() override
    {
        FontHooks hooks;
        hooks.textDrawn = Record;
        Font_SetHooks(hooks);
        Golden_SetScreenCheck(NoTextClipped);
    }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TextFitEnvironment);

// The check itself: a text too wide or too tall for its field is found, one that fits is not.
TEST(TextFit, FindsTextsTooWideOrTooTallForTheirField)
{
    Recorded().clear();
    const char* font = Font_Path(0);
    Font_DrawText(font, "Threshold", 10, 10, 200, 24, 0, 0);
    Font_DrawText(font, "-30.0dB", 10, 30, 200, 44, 0, 1);
    EXPECT_TRUE(NoTextClipped("fits"));
    Font_DrawText(font, "Threshold", 10, 10, 40, 24, 0, 0);
    EXPECT_FALSE(NoTextClipped("too wide"));
    Font_DrawText(font, "-30.0dB", 180, 30, 200, 44, 0, 1);
    EXPECT_FALSE(NoTextClipped("too wide on the right"));
    Font_DrawText(font, "High", 10, 10, 200, 18, 0, 0);
    EXPECT_FALSE(NoTextClipped("too low"));
    EXPECT_TRUE(NoTextClipped("nothing new"));
}

}  // namespace
