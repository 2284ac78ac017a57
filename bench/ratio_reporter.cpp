// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/ratio_reporter.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

namespace bench_support {
namespace {

// "Load/16/repeats:5/real_time" -> {"Load", "16"}; decorations such as "iterations:3" are
// dropped.
std::pair<std::string, std::string> SplitName(const std::string& name) {
    // The first segment is always the operation; a name with nothing after it gets an empty size.
    std::stringstream parts(name);
    std::string operation, part, size;
    std::getline(parts, operation, '/');
    while (std::getline(parts, part, '/')) {
        // Skipping these keeps every repetition of one operation and size under the same key,
        // whatever flags decorate the name.
        if (part == "real_time" || part.find(':') != std::string::npos) continue;
        size += (size.empty() ? "" : "/") + part;
    }
    return {operation, size};
}

// Sizes are compared as numbers, so "128" sorts after "16" although it comes first as text; an
// empty size counts as 0.
double SizeValue(const std::string& size) {
    return size.empty() ? 0 : std::stod(size);
}

// A run that ended in an error or was skipped: Google Benchmark 1.8 replaced the flag
// error_occurred (Debian 12's 1.7) with the reason skipped.
template <typename Run>
bool DidNotRun(const Run& run) {
    // The requires-expression picks, at compile time, whichever member this library's Run has; any
    // skip reason other than the zero value counts as not run.
    if constexpr (requires { run.skipped; }) {
        return run.skipped != decltype(run.skipped){};
    } else {
        return run.error_occurred;
    }
}

}  // namespace

// The vector is static so the rebuilt argument array outlives this call; the flag goes right after
// the program name so that later flags from the command line win.
void InitializeInterleaved(int* argc, char** argv) {
    static std::vector<char*> arguments;
    static char interleaved[] = "--benchmark_enable_random_interleaving=true";
    arguments.assign(argv, argv + *argc);
    arguments.insert(arguments.begin() + 1, interleaved);
    arguments.push_back(nullptr);
    // One more argument than the caller passed, for the inserted flag; the trailing null is not
    // counted.
    int count = *argc + 1;
    benchmark::Initialize(&count, arguments.data());
    *argc = count;
}

std::string Format(const Spread& spread) {
    double scale = 1;
    const char* unit = "s";
    if (spread.median < 1e-3) {
        scale = 1e6;
        unit = "us";
    } else if (spread.median < 1) {
        scale = 1e3;
        unit = "ms";
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.4g %s (%.4g-%.4g)", spread.median * scale, unit,
                  spread.least * scale, spread.most * scale);
    return text;
}

// Takes a copy so sorting leaves the caller's vector alone; an empty input gives all zeros, which
// Finalize reads as no data.
Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // For four values 1, 2, 3, 9 the median is (2 + 3) / 2 = 2.5.
    double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// Aggregate rows such as mean and stddev are skipped, so each repetition adds exactly one
// seconds-per-iteration value under its (operation, size) key.
void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        if (run.run_type != Run::RT_Iteration || DidNotRun(run)) continue;
        seconds_[SplitName(run.benchmark_name())].push_back(run.real_accumulated_time /
                                                            static_cast<double>(run.iterations));
    }
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    // Sizes are gathered across all operations, so an operation missing at some size just gets no
    // row there.
    std::set<std::string> sizeSet;
    for (const auto& [key, times] : seconds_) sizeSet.insert(key.second);
    std::vector<std::string> sizes(sizeSet.begin(), sizeSet.end());
    std::sort(sizes.begin(), sizes.end(), [](const std::string& a, const std::string& b) {
        return SizeValue(a) < SizeValue(b);
    });
    auto median = [this](const std::string& name, const std::string& size) {
        auto found = seconds_.find({name, size});
        return found == seconds_.end() ? Spread{} : SpreadOf(found->second);
    };

    std::printf("\nmedians of the repetitions, (fastest-slowest)\n");
    std::printf("%-26s %-5s %-30s %-30s %6s %6s\n", "operation", "size", "time", "floor", "ratio",
                "goal");
    for (const Goal& goal : goals_) {
        for (const std::string& size : sizes) {
            Spread measured = median(goal.measured, size);
            Spread floor = median(goal.floor, size);
            // A zero median means the operation or its floor has no runs at this size, e.g. when
            // filtered out.
            if (measured.median == 0 || floor.median == 0) continue;
            double ratio = measured.median / floor.median;
            std::printf("%-26s %-5s %-30s %-30s %6.2f", goal.measured.c_str(), size.c_str(),
                        Format(measured).c_str(), Format(floor).c_str(), ratio);
            // A kNoGoal entry is printed but never changes allMet_.
            if (goal.limit == kNoGoal) {
                std::printf("   vs %s, for reference\n", goal.floor.c_str());
                continue;
            }
            // Once any goal is missed, allMet_ stays false for the rest of the run.
            bool met = ratio <= goal.limit;
            allMet_ = allMet_ && met;
            std::printf(" %6.2f  %s vs %s\n", goal.limit, met ? "ok" : "MISSED",
                        goal.floor.c_str());
        }
    }

    // No operation may grow faster than the body: the largest size against the one before it.
    if (sizes.size() >= 2) {
        // With sizes 1, 16 and 64 this compares 64 against 16, a size ratio of 4, so linear work
        // shows a time ratio near 4.
        const std::string& small = sizes[sizes.size() - 2];
        const std::string& large = sizes.back();
        std::printf("\n%-26s %s/%s time ratio (sizes ratio %.0f)\n", "growth", large.c_str(),
                    small.c_str(), SizeValue(large) / SizeValue(small));
        for (const Goal& goal : goals_) {
            for (const std::string* name : {&goal.measured, &goal.floor}) {
                Spread a = median(*name, large);
                Spread b = median(*name, small);
                if (a.median == 0 || b.median == 0) continue;
                std::printf("%-26s %.2f\n", name->c_str(), a.median / b.median);
            }
        }
    }
    std::fflush(stdout);
}

}  // namespace bench_support
