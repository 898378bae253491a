// 16-bit TGA images from the panel's resources, drawn into the frame buffer.
#pragma once

#include <cstdint>
#include <span>

inline constexpr int kTgaHeaderSize = 18;

struct TgaHeader {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
    uint8_t raw[kTgaHeaderSize];  // the header bytes as stored
};

// Parses the 18 header bytes field by field; false when fewer bytes are given.
bool Tga_ParseHeader(std::span<const uint8_t> bytes, TgaHeader* header);

// Looks up "<name>.TGA" (without regard to case). Answers 1 with the header and the first pixel
// when the resource exists and its pixels lie inside it; 0 otherwise.
int Tga_Find(const char* name, TgaHeader* header, const uint8_t** pixels);

// True for the only kind drawn: no colour map, uncompressed true colour, 16 bits.
bool Tga_IsDrawable(const TgaHeader& header);

// ARGB1555 as stored -> RGB565 as shown (red and green shifted up one bit, top bit dropped).
constexpr uint32_t Tga_PixelTo565(uint16_t p) { return (p & 0x1Fu) + ((p & 0x7FE0u) << 1); }

void Tga_Draw(const char* name, int x, int y);
void Tga_DrawPart(const char* name, int x, int y, int sourceX, int sourceY, int w, int h);
// Picture columns [col0, col1) and rows [row0, row1] with cell (col0, row0) at (x, y), as a
// recorded drawing gives them back.
void Tga_DrawRange(const char* name, int x, int y, int col0, int col1, int row0, int row1);
