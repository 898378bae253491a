// The value texts both dynamic-EQ pages show alike: the page type, attack and release. Their
// ratio lists differ on purpose and stay with each page.
#pragma once

inline constexpr const char* kDynTypeNames[] = {"Flexband", "3-Band", nullptr};
inline constexpr const char* kDynAttackNames[] = {"0.3ms", "0.5ms", "0.7ms", "1.0ms", "1.4ms", "2.0ms",
                                                  "3.0ms", "5.0ms", "7.0ms", "10ms",  "14ms",  "20ms",
                                                  "30ms",  "50ms",  "70ms",  "100ms", nullptr};
// Entry 0 is never shown: the range starts at 1.
inline constexpr const char* kDynReleaseNames[] = {"",      "20ms",  "30ms",  "50ms",  "70ms",  "100ms",
                                                   "140ms", "200ms", "300ms", "500ms", "700ms", "1.0s",
                                                   "1.4s",  "2.0s",  "3.0s",  "5.0s",  "7.0s",  nullptr};
