#include "BenchRatio.h"

#include "VQKernel/VQDebug.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

namespace {

enum class Kind { Ratio, AtMost, AtLeast, Show, Total };

struct Row {
    Kind kind;
    std::string measured;
    std::string baseline;  // ratio rows
    std::string counter;   // figure rows; "" = time per iteration
    double limit;
    std::string unit;
    double perIteration;
    double margin;  // share the figure may pass the limit by
};

std::vector<Row>& Rows()
{
    static std::vector<Row> rows;
    return rows;
}

struct Figures {
    double nsPerIteration = 0;
    std::map<std::string, double> counters;
    std::vector<double> rounds;  // time per iteration of each round, when it ran in several
};

// A benchmark of several rounds is named with "/repeats:N"; rows name it without.
std::string WithoutRounds(std::string name)
{
    const size_t at = name.find("/repeats:");
    if (at != std::string::npos) {
        const size_t end = name.find('/', at + 1);
        name.erase(at, end == std::string::npos ? std::string::npos : end - at);
    }
    return name;
}

class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const auto& run : runs) {
            // A benchmark run in several rounds (Repetitions) is taken by the median of its rounds.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations <= 0 || run.error_occurred) {
                continue;
            }
            // A benchmark that waits, sleeps, syncs or crosses a thread says so (UseRealTime, or
            // its own manual time) and is taken by the wall clock; plain computing on the
            // benchmark's thread by that thread's processor time, which does not count the time
            // other programs had the processor.
            const std::string name = WithoutRounds(run.run_name.str());
            const bool wall =
                name.find("/real_time") != std::string::npos || name.find("/manual_time") != std::string::npos;
            Figures f;
            f.nsPerIteration = (wall ? run.real_accumulated_time : run.cpu_accumulated_time) * 1e9 /
                               static_cast<double>(run.iterations);
            for (const auto& [name, counter] : run.counters) {
                f.counters[name] = counter.value;
            }
            if (figures.find(name) == figures.end()) {
                order.push_back(name);
            }
            std::vector<double>& rounds = allRounds[name];
            if (!median) {
                rounds.push_back(f.nsPerIteration);
                for (const auto& [counter, value] : f.counters) {
                    totals[name][counter] += value;
                }
            }
            f.rounds = rounds;
            if (median) {
                medians.insert(name);
            } else if (medians.count(name) != 0) {
                continue;
            }
            figures[name] = f;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, Figures> figures;
    std::vector<std::string> order;  // names in the order they ran
    std::set<std::string> medians;   // names whose figure is the median of their rounds
    std::map<std::string, std::vector<double>> allRounds;
    std::map<std::string, std::map<std::string, double>> totals;  // each counter summed over the rounds
};

bool Figure(const RecordingReporter& r, const std::string& name, const std::string& counter, double per, double* out)
{
    const auto it = r.figures.find(name);
    if (it == r.figures.end()) {
        return false;
    }
    if (counter.empty()) {
        *out = it->second.nsPerIteration / per;
        return true;
    }
    const auto c = it->second.counters.find(counter);
    if (c == it->second.counters.end()) {
        return false;
    }
    *out = c->second / per;
    return true;
}

std::string Format(double v)
{
    char text[32];
    if (v >= 1000 || v == static_cast<long long>(v)) {
        std::snprintf(text, sizeof text, "%.0f", v);
    } else if (v >= 10) {
        std::snprintf(text, sizeof text, "%.1f", v);
    } else {
        std::snprintf(text, sizeof text, "%.2f", v);
    }
    return text;
}

void Add(Kind kind, const std::string& measured, const std::string& baseline, const std::string& counter, double limit,
         const std::string& unit, double per, double margin)
{
    Rows().push_back(Row{kind, measured, baseline, counter, limit, unit, per > 0 ? per : 1, margin > 0 ? margin : 0});
}

// "<= 10x", or with a margin "<= 10x +20%".
std::string Goal(const char* relation, double limit, const std::string& unit, double margin)
{
    std::string goal = std::string(relation) + " " + Format(limit) + (unit == "x" ? "x" : " " + unit);
    if (margin > 0) {
        goal += (relation[0] == '<' ? " +" : " -") + Format(margin * 100) + "%";
    }
    return goal;
}

}  // namespace

void BenchRatio_Pair(const std::string& measured, const std::string& baseline, double goal, double margin)
{
    Add(Kind::Ratio, measured, baseline, "", goal, "x", 1, margin);
}

void BenchRatio_AtMost(const std::string& benchmark, const std::string& counter, double limit, const std::string& unit,
                       double perIteration, double margin)
{
    Add(Kind::AtMost, benchmark, "", counter, limit, unit, perIteration, margin);
}

void BenchRatio_AtLeast(const std::string& benchmark, const std::string& counter, double limit, const std::string& unit,
                        double perIteration, double margin)
{
    Add(Kind::AtLeast, benchmark, "", counter, limit, unit, perIteration, margin);
}

