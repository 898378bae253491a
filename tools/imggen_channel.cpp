// The 69 channel icons (32 x 32): pictograms of sources and speakers, then lettered tiles for
// buses, zones and outputs. Each sits in a 36 x 36 patch of the channel's colour.
#include "imggen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gen {

namespace {

// Draws each icon in the top-left 32 x 32 pixels of the frame buffer and has Save cut it out as a
// numbered image. Tile must run first for each icon, since it clears the whole buffer before
// painting the background; the symbol or lettering goes over it, and then the icon is saved.
// Pictograms supplies pairs of an accent colour and a drawing function, and Icons runs these
// before building its lettered tiles. One running counter names both groups, so an icon's place in
// the sequence is its number.
constexpr uint32_t kLight = kGlyph;
constexpr uint32_t kMid = Rgb(150, 156, 164);
// The same colour as the bottom of the tile's gradient, so a shape filled with it looks cut
// through to the background.
constexpr uint32_t kHole = kTile;

// The accent stripe fills rows 29 and 30, just inside the outline's bottom row 31, so symbols
// should end above row 29 to leave it whole.
void Tile(uint32_t accent)
{
    Clear(kBody);
    Gradient(0, 0, 32, 32, kTileLight, kTile);
    Outline(0, 0, 32, 32, Rgb(20, 22, 26));
    Fill(1, 1, 30, 1, Rgb(110, 116, 124));
    Fill(1, 29, 30, 2, accent);
}

// Spaces the cones evenly: for h = 24 and two cones the step is 8, which puts the centres 8 and 16
// below y. The radius is at most 1.1 * 0.42 = 0.462 of a step, so neighbouring cones cannot touch
// however many there are.
void Speaker(double x, double y, double w, double h, int cones)
{
    RoundFill(int(x), int(y), int(w), int(h), 2, kLight);
    const double step = h / (cones + 1);
    for (int i = 0; i < cones; ++i) {
        const double cy = y + step * (i + 1);
        const double r = std::min(w, step * 1.1) * 0.42;
        Disc(x + w / 2, cy, r, kHole);
        Disc(x + w / 2, cy, r * 0.35, kMid);
    }
}

void Microphone(double cx, double top)
{
    RoundFill(int(cx - 4), int(top), 8, 12, 4, kLight);
    for (int i = 0; i < 3; ++i) {
        Fill(int(cx - 3), int(top + 3 + 2 * i), 6, 1, kMid);
    }
    Arc(cx, top + 7, 7, 1.6, 180, 360, kLight);
    // The stem starts at top + 14, the lowest point of the cradle arc (centre top + 7, radius 7),
    // so the two join.
    ThickLine(cx, top + 14, cx, top + 20, 1.8, kLight);
    ThickLine(cx - 5, top + 20.5, cx + 5, top + 20.5, 1.8, kLight);
}

void Waves(double x, double cy)
{
    // The start angle is larger than the end angle because the sweep passes through 0 degrees,
    // opening the waves to the right.
    Arc(x, cy, 5, 1.4, 300, 60, kLight);
    Arc(x, cy, 9, 1.4, 305, 55, kMid);
}

using Draw = std::function<void()>;

// The order of this list fixes the icon numbers: an entry added or moved renumbers those after it,
// lettered tiles included. The 16 entries take numbers 0 to 15.
std::vector<std::pair<uint32_t, Draw>> Pictograms()
{
    const uint32_t speakers = Rgb(82, 146, 230);
    const uint32_t sources = Rgb(232, 150, 40);
    const uint32_t music = Rgb(120, 200, 120);
    return {
        // 0: a channel fader, the generic icon.
        {kMid,
         [] {
             for (int i = 0; i < 3; ++i) {
                 Fill(8 + 8 * i, 5, 1, 20, kMid);
             }
             // Each knob is 7 wide and starts 3 left of its track, so it is centred on the track
             // at x = 8, 16 or 24.
             Fill(5, 8, 7, 4, kLight);
             Fill(13, 16, 7, 4, kLight);
             Fill(21, 11, 7, 4, kLight);
         }},
        // 1: full-range speaker.
        {speakers, [] { Speaker(9, 3, 14, 24, 2); }},
        // 2: subwoofer.
        {speakers,
         [] {
             RoundFill(5, 4, 22, 23, 2, kLight);
             Disc(16, 15.5, 8.5, kHole);
             Disc(16, 15.5, 4, kMid);
         }},
        // 3: floor wedge.
        {speakers,
         [] {
             Polygon({{4, 26}, {28, 26}, {24, 9}, {10, 5}}, kLight);
             Disc(17, 16, 5, kHole);
             Disc(17, 16, 2, kMid);
         }},
        // 4: line array.
        {speakers,
         [] {
             // Boxes are 4.2 high at a pitch of 5.2, leaving a gap of about one pixel; the last
             // ends at 3 + 4 * 5.2 + 4.2 = 28, just above the accent stripe.
             for (int i = 0; i < 5; ++i) {
                 const double y = 3 + i * 5.2;
                 const double inset = i * 0.8;
                 Polygon({{7 + inset, y}, {25 - inset, y}, {24 - inset, y + 4.2}, {8 + inset, y + 4.2}}, kLight);
                 Fill(int(12 + inset), int(y + 1.6), int(8 - 2 * inset), 1, kMid);
             }
         }},
        // 5: microphone.
        {sources, [] { Microphone(16, 3); }},
        // 6: vocal microphone with voice.
        {sources,
         [] {
             Microphone(12, 3);
             Waves(20, 9);
         }},
        // 7: guitar.
        {music,
         [] {
             Disc(12, 21, 6.5, kLight);
             Disc(16.5, 15.5, 5, kLight);
             Disc(13.5, 19.5, 2, kHole);
             ThickLine(17, 15, 27, 4, 2.2, kLight);
             ThickLine(25.5, 4.5, 28.5, 2, 3.2, kMid);
         }},
        // 8: bass (longer neck, four strings at the head).
        {music,
         [] {
             Disc(10, 22, 6, kLight);
             Disc(14.5, 17, 4.6, kLight);
             Disc(11.5, 20.5, 1.8, kHole);
             ThickLine(14, 17, 28, 3, 2.2, kLight);
             for (int i = 0; i < 4; ++i) {
                 Pixel(24 + i, 3 + (i % 2), kMid);
             }
         }},
        // 9: keys.
        {music,
         [] {
             Fill(3, 7, 26, 18, kLight);
             for (int i = 1; i < 7; ++i) {
                 // Multiplying before the integer division spreads the separators over the full
                 // width, at x = 6, 10, 14, 17, 21 and 25. Dividing first would step by 3 and end
                 // at 21.
                 Fill(3 + i * 26 / 7, 7, 1, 18, kHole);
             }
             // Each black key straddles the separator after white key i; leaving out 2 gives the
             // keyboard's groups of two and three.
             for (int i : {0, 1, 3, 4, 5}) {
                 Fill(3 + (i + 1) * 26 / 7 - 2, 7, 4, 10, kHole);
             }
         }},
        // 10: drums: a snare with two sticks.
        {music,
         [] {
             Fill(6, 15, 20, 9, kLight);
             EllipseArc(16, 24, 10, 3, 3, 180, 360, kLight);
             EllipseArc(16, 15, 10, 3.2, 3.2, 0, 360, kMid);
             for (int i = 0; i < 4; ++i) {
                 Fill(8 + 5 * i, 17, 1, 7, kMid);
             }
             ThickLine(6, 4, 18, 12, 1.8, kLight);
             ThickLine(26, 4, 14, 12, 1.8, kLight);
         }},
        // 11: playback.
        {sources,
         [] {
             Ring(16, 15, 11, 2, kLight);
             Polygon({{12.5, 9}, {22, 15}, {12.5, 21}}, kLight);
         }},
        // 12: headphones.
        {sources,
         [] {
             Arc(16, 17, 11, 2.2, 0, 180, kLight);
             // The cups are drawn after the band and cover its ends, at x = 5 and x = 27.
             RoundFill(4, 16, 6, 10, 2, kLight);
             RoundFill(22, 16, 6, 10, 2, kLight);
         }},
        // 13: horn.
        {speakers,
         [] {
             Polygon({{5, 12}, {11, 12}, {26, 4}, {26, 26}, {11, 18}, {5, 18}}, kLight);
             Fill(5, 12, 6, 6, kMid);
         }},
        // 14: column speaker.
        {speakers,
         [] {
             RoundFill(11, 2, 10, 26, 2, kLight);
             for (int i = 0; i < 5; ++i) {
                 Disc(16, 5.5 + i * 4.8, 1.9, kHole);
             }
         }},
        // 15: effects (a sparkle).
        {Rgb(180, 120, 220),
         [] {
             Polygon({{16, 3}, {18.5, 12.5}, {28, 15}, {18.5, 17.5}, {16, 27}, {13.5, 17.5}, {4, 15}, {13.5, 12.5}},
                     kLight);
             Disc(25, 6, 2, kMid);
             Disc(7, 24, 1.6, kMid);
         }},
    };
}

}  // namespace

