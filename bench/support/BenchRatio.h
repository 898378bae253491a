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

// measured / baseline, each as time per iteration on the clock named above. goal 0: no goal (the
// table says so). margin: a stated share by which the figure may pass the goal before it counts
// as missed, for figures that sit near their goal and flip with the machine's load; the table
// shows the goal and the margin ("<= 10x +20%").
void BenchRatio_Pair(const std::string& measured, const std::string& baseline, double goal = 0, double margin = 0);

// A figure of one benchmark: a user counter, or with counter "" its time per iteration in
// nanoseconds divided by perIteration (time per value, per frame...). unit names the figure in
// the table ("ns/value", "frames/s"). margin as above.
void BenchRatio_AtMost(const std::string& benchmark, const std::string& counter, double limit, const std::string& unit,
                       double perIteration = 1, double margin = 0);
void BenchRatio_AtLeast(const std::string& benchmark, const std::string& counter, double limit, const std::string& unit,
                        double perIteration = 1, double margin = 0);
// A figure shown for information, without a goal.
void BenchRatio_Show(const std::string& benchmark, const std::string& counter, const std::string& unit,
                     double perIteration = 1);
// A counter summed over every round the benchmark ran, without a goal: for counts of things that
// should not happen at all (a datagram sent again), which the median of the rounds would hide.
void BenchRatio_ShowTotal(const std::string& benchmark, const std::string& counter, const std::string& unit);

// Every benchmark that ran and is neither measured nor baseline in a row above gets a row of its
// own (time per iteration, no goal), so the table holds every figure the binary measured.

int BenchRatio_Main(int argc, char** argv);
