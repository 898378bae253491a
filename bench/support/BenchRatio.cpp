#include "BenchRatio.h"

#include "VQKernel/VQDebug.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace {

std::vector<std::pair<std::string, std::string>>& Pairs()
{
    static std::vector<std::pair<std::string, std::string>> pairs;
    return pairs;
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
                times[run.benchmark_name()] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

void BenchRatio_Pair(const std::string& measured, const std::string& baseline)
{
    Pairs().emplace_back(measured, baseline);
}

int BenchRatio_Main(int argc, char** argv)
{
    Trace_SetOutputFlags(0);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::printf("\n%-40s %-40s %10s\n", "measured", "baseline", "ratio");
    for (const auto& [measured, baseline] : Pairs()) {
        auto m = reporter.times.find(measured);
        auto b = reporter.times.find(baseline);
        if (m == reporter.times.end() || b == reporter.times.end() || b->second <= 0) {
            continue;
        }
        std::printf("%-40s %-40s %9.2fx\n", measured.c_str(), baseline.c_str(), m->second / b->second);
    }
    return 0;
}
