// The UI root's own widgets drawn in a built panel with the real images and fonts (the keyboard
// on each pane, the confirm box with each button focused, the status items in each state),
// compared pixel for pixel with the pictures under tests/panel/golden. On a mismatch the actual
// picture and a difference picture go to build/test-artifacts; UPDATE_GOLDENS=1 rewrites them.
#include "RootScreens.h"
#include "panel/PanelTestSupport.h"

#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"
#include "panel/root/PanelQueue.h"
#include "panel/root/UiBuild.h"
#include "panel/widgets/ScreenPainter.h"

#include <gtest/gtest.h>

#if defined(PANEL_GOLDEN_DIR) && defined(PANEL_TEST_PNG_DIR)
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The frame buffer as the pictures hold it: 24-bit RGB, one byte per channel.
std::vector<uint8_t> ScreenRgb()
{
    std::vector<uint8_t> rgb(size_t(kLcdWidth) * kLcdHeight * 3);
    for (int i = 0; i < kLcdWidth * kLcdHeight; ++i) {
        const uint32_t c = Color_565To888(Lcd_Cells()[i] & 0xFFFF);
        rgb[size_t(i) * 3] = uint8_t(c >> 16);
        rgb[size_t(i) * 3 + 1] = uint8_t(c >> 8);
        rgb[size_t(i) * 3 + 2] = uint8_t(c);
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

class RootGoldenTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        paneltest::UseEmbedded();
        Lcd_ResetForTest();
        ScreenPainter_ResetForTest();
        UiBuild_ResetForTest();
    }
    void TearDown() override
    {
        UiBuild_ResetForTest();
        ScreenPainter_ResetForTest();
        EXPECT_TRUE(Lcd_GuardsIntactForTest());
    }
};

TEST_P(RootGoldenTest, ScreenMatchesItsGoldenPicture)
{
    const std::string name = std::string("root-") + RootScreens_Name(GetParam());
    ASSERT_TRUE(RootScreens_Draw(GetParam()));
    const std::vector<uint8_t> actual = ScreenRgb();
    const std::string golden = std::string(PANEL_GOLDEN_DIR) + "/" + name + ".png";

    const char* update = std::getenv("UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(PANEL_GOLDEN_DIR);
        ASSERT_TRUE(WriteRgb(golden, actual, kLcdWidth, kLcdHeight)) << golden;
        std::printf("rewrote %s\n", golden.c_str());
        return;
    }
    std::vector<uint8_t> expected;
    int w = 0;
    int h = 0;
    const bool read = ReadPng(golden, &expected, &w, &h);
    const bool same = read && w == kLcdWidth && h == kLcdHeight && expected == actual;
    if (same) {
        return;
    }
    // Show what differs: the actual picture, and a difference picture with every differing cell
    // in red over a dimmed copy of the actual one.
    std::filesystem::create_directories(PANEL_TEST_PNG_DIR);
    const std::string actualPath = std::string(PANEL_TEST_PNG_DIR) + "/" + name + ".actual.png";
    const std::string diffPath = std::string(PANEL_TEST_PNG_DIR) + "/" + name + ".diff.png";
    WriteRgb(actualPath, actual, kLcdWidth, kLcdHeight);
    int differing = 0;
    if (read && w == kLcdWidth && h == kLcdHeight) {
        std::vector<uint8_t> diff(actual.size());
        for (size_t i = 0; i < actual.size(); i += 3) {
            const bool differs = actual[i] != expected[i] || actual[i + 1] != expected[i + 1] ||
                                 actual[i + 2] != expected[i + 2];
            differing += differs;
            diff[i] = differs ? 255 : uint8_t(actual[i] / 4);
            diff[i + 1] = differs ? 0 : uint8_t(actual[i + 1] / 4);
            diff[i + 2] = differs ? 0 : uint8_t(actual[i + 2] / 4);
        }
        WriteRgb(diffPath, diff, kLcdWidth, kLcdHeight);
    }
    ADD_FAILURE() << name << ": " << (read ? std::to_string(differing) + " cells differ from " : "cannot read ")
                  << golden << "; actual picture " << actualPath
                  << (read ? ", difference " + diffPath : std::string()) << "; rerun with UPDATE_GOLDENS=1 to accept";
}

INSTANTIATE_TEST_SUITE_P(Screens, RootGoldenTest, ::testing::Range(0, kRootScreenCount),
                         [](const ::testing::TestParamInfo<int>& info) {
                             std::string name = RootScreens_Name(info.param);
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

}  // namespace
#endif
