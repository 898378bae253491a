// The text-fit check of the golden comparisons (TextFit.h).
#include "support/TextFit.h"

#include "panel/draw/Font.h"
#include "panel/draw/ImageNames.h"
#include "panel/widgets/WidgetSupport.h"
#include "panel/widgets/ScreenPainter.h"
#include "support/Golden.h"

#include <algorithm>
#include <set>
#include <tuple>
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

// Every value a field can show, measured when the field is drawn once with any of them: the
// texts of all values in the model's range (the longest is rarely the one a screen shows).
using FieldKey = std::tuple<const void*, int, int, int, int, int, int, int64_t, int64_t, int64_t>;

std::set<FieldKey>& Measured()
{
    static std::set<FieldKey> measured;
    return measured;
}

intptr_t Ask(UiObject* w, int property, intptr_t b = 0) { return Ui_Send(w, UiMsg_Get, property, b, 0); }

// Ranges beyond this are walked in even steps, both ends included.
constexpr int64_t kMostValues = 4096;

void RecordEveryValue(int code, UiObject* widget)
{
    UiRect inner{};
    UiRect outer{};
    Ui_SendPointer(widget, UiMsg_Get, UiProp_Rect, 1, &inner);
    Ui_SendPointer(widget, UiMsg_Get, UiProp_Rect, 0, &outer);
    const int font = static_cast<int>(Ask(widget, UiProp_Font));
    const int align = static_cast<int>(Ask(widget, UiProp_Align) & 0xFFFF);
    const int64_t low = Ask(widget, UiProp_Min);
    const int64_t high = Ask(widget, UiProp_Max);
    const int64_t now = Ask(widget, UiProp_Value);
    const void* row = nullptr;
    Ui_SendPointer(widget, UiMsg_Get, UiProp_Layout, 0, &row);
    const FieldKey key{
        row, code, inner.x, inner.y, inner.w, inner.h, font * 2 + align, low, high, low < high ? 0 : now};
    if (!Measured().insert(key).second) {
        return;
    }
    std::vector<int64_t> values;
    if (low < high) {
        const int64_t step = std::max<int64_t>(1, (high - low) / kMostValues);
        for (int64_t v = low; v < high; v += step) {
            values.push_back(v);
        }
        values.push_back(high);
    } else {
        values.push_back(now);  // an unclamped value shows only what it holds
    }
    for (int64_t v : values) {
        char text[256] = {};
        if (!ScreenPainter_FormatValue(code, widget, v, text, sizeof text) || text[0] == '\0') {
            continue;
        }
        // Measured as the painter would place it (its face, its edges), never past the field's own
        // rectangle.
        const TextPlace place = ScreenPainter_PlaceText(inner, outer, align, font, text);
        const char* path = Font_Path(place.font);
        FontTextDraw at{path, nullptr, place.left, inner.y, place.right, inner.y + inner.h, place.alignment};
        auto& all = Recorded();
        if (all.size() < 100000) {
            all.push_back({path, text, at});
        }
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

// Each case is checked for what it drew itself, as when it runs in a process of its own: what a
// case before it drew without comparing a picture (a text it clips on purpose, a field it has
// not placed) is forgotten when the next case starts, and its fields are measured again.
struct ForgetAtEachCase : ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        Recorded().clear();
        Measured().clear();
    }
};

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
    ScreenPainterTextHooks values;
    values.valueFieldDrawn = RecordEveryValue;
    ScreenPainter_SetTextHooks(values);
    Golden_SetScreenCheck(TextFit_Check);
    static bool listening = false;
    if (!listening) {
        listening = true;
        ::testing::UnitTest::GetInstance()->listeners().Append(new ForgetAtEachCase);
    }
}
