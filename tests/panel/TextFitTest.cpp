// Every golden comparison of the panel suite (root screens, widget screens) also checks that no
// text is clipped by its field (support/TextFit.h; the check's own test is in the pages suite).
#include "support/TextFit.h"

#include <gtest/gtest.h>

namespace {

struct TextFitEnvironment : ::testing::Environment {
    void SetUp() override { TextFit_Install(); }
};
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TextFitEnvironment);

}  // namespace
