/*
 * Writes a picture of RGB565 cells as an RGB PNG through libpng, turning each cell into a square
 * block of pixels. The frame-buffer entry point is the same writer, given the panel's own cells at
 * scale 2.
 */
#include "PngWrite.h"

#include "panel/draw/Geometry.h"
#include "panel/draw/Lcd.h"

#include <png.h>

#include <cstdio>

bool Png_Write565(const std::string& path, const uint32_t* cells, int w, int h, int stride, int scale)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // libpng reports a failure by jumping back here, so an error in a later call frees both
    // structs, closes the file and answers false. A null png leaves info null, so setjmp is not
    // reached without a struct.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(w * scale), png_uint_32(h * scale), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(w) * scale * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = Color_565To888(cells[size_t(y) * stride + x] & 0xFFFF);
            for (int k = 0; k < scale; ++k) {
                // At scale 2, cell x = 3 with k = 1 fills bytes 21 to 23.
                png_byte* p = &row[(size_t(x) * scale + k) * 3];
                p[0] = png_byte(rgb >> 16);
                p[1] = png_byte(rgb >> 8);
                p[2] = png_byte(rgb);
            }
        }
        for (int k = 0; k < scale; ++k) {
            png_write_row(png, row.data());
        }
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close also counts as a failed write.
    return std::fclose(f) == 0;
}

bool Png_WriteFrameBuffer(const std::string& path)
{
    return Png_Write565(path, Lcd_Cells(), kLcdWidth, kLcdHeight, kLcdWidth, 2);
}
