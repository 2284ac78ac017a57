// SPDX-License-Identifier: GPL-3.0-or-later
// A saving process killed at random moments: afterwards the page holds its whole old or whole
// new bytes, or, where it was being rewritten in place, a backup holds the whole old text;
// nothing stray is left that the next save does not remove.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/save_scene.h"

namespace {

using test_support::Progress;
using test_support::SaveScene;
using test_support::Situation;
using Clock = std::chrono::steady_clock;

const std::string kOld = test_support::PatternBytes(std::size_t{4} << 20, 3);
const std::string kNew = test_support::PatternBytes(std::size_t{6} << 20, 4);

// How long a probe may take to start, however busy the machine.
constexpr auto kStartLimit = std::chrono::seconds(60);
// Each situation goes on until this many saves were killed after they started, this many of
// them in each long step of the save, or until it has run kMostRounds.
constexpr int kKillsWanted = 20;
constexpr int kKillsInEachStepWanted = 4;
constexpr int kMostRounds = 150;

struct Round {
    bool started = false;    // the probe said it was about to save
    bool killed = false;     // the save was killed before it printed its outcome
    Clock::duration took{};  // from the start of the save to its outcome, where it ended
    std::string outcome;     // what the probe printed after "ready"; empty when killed
};

// Starts save_probe on the scene and kills it `delay` after the save starts, unless the save
// ended before.
Round SaveKilledAfter(const SaveScene& scene, Clock::duration delay) {
    const test_support::StartedProgram save = test_support::StartProgram(
        {SAVE_PROBE, "save-when-ready", scene.SaveName(), scene.NewBytesFile()},
        scene.Environment());
    Round round;
    std::string output;
    round.started = test_support::ReadLines(save, output, 1, Clock::now() + kStartLimit);
    const Clock::time_point start = Clock::now();
    const bool ended = round.started && test_support::ReadLines(save, output, 2, start + delay);
    round.took = Clock::now() - start;
    ::kill(save.pid, SIGKILL);
    output += test_support::FinishProgram(save).output;
    round.started = output.starts_with("ready\n");
    round.outcome = round.started ? output.substr(6) : output;
    round.killed = !ended && round.outcome.empty();
    return round;
}

// The steps of the save that take long enough for random kills to land in them anywhere.
std::vector<Progress> LongSteps(Situation situation) {
    if (situation == Situation::HardLinks) return {Progress::OldPage, Progress::Backup};
    return {Progress::OldPage};
}

std::string Tally(const std::map<Progress, int>& kills) {
    std::string tally;
    for (const auto& [progress, count] : kills) {
        tally +=
            std::string(" ") + test_support::ProgressName(progress) + " " + std::to_string(count);
    }
    return tally;
}

// The moments are drawn from the time the last uninterrupted save took, so that the kills
// follow the machine's speed as it changes: each kill widens the range a little, each save that
// ends first sets it to what that save took.
TEST(SaveKill, KilledAtRandomMomentsLeavesOldOrNewBytesOrAWholeBackup) {
    for (Situation situation : {Situation::OneLink, Situation::HardLinks}) {
        const char* name = test_support::SituationName(situation);
        Clock::duration window = std::chrono::duration_cast<Clock::duration>(kStartLimit);
        {
            SaveScene scene(situation, kOld, kNew);
            const Round whole = SaveKilledAfter(scene, window);
            ASSERT_EQ(whole.outcome, "saved\n") << name;
            window = whole.took;
        }
        std::mt19937 random(20261216u + static_cast<unsigned>(situation));
        std::map<Progress, int> kills;
        int killed = 0;
        int rounds = 0;
        const auto enough = [&] {
            for (Progress step : LongSteps(situation)) {
                if (kills[step] < kKillsInEachStepWanted) return false;
            }
            return killed >= kKillsWanted;
        };
        for (; rounds < kMostRounds && !enough(); ++rounds) {
            SaveScene scene(situation, kOld, kNew);
            std::uniform_int_distribution<Clock::rep> moment(0, window.count() * 5 / 4);
            const Clock::duration delay(moment(random));
            const Round round = SaveKilledAfter(scene, delay);
            const std::string when =
                std::string(name) + ", killed " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::microseconds>(delay).count()) +
                " us into the save: ";
            ASSERT_TRUE(round.started) << when << "the probe did not start: " << round.outcome;
            for (const std::string& fault : scene.Check(round.outcome)) {
                ADD_FAILURE() << when << fault;
            }
            if (round.killed) {
                ++killed;
                ++kills[scene.KilledProgress()];
                window = std::min<Clock::duration>(window + window / 20, kStartLimit);
            } else {
                window = round.took;
            }
            if (scene.HiddenLeftovers().empty()) continue;
            EXPECT_EQ(test_support::RunProgram(
                          {SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()},
                          scene.Environment())
                          .output,
                      "saved\n")
                << when;
            EXPECT_TRUE(scene.HiddenLeftovers().empty())
                << when << "the next save left " << scene.HiddenLeftovers().front();
        }
        EXPECT_TRUE(enough()) << name << ": " << killed << " of " << rounds
                              << " saves killed; by step:" << Tally(kills);
    }
}

}  // namespace
