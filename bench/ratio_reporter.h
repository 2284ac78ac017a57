#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench_support {

// The limit of a ratio printed for reference only.
inline constexpr double kNoGoal = 0;

// Prints the usual console table, then each measured operation's time as a ratio of the
// floor measured in the same run, with the goal it must meet.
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
    // (operation, size) -> real time per iteration
    std::map<std::pair<std::string, std::string>, double> seconds_;
    bool allMet_ = true;
};

}  // namespace bench_support
