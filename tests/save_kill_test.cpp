// SPDX-License-Identifier: GPL-3.0-or-later
// A saving process killed at random points of its save: afterwards the page holds its whole old
// or whole new bytes, or, where it was being rewritten in place, a backup holds the whole old
// text; nothing stray is left that the next save does not remove.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <string_view>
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

// How long a probe may take to start, or a save to end, however busy the machine.
constexpr auto kLimit = std::chrono::seconds(60);
// How often the save's progress is looked at.
constexpr auto kLook = std::chrono::microseconds(100);
// Each situation goes on until this many saves were killed, this many of them in each long step
// of the save, or until it has run kMostRounds.
constexpr int kKillsWanted = 20;
constexpr int kKillsInEachStepWanted = 4;
constexpr int kMostRounds = 60;

// Where a save is killed: once it has written `bytes` to its files, and `after` that.
struct KillPoint {
    long long bytes = 0;
    Clock::duration after{};
};

struct Round {
    bool started = false;    // the probe said it was about to save
    bool killed = false;     // the save was killed before it printed its outcome
    Clock::duration tail{};  // from writing the kill point's bytes to the outcome, where it ended
    std::string outcome;     // what the probe printed after "ready"; empty when killed
};

// Starts save_probe on the scene and kills it at `point` of its save, unless the save ended
// before. The point is found by the bytes the kernel counts the process writing, so that the
// kills land where they are meant to however fast the machine runs the save.
Round SaveKilledAt(const SaveScene& scene, KillPoint point) {
    const test_support::StartedProgram save = test_support::StartProgram(
        {SAVE_PROBE, "save-when-ready", scene.SaveName(), scene.NewBytesFile()},
        scene.Environment());
    std::string output;
    test_support::ReadLines(save, output, 1, Clock::now() + kLimit);
    // The probe writes nothing but its ready line before the save, which may have written
    // much by now.
    const long long before = static_cast<long long>(std::string_view("ready\n").size());
    const Clock::time_point limit = Clock::now() + kLimit;
    bool ended = false;
    while (!(ended = test_support::ReadLines(save, output, 2, Clock::now() + kLook)) &&
           Clock::now() < limit && test_support::BytesWritten(save.pid) - before < point.bytes) {
    }
    const Clock::time_point written = Clock::now();
    if (!ended) ended = test_support::ReadLines(save, output, 2, written + point.after);
    Round round;
    round.tail = Clock::now() - written;
    ::kill(save.pid, SIGKILL);
    output += test_support::FinishProgram(save).output;
    round.started = output.starts_with("ready\n");
    round.outcome = round.started ? output.substr(6) : output;
    round.killed = round.outcome.empty();
    return round;
}

// What a whole save writes: the new page, and for a rewrite in place the backup copy first.
long long BytesOfASave(Situation situation) {
    const std::size_t backup = situation == Situation::HardLinks ? kOld.size() : 0;
    return static_cast<long long>(kNew.size() + backup);
}

// The steps of the save that random kill points land in anywhere: before the page changes,
// and, for a rewrite in place, while the backup holds the old text.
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

// The kill points are drawn over the bytes a save writes; one in eleven falls after the last
// byte, and is then drawn over the time the last save that ended took from there.
TEST(SaveKill, KilledAtRandomMomentsLeavesOldOrNewBytesOrAWholeBackup) {
    if (test_support::BytesWritten(::getpid()) < 0) {
        GTEST_SKIP() << "/proc/PID/io does not count the bytes a process writes";
    }
    for (Situation situation : {Situation::OneLink, Situation::HardLinks}) {
        const char* name = test_support::SituationName(situation);
        const long long total = BytesOfASave(situation);
        Clock::duration tail{};
        {
            SaveScene scene(situation, kOld, kNew);
            const Round whole = SaveKilledAt(scene, {total, kLimit});
            ASSERT_EQ(whole.outcome, "saved\n") << name;
            tail = whole.tail;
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
            KillPoint point{std::uniform_int_distribution<long long>(0, total * 11 / 10)(random)};
            if (point.bytes > total) {
                point.bytes = total;
                point.after = Clock::duration(
                    std::uniform_int_distribution<Clock::rep>(0, tail.count() * 5 / 4)(random));
            }
            const Round round = SaveKilledAt(scene, point);
            const std::string where =
                std::string(name) + ", killed after " + std::to_string(point.bytes) +
                " bytes and " +
                std::to_string(
                    std::chrono::duration_cast<std::chrono::microseconds>(point.after).count()) +
                " us: ";
            ASSERT_TRUE(round.started) << where << "the probe did not start: " << round.outcome;
            for (const std::string& fault : scene.Check(round.outcome)) {
                ADD_FAILURE() << where << fault;
            }
            if (round.killed) {
                ++killed;
                ++kills[scene.KilledProgress()];
            } else if (point.bytes == total) {
                tail = round.tail;
            }
            if (scene.HiddenLeftovers().empty()) continue;
            EXPECT_EQ(test_support::RunProgram(
                          {SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()},
                          scene.Environment())
                          .output,
                      "saved\n")
                << where;
            EXPECT_TRUE(scene.HiddenLeftovers().empty())
                << where << "the next save left " << scene.HiddenLeftovers().front();
        }
        EXPECT_TRUE(enough()) << name << ": " << killed << " of " << rounds
                              << " saves killed; by step:" << Tally(kills);
    }
}

}  // namespace
