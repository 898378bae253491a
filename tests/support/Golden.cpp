/*
 * Turns the panel's frame buffer into packed RGB pictures and checks them against stored PNG
 * files. A screen picture passes from the Lcd pixel reads into Golden_Matches, where Compare
 * either rewrites the golden or reads it back and, on a mismatch, leaves pictures for a person to
 * inspect. The process-wide screen check then runs on top, and its verdict is merged with the
 * comparison's. Golden_Differences takes a separate path that shares the reading and path building
 * but touches no files on disk.
 */
#include "support/Golden.h"

#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

// Nearest-neighbour enlargement: halving the target coordinates makes each source pixel fill a 2x2
// block, with no blending. For a picture 4 wide, target pixel (5, 3) copies source pixel (2, 1):
// from is (1 * 4 + 2) * 3 = 18 and to is (3 * 8 + 5) * 3 = 87.
GoldenPicture Doubled(const GoldenPicture& picture)
{
    GoldenPicture out{picture.width * 2, picture.height * 2, {}};
    out.rgb.resize(size_t(out.width) * size_t(out.height) * 3);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const size_t from = (size_t(y / 2) * size_t(picture.width) + size_t(x / 2)) * 3;
            const size_t to = (size_t(y) * size_t(out.width) + size_t(x)) * 3;
            out.rgb[to] = picture.rgb[from];
            out.rgb[to + 1] = picture.rgb[from + 1];
            out.rgb[to + 2] = picture.rgb[from + 2];
        }
    }
    return out;
}

std::string GoldenPath(const std::string& goldenDir, const std::string& name)
{
    return goldenDir + "/" + name + ".png";
}

}  // namespace

GoldenPicture Golden_ScreenArea(int x, int y, int w, int h)
{
    GoldenPicture picture{w, h, std::vector<uint8_t>(size_t(w) * size_t(h) * 3)};
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            // The mask keeps the 16 bits of the RGB565 cell; the converted colour holds red in
            // bits 16-23, green in 8-15 and blue in 0-7, which the narrowing casts below pick out.
            const uint32_t c = Color_565To888(Lcd_GetPixel(x + col, y + row) & 0xFFFF);
            const size_t i = (size_t(row) * size_t(w) + size_t(col)) * 3;
            picture.rgb[i] = uint8_t(c >> 16);
            picture.rgb[i + 1] = uint8_t(c >> 8);
            picture.rgb[i + 2] = uint8_t(c);
        }
    }
    return picture;
}

GoldenPicture Golden_Screen() { return Golden_ScreenArea(0, 0, kLcdWidth, kLcdHeight); }

bool Golden_ReadPng(const std::string& path, GoldenPicture* picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        return false;
    }
    // The format must be set between the two read calls: the first fills in the file's own format,
    // and this makes libpng convert to three 8-bit channels. PNG_IMAGE_SIZE depends on it too, so
    // the buffer is sized afterwards.
    image.format = PNG_FORMAT_RGB;
    picture->rgb.resize(PNG_IMAGE_SIZE(image));
    if (png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) == 0) {
        png_image_free(&image);
        return false;
    }
    // The size is stored only after a full decode; a failed decode leaves the old width and height
    // beside an already resized rgb.
    picture->width = int(image.width);
    picture->height = int(image.height);
    return true;
}

bool Golden_WritePng(const std::string& path, const GoldenPicture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(picture.width);
    image.height = png_uint_32(picture.height);
    image.format = PNG_FORMAT_RGB;
    // The zero row stride means tightly packed rows, so rgb must hold width * height * 3 bytes.
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgb.data(), 0, nullptr) != 0;
}

bool Golden_Updating()
{
    const char* update = std::getenv("UPDATE_GOLDENS");
    // Only the exact value "1" counts; "0", "true" or an empty value leaves the goldens alone.
    return update != nullptr && std::string(update) == "1";
}

std::string Golden_ArtifactsDir() { return SONVALE_TEST_ARTIFACTS; }

