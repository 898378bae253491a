// Number texts of the front panel: fixed point, and frequencies on the 80- and 160-step scales.
// Every function writes a terminated text into the caller's buffer (at least 16 bytes).
#pragma once

inline constexpr int kFmtBufferSize = 16;

int Fmt_FixedPoint(char* buffer, int v, int decimals);
// Frequency index i (0 = 20 Hz), 80 steps per decade. Answers 1 in the kHz ranges.
int Fmt_FrequencyUnit(char* buffer, int i, int withUnit);
// Frequency index i (0 = 20 Hz), 160 steps per decade; without unit kHz reads "1k00", "12k5".
int Fmt_Frequency(char* buffer, int i, int withUnit);
double Fmt_Half(int v);
double Fmt_Quarter(int v);
