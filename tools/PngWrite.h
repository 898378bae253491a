#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An RGB565 picture of w x h cells (one per u32) written as 24-bit PNG, each cell scale x scale.
bool Png_Write565(const std::string& path, const uint32_t* cells, int w, int h, int stride, int scale);

// The whole frame buffer, doubled, as the view shows it at double size.
bool Png_WriteFrameBuffer(const std::string& path);
