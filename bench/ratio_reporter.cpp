#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace bench_support {
namespace {

std::pair<std::string, std::string> SplitName(const std::string& name) {
    auto slash = name.find('/');
    if (slash == std::string::npos) return {name, ""};
    std::string size = name.substr(slash + 1);
    return {name.substr(0, slash), size.substr(0, size.find('/'))};
}

}  // namespace

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
        seconds_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::set<std::string> sizes;
    for (const auto& [name, time] : seconds_) sizes.insert(SplitName(name).second);

    std::printf("\n%-28s %-10s %10s %10s %8s %6s  %s\n", "operation", "size", "time", "floor",
                "ratio", "goal", "");
    for (const Goal& goal : goals_) {
        for (const std::string& size : sizes) {
            std::string suffix = (size.empty() ? "" : "/" + size) + "/real_time";
            auto measured = seconds_.find(goal.measured + suffix);
            auto floor = seconds_.find(goal.floor + suffix);
            if (measured == seconds_.end() || floor == seconds_.end()) continue;
            double ratio = measured->second / floor->second;
            bool met = ratio <= goal.limit;
            allMet_ = allMet_ && met;
            std::printf("%-28s %-10s %10.3g %10.3g %8.2f %6.2f  %s\n", goal.measured.c_str(),
                        size.c_str(), measured->second, floor->second, ratio, goal.limit,
                        met ? "ok" : "MISSED");
        }
    }
    // No operation may grow faster than the body: the largest size against the one before it.
    if (sizes.size() >= 2) {
        std::vector<std::string> ordered(sizes.begin(), sizes.end());
        std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
            return std::stod(a) < std::stod(b);
        });
        const std::string& small = ordered[ordered.size() - 2];
        const std::string& large = ordered.back();
        std::printf("\n%-28s %s/%s time ratio (sizes ratio %.0f)\n", "growth", large.c_str(),
                    small.c_str(), std::stod(large) / std::stod(small));
        for (const Goal& goal : goals_) {
            for (const std::string* name : {&goal.measured, &goal.floor}) {
                auto a = seconds_.find(*name + "/" + large + "/real_time");
                auto b = seconds_.find(*name + "/" + small + "/real_time");
                if (a == seconds_.end() || b == seconds_.end()) continue;
                std::printf("%-28s %.2f\n", name->c_str(), a->second / b->second);
            }
        }
    }
    std::fflush(stdout);
}

}  // namespace bench_support
