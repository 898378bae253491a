// The Channel page's response graph as users see it: the page background with the final curve of
// a channel drawn over it, for a flat channel, a busy parametric EQ, each graphic-EQ style and a
// low cut. Compared cell for cell with the pictures under tests/pages/golden; on a mismatch the
// actual and a difference picture go to build/test-artifacts; UPDATE_GOLDENS=1 rewrites them.
#include "pages/eq/EqGraph.h"

#include "PngWrite.h"
#include "panel/PanelTestSupport.h"
#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"
#include "panel/widgets/ScreenPainter.h"
#include "panel/widgets/WidgetSupport.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The picture covers the graph's plot with a margin of the page around it.
constexpr UiRect kArea{12, 24, 305, 80};

struct Scene {
    const char* name;
    std::array<PeqBand, kEqParametricBands> bands;
    std::array<int, kGraphicEqBands> gains;
    int style;
    int lowCut;
};

constexpr PeqBand kOff{0, 0, 0, kEqTypeOff};
constexpr std::array<PeqBand, 6> kNoBands{kOff, kOff, kOff, kOff, kOff, kOff};
// A smile with a dip in the middle and a narrow lift near the top.
constexpr std::array<int, 29> kGeqShape{24, 20, 16, 12, 8, 4, 0, -4, -8, -12, -16, -20, -24, -28, -32,
                                        -28, -24, -20, -16, -12, -8, -4, 0, 4, 8, 24, 48, 24, 0};

std::vector<Scene> Scenes()
{
    std::vector<Scene> s;
    s.push_back({"flat", kNoBands, {}, 0, -1});
    s.push_back({"busy-parametric",
                 {PeqBand{36, 80, 18, kEqTypeShelf},   // low shelf +9 dB
                  PeqBand{-48, 170, 10, kEqTypePeak}, PeqBand{0, 272, 0, kEqTypeNotch},
                  PeqBand{40, 330, 4, kEqTypePeak}, PeqBand{-60, 410, 22, kEqTypePeak},
                  PeqBand{-24, 440, 14, kEqTypeShelf}},   // high shelf -6 dB
                 {},
                 0,
                 -1});
    for (int style = 0; style < 4; ++style) {
        static const char* names[] = {"graphic-style-0", "graphic-style-1", "graphic-style-2", "graphic-style-3"};
        s.push_back({names[style], kNoBands, kGeqShape, style, -1});
    }
    s.push_back({"low-cut", kNoBands, {}, 0, 112});
    return s;
}

std::vector<uint8_t> AreaRgb()
{
    std::vector<uint8_t> rgb(size_t(kArea.w) * kArea.h * 3);
    size_t i = 0;
    for (int y = kArea.y; y < kArea.y + kArea.h; ++y) {
        for (int x = kArea.x; x < kArea.x + kArea.w; ++x) {
            const uint32_t c = Color_565To888(Lcd_GetPixel(x, y) & 0xFFFF);
            rgb[i++] = uint8_t(c >> 16);
            rgb[i++] = uint8_t(c >> 8);
            rgb[i++] = uint8_t(c);
        }
    }
    return rgb;
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* rgb, int* w, int* h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    image.format = PNG_FORMAT_RGB;
    rgb->resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    *w = int(image.width);
    *h = int(image.height);
    return true;
}

bool WriteRgb(const std::string& path, const std::vector<uint8_t>& rgb, int w, int h)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr) != 0;
}

class EqGraphGoldenTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        EqResponseEngine_Reset();
        EqGraphs_ResetForTest();
        EqGraphs_Setup();
    }
    void TearDown() override
    {
        EqGraphs_ResetForTest();
        EqResponseEngine_Reset();
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
};

TEST_P(EqGraphGoldenTest, ChannelPageGraphMatchesItsGoldenPicture)
{
    const Scene scene = Scenes()[size_t(GetParam())];
    const int ch = 5;
    EqResponse_FinalCurve(ch, scene.bands, scene.gains, scene.style, scene.lowCut,
                          EqGraph_Curve(&FinalResponseGraph, ch));
    // As the Channel page draws it: its background, the plot restored, then the curve.
    Ui_Paint(UiMsg_Paint, PaintReq_Background, 1, 0);
    UiRect plot{22, 33, 285, 61};
    Ui_Paint(UiMsg_Paint, PaintReq_RestoreBackground, 0, Ui_Word(&plot));
    EqGraph_DrawCurve(&FinalResponseGraph, ch);

    const std::string name = std::string("channel-graph-") + scene.name;
    const std::vector<uint8_t> actual = AreaRgb();
    const std::string golden = std::string(PANEL_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(PANEL_GOLDEN_DIR);
        ASSERT_TRUE(WriteRgb(golden, actual, kArea.w, kArea.h)) << golden;
        std::filesystem::create_directories(PANEL_TEST_PNG_DIR);
        // A doubled copy for a person to look at.
        Png_Write565(std::string(PANEL_TEST_PNG_DIR) + "/" + name + ".x2.png",
                     Lcd_Cells() + kArea.y * kLcdWidth + kArea.x, kArea.w, kArea.h, kLcdWidth, 2);
        std::printf("rewrote %s\n", golden.c_str());
        return;
    }
    std::vector<uint8_t> expected;
    int w = 0;
    int h = 0;
    const bool read = ReadPng(golden, &expected, &w, &h);
    if (read && w == kArea.w && h == kArea.h && expected == actual) {
        return;
    }
    std::filesystem::create_directories(PANEL_TEST_PNG_DIR);
    const std::string actualPath = std::string(PANEL_TEST_PNG_DIR) + "/" + name + ".actual.png";
    const std::string diffPath = std::string(PANEL_TEST_PNG_DIR) + "/" + name + ".diff.png";
    WriteRgb(actualPath, actual, kArea.w, kArea.h);
    int differing = 0;
    if (read && w == kArea.w && h == kArea.h) {
        std::vector<uint8_t> diff(actual.size());
        for (size_t i = 0; i < actual.size(); i += 3) {
            const bool differs = actual[i] != expected[i] || actual[i + 1] != expected[i + 1] ||
                                 actual[i + 2] != expected[i + 2];
            differing += differs;
            diff[i] = differs ? 255 : uint8_t(actual[i] / 4);
            diff[i + 1] = differs ? 0 : uint8_t(actual[i + 1] / 4);
            diff[i + 2] = differs ? 0 : uint8_t(actual[i + 2] / 4);
        }
        WriteRgb(diffPath, diff, kArea.w, kArea.h);
    }
    ADD_FAILURE() << name << ": " << (read ? std::to_string(differing) + " cells differ from " : "cannot read ")
                  << golden << "; actual picture " << actualPath
                  << (read ? ", difference " + diffPath : std::string()) << "; rerun with UPDATE_GOLDENS=1 to accept";
}

INSTANTIATE_TEST_SUITE_P(Scenes, EqGraphGoldenTest, ::testing::Range(0, int(Scenes().size())),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string n = Scenes()[size_t(info.param)].name;
                             for (char& c : n) {
                                 c = c == '-' ? '_' : c;
                             }
                             return n;
                         });

}  // namespace
