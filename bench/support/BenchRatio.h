// A benchmark main that, after the run, prints one table: every figure that has a goal (a
// measured benchmark as a multiple of its baseline from the same run, or a figure of its own
// such as nanoseconds per value or frames per second), the goal and a verdict. A benchmark that
// waits, sleeps, syncs a file or crosses a thread must be registered with UseRealTime (or manual
// time) and is then taken by the wall clock, as a user would see it; plain computing on the
// benchmark's own thread is taken by that thread's processor time, so a busy machine does not
// add the time other programs ran. A measured benchmark and its baseline use the same clock.
//
// With SONVALE_BENCH_TABLE set to a file name the rows are also appended to that file, so
// scripts/bench can print one table for all binaries at the end.
#pragma once

#include <string>

// measured / baseline, both as wall-clock time per iteration. goal 0: shown without a verdict.
void BenchRatio_Pair(const std::string& measured, const std::string& baseline, double goal = 0);

// A figure of one benchmark: a user counter, or with counter "" its wall-clock time per
// iteration in nanoseconds divided by perIteration (time per value, per frame...). unit names
// the figure in the table ("ns/value", "frames/s").
void BenchRatio_AtMost(const std::string& benchmark, const std::string& counter, double limit, const std::string& unit,
                       double perIteration = 1);
void BenchRatio_AtLeast(const std::string& benchmark, const std::string& counter, double limit, const std::string& unit,
                        double perIteration = 1);
// A figure shown for information, without a goal.
void BenchRatio_Show(const std::string& benchmark, const std::string& counter, const std::string& unit,
                     double perIteration = 1);

int BenchRatio_Main(int argc, char** argv);
