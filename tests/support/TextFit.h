// No text clipped by its field: every text drawn into a field is recorded, and the check that
// Golden_Matches runs measures the texts drawn since the last comparison against their fields (all
// glyphs with ink drawn, the ink inside the field's columns and rows). A suite installs it once.
#pragma once

#include <gtest/gtest.h>

#include <string>

// Records every text drawing and makes each golden comparison of the process check them.
void TextFit_Install();

// The texts drawn since the last check that do not fit their field; forgets them.
::testing::AssertionResult TextFit_Check(const std::string& name);
