// Image numbers and font indexes as widgets name them, and the resource names behind them.
#pragma once

inline constexpr int kImageCount = 172;
inline constexpr int kFontCount = 6;

// Image n (1..172) -> its name ("Channel", "Icon000", ...); null for 0 and out-of-range numbers.
const char* Image_Name(int imageNumber);

// FontIndex 0..5 -> the font path ("\Sonvale\FNT\Arial8.fnt", ...); null out of range.
const char* Font_Path(int fontIndex);

// The images the list names that have no resource: they draw nothing.
bool Image_HasNoResource(int imageNumber);
