// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// The limit of a ratio printed for reference only.
inline constexpr double kNoGoal = 0;

// Initialises Google Benchmark with the repetitions of all benchmarks run interleaved in a
// random order, so that a slow spell of the machine falls on operations and floors alike; a
// flag on the command line still overrides it.
void InitializeInterleaved(int* argc, char** argv);

// The median of measurements with their spread, the fastest and the slowest.
struct Spread {
    double median = 0;
    double least = 0;
    double most = 0;
};
Spread SpreadOf(std::vector<double> values);
// Seconds as "1.23 ms (1.20-1.31)": the median with the fastest and the slowest run.
std::string Format(const Spread& spread);

// Prints the usual console table, then each measured operation's median time as a ratio of
// the floor's median measured in the same run, with the spread of both and the goal it must
// meet.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Goal {
        std::string measured;  // benchmark name without the size argument
        std::string floor;
        double limit;
    };

    explicit RatioReporter(std::vector<Goal> goals) : goals_(std::move(goals)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;
    // Tells whether every goal was met; call after the run.
    bool AllMet() const { return allMet_; }

private:
    std::vector<Goal> goals_;
    // (operation, size) -> real time per iteration of each repetition
    std::map<std::pair<std::string, std::string>, std::vector<double>> seconds_;
    bool allMet_ = true;
};

}  // namespace bench_support
