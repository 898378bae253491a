// The channel bar as users see it at the bottom of a page: an unlinked present channel with its
// name, colour, icon and meters, and a linked pair with its four small level bars. Compared cell
// for cell with the pictures under tests/pages/golden; UPDATE_GOLDENS=1 rewrites them.
#include "pages/PagesFixture.h"

#include "PngWrite.h"
#include "pages/channel/ChannelBar.h"
#include "panel/draw/Geometry.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using pagestest::PagesTest;

constexpr UiRect kArea{0, 190, 320, 50};

std::vector<uint8_t> AreaRgb()
{
    std::vector<uint8_t> rgb;
    for (int y = kArea.y; y < kArea.y + kArea.h; ++y) {
        for (int x = kArea.x; x < kArea.x + kArea.w; ++x) {
            const uint32_t c = Color_565To888(Lcd_GetPixel(x, y) & 0xFFFF);
            rgb.push_back(uint8_t(c >> 16));
            rgb.push_back(uint8_t(c >> 8));
            rgb.push_back(uint8_t(c));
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

void ExpectGolden(const std::string& name)
{
    const std::vector<uint8_t> actual = AreaRgb();
    const std::string golden = std::string(PANEL_GOLDEN_DIR) + "/" + name + ".png";
    const char* update = std::getenv("UPDATE_GOLDENS");
    if (update != nullptr && std::string(update) == "1") {
        std::filesystem::create_directories(PANEL_GOLDEN_DIR);
        ASSERT_TRUE(WriteRgb(golden, actual, kArea.w, kArea.h)) << golden;
        std::filesystem::create_directories(PANEL_TEST_PNG_DIR);
        Png_Write565(std::string(PANEL_TEST_PNG_DIR) + "/" + name + ".x2.png",
                     Lcd_Cells() + kArea.y * kLcdWidth + kArea.x, kArea.w, kArea.h, kLcdWidth, 2);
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
    WriteRgb(actualPath, actual, kArea.w, kArea.h);
    ADD_FAILURE() << name << ": " << (read ? "differs from " : "cannot read ") << golden << "; actual picture "
                  << actualPath << "; rerun with UPDATE_GOLDENS=1 to accept";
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
        ChannelColour.elements[4].value = 0x0004;   // red
        ChannelColour.elements[5].value = 0x0016;
        ChannelIcon.elements[4].value = 3;
        ChannelIcon.elements[5].value = 7;
    }
    void Show(int current)
    {
        SetCurrentQuiet(current);
        Ui_Send(&bar.panel.head, UiMsg_Activate, 0, 0, Ui_Word(&ParamNotifyHub.head));
        std::array<uint8_t, 9> bytes{static_cast<uint8_t>(-6), static_cast<uint8_t>(-20), 0,
                                     static_cast<uint8_t>(-12), 0, 0, 0, 0, 0};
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
