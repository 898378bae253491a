// A benchmark main that, after the run, prints each measured benchmark's time as a multiple
// of its baseline measured in the same run (memcpy of the same bytes, a bare call, ...).
#pragma once

#include <string>

void BenchRatio_Pair(const std::string& measured, const std::string& baseline);
int BenchRatio_Main(int argc, char** argv);