int Golden_Differences(const std::string& goldenDir, const std::string& name, const GoldenPicture& actual)
{
    GoldenPicture expected;
    // The size test also guards the loop below, which indexes both buffers with the same i.
    if (!Golden_ReadPng(GoldenPath(goldenDir, name), &expected) || expected.width != actual.width ||
        expected.height != actual.height) {
        return -1;
    }
    int differing = 0;
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        // The comparison yields 0 or 1, so a pixel counts once whether one channel differs or all
        // three.
        differing += actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
                     actual.rgb[i + 2] != expected.rgb[i + 2];
    }
    return differing;
}

namespace {
::testing::AssertionResult (*g_screenCheck)(const std::string& name) = nullptr;

::testing::AssertionResult Compare(const std::string& goldenDir, const std::string& name, const GoldenPicture& actual)
{
    const std::string golden = GoldenPath(goldenDir, name);
    const std::string artifacts = Golden_ArtifactsDir();
    std::filesystem::create_directories(artifacts);
    // In this mode nothing is compared: the picture becomes the golden and the result is success
    // if it could be written.
    if (Golden_Updating()) {
        std::filesystem::create_directories(goldenDir);
        if (!Golden_WritePng(golden, actual)) {
            return ::testing::AssertionFailure() << "cannot write " << golden;
        }
        Golden_WritePng(artifacts + "/" + name + ".x2.png", Doubled(actual));
        std::printf("rewrote %s\n", golden.c_str());
        return ::testing::AssertionSuccess();
    }
    GoldenPicture expected;
    const bool read = Golden_ReadPng(golden, &expected);
    // A failed read makes this false as well, so the missing golden has to be reported before the
    // size mismatch.
    const bool sameSize = read && expected.width == actual.width && expected.height == actual.height;
    if (sameSize && expected.rgb == actual.rgb) {
        return ::testing::AssertionSuccess();
    }
    const std::string actualPath = artifacts + "/" + name + ".actual.png";
    Golden_WritePng(actualPath, actual);
    if (!read) {
        return ::testing::AssertionFailure() << name << ": no golden picture " << golden << "; actual picture "
                                             << actualPath << "; make it with UPDATE_GOLDENS=1 and look at it";
    }
    if (!sameSize) {
        return ::testing::AssertionFailure()
               << name << ": " << golden << " is " << expected.width << "x" << expected.height << ", the picture "
               << actual.width << "x" << actual.height << "; actual picture " << actualPath;
    }
    GoldenPicture diff{actual.width, actual.height, std::vector<uint8_t>(actual.rgb.size())};
    int differing = 0;
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        const bool differs = actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
                             actual.rgb[i + 2] != expected.rgb[i + 2];
        differing += differs;
        // Matching pixels keep a quarter of their brightness (200 becomes 50, and 63 is the most
        // possible), so full red stands out even on a white screen.
        diff.rgb[i] = differs ? 255 : uint8_t(actual.rgb[i] / 4);
        diff.rgb[i + 1] = differs ? 0 : uint8_t(actual.rgb[i + 1] / 4);
        diff.rgb[i + 2] = differs ? 0 : uint8_t(actual.rgb[i + 2] / 4);
    }
    const std::string diffPath = artifacts + "/" + name + ".diff.png";
    Golden_WritePng(diffPath, diff);
    return ::testing::AssertionFailure() << name << ": " << differing << " pixels differ from " << golden
                                         << "; actual picture " << actualPath << ", difference " << diffPath
                                         << "; rerun with UPDATE_GOLDENS=1 to accept";
}
}  // namespace

// Replaces whatever check was installed before; it stays in force for later tests until set again.
void Golden_SetScreenCheck(::testing::AssertionResult (*check)(const std::string& name)) { g_screenCheck = check; }

::testing::AssertionResult Golden_Matches(const std::string& goldenDir, const std::string& name,
                                          const GoldenPicture& actual)
{
    ::testing::AssertionResult result = Compare(goldenDir, name, actual);
    // The comparison has already run, so goldens are rewritten and mismatch pictures saved
    // whatever the screen check says.
    if (g_screenCheck == nullptr) {
        return result;
    }
    const ::testing::AssertionResult check = g_screenCheck(name);
    if (check) {
        return result;
    }
    // Reached only when the screen check failed: its failure stands alone if the picture matched,
    // otherwise its message is appended to the mismatch so that both are reported.
    if (result) {
        return check;
    }
    return result << "; " << check.message();
}
