// The one golden-picture harness of every pixel test. A picture is compared exactly with
// <golden dir>/<name>.png; a mismatch writes <name>.actual.png and <name>.diff.png (differing
// pixels red, the rest dimmed) under the build's test-artifacts folder; UPDATE_GOLDENS=1 rewrites
// the golden instead and writes a doubled copy beside the artifacts for a person to look at.
// A suite passes its own golden folder (its CMake defines PANEL_GOLDEN_DIR or the like); there is
// deliberately no fallback, so a suite that forgets it does not compile rather than silently passing.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

struct GoldenPicture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;  // 8-bit R, G, B per pixel, rows top to bottom
};

// The panel's frame buffer (RGB565 cells), whole or an area of it, as the user sees it.
GoldenPicture Golden_Screen();
GoldenPicture Golden_ScreenArea(int x, int y, int w, int h);

bool Golden_ReadPng(const std::string& path, GoldenPicture* picture);
bool Golden_WritePng(const std::string& path, const GoldenPicture& picture);

// UPDATE_GOLDENS=1: the goldens are being rewritten.
bool Golden_Updating();

// Where failed and rewritten pictures go.
std::string Golden_ArtifactsDir();

// Pixels that differ from the golden, or -1 when the golden is missing or of another size.
// Writes nothing: for tests that poll a picture until it settles.
int Golden_Differences(const std::string& goldenDir, const std::string& name, const GoldenPicture& actual);

// A check that runs with every golden comparison of the process (a suite installs it once, e.g.
// that no text on the screen is clipped by its field); null for none.
void Golden_SetScreenCheck(::testing::AssertionResult (*check)(const std::string& name));

// The assertion every golden test uses: EXPECT_TRUE(Golden_Matches(PANEL_GOLDEN_DIR, name, Golden_Screen())).
::testing::AssertionResult Golden_Matches(const std::string& goldenDir, const std::string& name,
                                          const GoldenPicture& actual);
