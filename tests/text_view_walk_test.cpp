// SPDX-License-Identifier: GPL-3.0-or-later
// The memo's view driven through long random walks of every kind of step, each checked against
// a plain model of the text and by the view's own check of its state.
#include <gtest/gtest.h>

#include <QtGlobal>
#include <cstdlib>

#include "tests/view_walk.h"

namespace {

// The walks `make test` runs; TEXT_VIEW_WALK_SEEDS=first:count and TEXT_VIEW_WALK_STEPS run
// others.
struct Seeds {
    std::uint32_t first = 1;
    std::uint32_t count = 8;
    int steps = 500;
};

Seeds SeedsToRun() {
    Seeds seeds;
    if (const char* given = std::getenv("TEXT_VIEW_WALK_SEEDS")) {
        const std::string text(given);
        const auto colon = text.find(':');
        seeds.first = static_cast<std::uint32_t>(std::stoul(text.substr(0, colon)));
        if (colon != std::string::npos) {
            seeds.count = static_cast<std::uint32_t>(std::stoul(text.substr(colon + 1)));
        }
    }
    if (const char* steps = std::getenv("TEXT_VIEW_WALK_STEPS")) seeds.steps = std::atoi(steps);
    return seeds;
}

TEST(TextViewWalk, EveryStepKeepsTheModelsTextAndAViewThatHoldsTogether) {
    const Seeds seeds = SeedsToRun();
    for (std::uint32_t seed = seeds.first; seed < seeds.first + seeds.count; ++seed) {
        const std::vector<view_walk::Step> steps = view_walk::RandomSteps(seed, seeds.steps);
        const std::optional<view_walk::Failure> failure = view_walk::Run(steps);
        if (!failure) continue;
        std::string report = "seed " + std::to_string(seed) + ", step " +
                             std::to_string(failure->step) + ": " + failure->what +
                             "\nthe shortest list of steps that still fails:\n";
        const std::vector<view_walk::Step> shortest =
            qEnvironmentVariableIsSet("TEXT_VIEW_WALK_WHOLE") ? steps : view_walk::Shrink(steps);
        for (const view_walk::Step& step : shortest)
            report += "  " + view_walk::Describe(step) + "\n";
        const bool trace = qEnvironmentVariableIsSet("TEXT_VIEW_WALK_TRACE");
        if (const std::optional<view_walk::Failure> last = view_walk::Run(shortest, trace)) {
            report += "which fails with: " + last->what + "\n";
        }
        ADD_FAILURE() << report;
    }
}

}  // namespace
