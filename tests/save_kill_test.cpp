// SPDX-License-Identifier: GPL-3.0-or-later
// A saving process killed at random moments: afterwards the page holds its whole old or whole
// new bytes, or, where it was being rewritten in place, a backup holds the whole old text;
// nothing stray is left.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/save_scene.h"

namespace {

using test_support::SaveScene;
using test_support::Situation;
using Clock = std::chrono::steady_clock;

const std::string kOld = test_support::PatternBytes(std::size_t{4} << 20, 3);
const std::string kNew = test_support::PatternBytes(std::size_t{6} << 20, 4);

// Starts save_probe on the scene, kills it after `delay` unless it ended before, and returns
// what it printed: empty when it was killed.
std::string SaveKilledAfter(const SaveScene& scene, std::chrono::microseconds delay) {
    const test_support::StartedProgram save = test_support::StartProgram(
        {SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()}, scene.Environment());
    std::this_thread::sleep_for(delay);
    ::kill(save.pid, SIGKILL);
    return test_support::FinishProgram(save).output;
}

// How long an uninterrupted save takes here, start-up of the probe included.
std::chrono::microseconds SaveDuration(Situation situation) {
    std::vector<Clock::duration> times;
    for (int run = 0; run < 3; ++run) {
        SaveScene scene(situation, kOld, kNew);
        const auto start = Clock::now();
        EXPECT_EQ(
            test_support::RunProgram({SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()},
                                     scene.Environment())
                .output,
            "saved\n");
        times.push_back(Clock::now() - start);
    }
    std::sort(times.begin(), times.end());
    return std::chrono::duration_cast<std::chrono::microseconds>(times[1]);
}

TEST(SaveKill, KilledAtRandomMomentsLeavesOldOrNewBytesOrAWholeBackup) {
    for (Situation situation : {Situation::OneLink, Situation::HardLinks}) {
        const auto duration = SaveDuration(situation);
        std::mt19937 random(20261216u + static_cast<unsigned>(situation));
        std::uniform_int_distribution<long> moment(0, duration.count() * 6 / 5);
        int killed = 0;
        for (int round = 0; round < 30; ++round) {
            SaveScene scene(situation, kOld, kNew);
            const std::chrono::microseconds delay(moment(random));
            const std::string outcome = SaveKilledAfter(scene, delay);
            killed += outcome.empty() ? 1 : 0;
            for (const std::string& fault : scene.Check(outcome)) {
                ADD_FAILURE() << test_support::SituationName(situation) << ", killed after "
                              << delay.count() << " us: " << fault;
            }
        }
        EXPECT_GT(killed, 10) << test_support::SituationName(situation);
    }
}

}  // namespace