void BenchRatio_Show(const std::string& benchmark, const std::string& counter, const std::string& unit,
                     double perIteration)
{
    Add(Kind::Show, benchmark, "", counter, 0, unit, perIteration, 0);
}

void BenchRatio_ShowTotal(const std::string& benchmark, const std::string& counter, const std::string& unit)
{
    Add(Kind::Total, benchmark, "", counter, 0, unit, 1, 0);
}

int BenchRatio_Main(int argc, char** argv)
{
    Trace_SetOutputFlags(0);
    // The rounds of benchmarks run in several (a figure and its baseline) are taken in a shuffled
    // order, so a burst of load from elsewhere on the machine falls on both sides of a ratio
    // rather than on all rounds of one of them. A flag given on the command line still rules.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::strncmp(a, "--benchmark_enable_random_interleaving", 38) == 0;
        })) {
        args.insert(args.begin() + (argc > 0 ? 1 : 0), interleave);
    }
    // Every figure is taken in several rounds, so each ratio shows its spread beside its median.
    static char rounds[] = "--benchmark_repetitions=5";
    if (std::none_of(args.begin(), args.end(),
                     [](const char* a) { return std::strncmp(a, "--benchmark_repetitions", 23) == 0; })) {
        args.insert(args.begin() + (argc > 0 ? 1 : 0), rounds);
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const char* tableFile = std::getenv("SONVALE_BENCH_TABLE");
    FILE* table = tableFile != nullptr && *tableFile != '\0' ? std::fopen(tableFile, "a") : nullptr;
    // Benchmarks that no row names get a row of their own, so every figure is in the table.
    std::vector<Row> rows = Rows();
    for (const std::string& name : reporter.order) {
        bool named = false;
        for (const Row& row : Rows()) {
            named = named || row.measured == name || row.baseline == name;
        }
        if (!named) {
            rows.push_back(Row{Kind::Show, name, "", "", 0, "ns", 1, 0});
        }
    }
    std::printf("\n%-58s %26s %22s  %s\n", "benchmark", "figure (spread)", "goal", "verdict");
    for (const Row& row : rows) {
        double figure = 0;
        std::string name = row.measured;
        std::string shown;
        std::string goal = "no goal";
        std::string verdict = "-";
        if (row.kind == Kind::Ratio) {
            double m = 0;
            double b = 0;
            name += " / " + row.baseline;
            if (!Figure(reporter, row.measured, "", 1, &m) || !Figure(reporter, row.baseline, "", 1, &b) || b <= 0) {
                continue;
            }
            figure = m / b;
            shown = Format(figure) + "x";
            // The spread: each round of the path against the baseline's median, so a burst of load
            // on one round shows instead of hiding in the median.
            const auto it = reporter.figures.find(row.measured);
            if (it != reporter.figures.end() && it->second.rounds.size() > 1) {
                const auto [lo, hi] = std::minmax_element(it->second.rounds.begin(), it->second.rounds.end());
                shown += " (" + Format(*lo / b) + ".." + Format(*hi / b) + ")";
            } else {
                shown += " (1 round)";
            }
            if (row.limit > 0) {
                goal = Goal("<=", row.limit, "x", row.margin);
                verdict = figure <= row.limit * (1 + row.margin) ? "met" : "MISSED";
            }
        } else if (row.kind == Kind::Total) {
            const auto of = reporter.totals.find(row.measured);
            if (of == reporter.totals.end() || of->second.count(row.counter) == 0) {
                continue;
            }
            figure = of->second.at(row.counter);
            const size_t rounds = reporter.allRounds[row.measured].size();
            name += " [" + row.counter + ", all rounds]";
            shown =
                Format(figure) + " " + row.unit + " (" + std::to_string(rounds) + " round" + (rounds == 1 ? ")" : "s)");
        } else {
            if (!Figure(reporter, row.measured, row.counter, row.perIteration, &figure)) {
                continue;
            }
            if (!row.counter.empty()) {
                name += " [" + row.counter + "]";
            }
            shown = Format(figure) + (row.unit == "x" ? "x" : " " + row.unit);
            if (row.kind == Kind::AtMost) {
                goal = Goal("<=", row.limit, row.unit, row.margin);
                verdict = figure <= row.limit * (1 + row.margin) ? "met" : "MISSED";
            } else if (row.kind == Kind::AtLeast) {
                goal = Goal(">=", row.limit, row.unit, row.margin);
                verdict = figure >= row.limit * (1 - row.margin) ? "met" : "MISSED";
            }
        }
        std::printf("%-58s %26s %22s  %s\n", name.c_str(), shown.c_str(), goal.c_str(), verdict.c_str());
        if (table != nullptr) {
            std::fprintf(table, "%s\t%s\t%s\t%s\n", name.c_str(), shown.c_str(), goal.c_str(), verdict.c_str());
        }
    }
    if (table != nullptr) {
        std::fclose(table);
    }
    return 0;
}
