#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace bench_support {
namespace {

// "Load/16/real_time" -> {"Load", "16"}; decorations such as "iterations:3" are dropped.
std::pair<std::string, std::string> SplitName(const std::string& name) {
    std::stringstream parts(name);
    std::string operation, part, size;
    std::getline(parts, operation, '/');
    while (std::getline(parts, part, '/')) {
        if (part == "real_time" || part.find(':') != std::string::npos) continue;
        size += (size.empty() ? "" : "/") + part;
    }
    return {operation, size};
}

double SizeValue(const std::string& size) {
    return size.empty() ? 0 : std::stod(size);
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        // Of repeated runs the fastest counts: the others only add the machine's noise.
        auto [entry, added] =
            seconds_.emplace(SplitName(run.benchmark_name()), run.GetAdjustedRealTime());
        if (!added) entry->second = std::min(entry->second, run.GetAdjustedRealTime());
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::set<std::string> sizeSet;
    for (const auto& [key, time] : seconds_) sizeSet.insert(key.second);
    std::vector<std::string> sizes(sizeSet.begin(), sizeSet.end());
    std::sort(sizes.begin(), sizes.end(), [](const std::string& a, const std::string& b) {
        return SizeValue(a) < SizeValue(b);
    });

    std::printf("\n%-28s %-6s %12s %12s %8s %6s\n", "operation", "size", "time", "floor", "ratio",
                "goal");
    for (const Goal& goal : goals_) {
        for (const std::string& size : sizes) {
            auto measured = seconds_.find({goal.measured, size});
            auto floor = seconds_.find({goal.floor, size});
            if (measured == seconds_.end() || floor == seconds_.end()) continue;
            double ratio = measured->second / floor->second;
            std::printf("%-28s %-6s %12.4g %12.4g %8.2f", goal.measured.c_str(), size.c_str(),
                        measured->second, floor->second, ratio);
            if (goal.limit == kNoGoal) {
                std::printf("   vs %s, for reference\n", goal.floor.c_str());
                continue;
            }
            bool met = ratio <= goal.limit;
            allMet_ = allMet_ && met;
            std::printf(" %6.2f  %s\n", goal.limit, met ? "ok" : "MISSED");
        }
    }

    // No operation may grow faster than the body: the largest size against the one before it.
    if (sizes.size() >= 2) {
        const std::string& small = sizes[sizes.size() - 2];
        const std::string& large = sizes.back();
        std::printf("\n%-28s %s/%s time ratio (sizes ratio %.0f)\n", "growth", large.c_str(),
                    small.c_str(), SizeValue(large) / SizeValue(small));
        for (const Goal& goal : goals_) {
            for (const std::string* name : {&goal.measured, &goal.floor}) {
                auto a = seconds_.find({*name, large});
                auto b = seconds_.find({*name, small});
                if (a == seconds_.end() || b == seconds_.end()) continue;
                std::printf("%-28s %.2f\n", name->c_str(), a->second / b->second);
            }
        }
    }
    std::fflush(stdout);
}

}  // namespace bench_support
