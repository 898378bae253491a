// Small composed screens of every widget kind, drawn through the screen painter with the real
// images and fonts: the golden pictures of the widget tests and pages of panel-snap's sheet.
#pragma once

inline constexpr int kWidgetScreenCount = 6;

// "frames", "values", "page", "tree", "meters", "images"; null out of range.
const char* WidgetScreens_Name(int index);

// Draws screen `index` into the frame buffer (the whole screen, from a cleared buffer).
// Answers false for an unknown index.
bool WidgetScreens_Draw(int index);