void Icons()
{
    int number = 0;
    auto save = [&number] {
        char name[16];
        // The increment happens as the name is made, so the first file is Icon000 and the counter
        // afterwards equals the number of icons drawn.
        std::snprintf(name, sizeof name, "Icon%03d", number++);
        Save(name, 0, 0, 32, 32);
    };
    for (const auto& [accent, draw] : Pictograms()) {
        Tile(accent);
        draw();
        save();
    }
    // Lettered tiles.
    std::vector<std::pair<std::string, uint32_t>> labels = {{"L", kAccent},    {"R", kAccent},   {"C", kAccent},
                                                            {"LFE", kAccent},  {"SUB", kAccent}, {"FILL", kAccent},
                                                            {"DLY1", kAccent}, {"DLY2", kAccent}};
    // Labels follow on from the pictograms: L is 16, MON1 is 24, AUX1 is 32, FX1 is 40, ZONE1 is
    // 44, LS is 52 and MTX1 is 63.
    for (int i = 1; i <= 8; ++i) {
        labels.push_back({"MON" + std::to_string(i), Rgb(232, 150, 40)});
    }
    for (int i = 1; i <= 8; ++i) {
        labels.push_back({"AUX" + std::to_string(i), Rgb(120, 200, 120)});
    }
    for (int i = 1; i <= 4; ++i) {
        labels.push_back({"FX" + std::to_string(i), Rgb(180, 120, 220)});
    }
    for (int i = 1; i <= 8; ++i) {
        labels.push_back({"ZONE" + std::to_string(i), Rgb(220, 90, 90)});
    }
    for (const char* s : {"LS", "RS", "LR", "LCR", "PA", "FOH", "MAIN", "CUE", "TALK", "REC", "STR"}) {
        labels.push_back({s, kMid});
    }
    for (int i = 1; i <= 6; ++i) {
        labels.push_back({"MTX" + std::to_string(i), Rgb(90, 200, 200)});
    }
    for (const auto& [text, accent] : labels) {
        Tile(accent);
        // Short labels in the large bold face; longer ones split letters over digits.
        const size_t digitAt = text.find_first_of("0123456789");
        // The digit test matters as well as the length: FX1 has only three characters but must
        // still be split.
        if (text.size() <= 3 && digitAt == std::string::npos) {
            const int font = text.size() == 1 ? kF12 : kFB10;
            // A label wider than 28 pixels would crowd the tile's outline, so it falls back to the
            // smaller bold face.
            const int f = TextWidth(font, text.c_str()) <= 28 ? font : kFB8;
            TextCentred(f, text.c_str(), 0, 2, 32, 26, kLight);
        } else if (digitAt != std::string::npos) {
            // Splits at the first digit, so DLY1 becomes DLY above a larger 1.
            const std::string word = text.substr(0, digitAt);
            const std::string digits = text.substr(digitAt);
            TextCentred(kFB8, word.c_str(), 0, 3, 32, 10, kMid);
            TextCentred(kFB10, digits.c_str(), 0, 14, 32, 12, kLight);
        } else {
            const int f = TextWidth(kFB10, text.c_str()) <= 29 ? kFB10 : kFB8;
            TextCentred(f, text.c_str(), 0, 2, 32, 26, kLight);
        }
        save();
    }
    // 16 pictograms and 53 labels make 69. The check runs after the images are written, so a wrong
    // count leaves the files in place but ends the program with status 1.
    if (number != 69) {
        std::fprintf(stderr, "panel-imggen: %d channel icons instead of 69\n", number);
        std::exit(1);
    }
}

}  // namespace gen
