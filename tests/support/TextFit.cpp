// The text-fit check of the golden comparisons (TextFit.h).
#include "support/TextFit.h"

#include "panel/draw/Font.h"
#include "support/Golden.h"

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

}  // namespace

::testing::AssertionResult TextFit_Check(const std::string& name)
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

void TextFit_Install()
{
    FontHooks hooks;
    hooks.textDrawn = Record;
    Font_SetHooks(hooks);
    Golden_SetScreenCheck(TextFit_Check);
}
