// The contact sheet of the station's pages: every top-level page of the real UI build (the
// programs' pages on the device software's model, at its defaults, with no unit on the network),
// side by side and labelled, in one picture. panel-snap writes it; a test keeps the README's copy
// equal to what this draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PageSheet {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> cells;  // RGB565 per pixel, rows top to bottom
};

// Builds the panel on a preset root of its own (an empty folder made for it) and draws the sheet.
// Once per process: the panel's tree is built once. False, with *error, when the root cannot be used.
bool PageSheet_Draw(const std::string& root, PageSheet* sheet, std::string* error);
