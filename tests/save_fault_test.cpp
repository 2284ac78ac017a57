// SPDX-License-Identifier: GPL-3.0-or-later
// Each system call of a real save fails in turn, injected by strace into save_probe, in each of
// the situations a save meets; afterwards the page holds its whole old or whole new bytes,
// nothing stray is left, and what the save reported matches what is on disk.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/save_scene.h"

namespace {

using test_support::CallCounts;
using test_support::CallOf;
using test_support::CanTrace;
using test_support::CountCalls;
using test_support::Injecting;
using test_support::ProbeSave;
using test_support::RunProgram;
using test_support::SaveScene;
using test_support::Situation;

// Everything a save asks of the kernel about the file, its folder and its attributes.
const std::vector<std::string> kCalls = {
    "openat",   "write",     "pread64",   "fsync",      "ftruncate",    "lseek",     "fchmod",
    "fchown",   "fsetxattr", "fgetxattr", "flistxattr", "fremovexattr", "linkat",    "renameat2",
    "renameat", "close",     "fcntl",     "newfstatat", "readlink",     "getrandom", "dup",
    "mkdir",    "mkdirat",   "fallocate", "fstatfs",    "syncfs",       "ioctl",
};

const std::string kOld = test_support::PatternBytes(300 * 1024 + 17, 1);
const std::string kNew = test_support::PatternBytes(600 * 1024 + 5, 2);

// One save traced for the calls the table fails.
std::vector<std::string> TraceSave(const SaveScene& scene) {
    return test_support::TraceSave(scene, kCalls);
}

std::string RunInjected(const SaveScene& scene, const std::string& call, const std::string& error,
                        const std::string& when) {
    const test_support::ProgramRun run = RunProgram(
        Injecting(call, "error=" + error + ":when=" + when, ProbeSave(scene)), scene.Environment());
    return run.status == 0 ? run.output : "exit " + std::to_string(run.status);
}

TEST(SaveFaults, EveryCallFailingInTurnLeavesOldOrNewBytesAndReportsWhich) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    int injected = 0;
    for (Situation situation :
         {Situation::NewFile, Situation::OneLink, Situation::HardLinks, Situation::SymbolicLink}) {
        const CallCounts counts = CountCalls(TraceSave(SaveScene(situation, kOld, kNew)));
        for (const auto& [call, times] : counts.during) {
            for (int nth = 1; nth <= times; ++nth) {
                for (const char* error : {"EIO", "ENOSPC", "EINTR"}) {
                    SaveScene scene(situation, kOld, kNew);
                    const std::string when = std::to_string(
                        counts.before.count(call) != 0 ? counts.before.at(call) + nth : nth);
                    const std::string outcome = RunInjected(scene, call, error, when);
                    for (const std::string& fault : scene.Check(outcome)) {
                        ADD_FAILURE() << test_support::SituationName(situation) << ", " << call
                                      << " #" << nth << " fails with " << error << ": " << fault;
                    }
                    ++injected;
                }
            }
        }
    }
    EXPECT_GT(injected, 100);
}

// A dying disk: every write fails from the rewrite in place on, so even putting the old text
// back fails. The message says where the whole old text is kept.
TEST(SaveFaults, DyingDiskDuringRewriteInPlaceNamesTheBackup) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    const std::vector<std::string> trace = TraceSave(SaveScene(Situation::HardLinks, kOld, kNew));
    int writes = 0;
    int firstRewrite = 0;
    bool truncated = false;
    for (const std::string& line : trace) {
        const std::string call = CallOf(line);
        // The rewrite starts with reserving its space, or, where that is not done, emptying
        // the file.
        truncated = truncated || call == "fallocate" || call == "ftruncate";
        if (call == "write" && ++writes && truncated && firstRewrite == 0) firstRewrite = writes;
    }
    ASSERT_GT(firstRewrite, 0);
    for (const char* error : {"EIO", "ENOSPC", "EDQUOT"}) {
        SaveScene scene(Situation::HardLinks, kOld, kNew);
        const std::string outcome =
            RunInjected(scene, "write", error, std::to_string(firstRewrite) + "+");
        EXPECT_TRUE(outcome.starts_with("failed: Stream write error. The old text is kept in"))
            << outcome;
        for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << error << fault;
    }
}

// A replace whose folder cannot be flushed cannot promise that the new page survives a power
// cut: the old page gets its name back and the failure is told, as for a new page.
TEST(SaveFaults, FolderThatCannotBeFlushedAfterAReplaceKeepsTheOldPage) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    for (Situation situation : {Situation::OneLink, Situation::SymbolicLink}) {
        SaveScene scene(situation, kOld, kNew);
        // The first flush is the new file's; from the folder's on, every flush fails.
        const std::string outcome = RunInjected(scene, "fsync", "EIO", "2+");
        EXPECT_EQ(outcome, "failed: Stream write error\n")
            << test_support::SituationName(situation);
        for (const std::string& fault : scene.Check(outcome)) {
            ADD_FAILURE() << test_support::SituationName(situation) << ": " << fault;
        }
    }
}

// The check after a rewrite in place that the name still names the page fails for a moment:
// the complete save stands, as the name is not known to have left.
TEST(SaveFaults, NameCheckFailingForAMomentAfterARewriteInPlaceKeepsTheSave) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    CallCounts counts = CountCalls(TraceSave(SaveScene(Situation::HardLinks, kOld, kNew)));
    const int last = counts.before["newfstatat"] + counts.during["newfstatat"];
    for (const char* error : {"EIO", "ENOMEM", "EACCES"}) {
        SaveScene scene(Situation::HardLinks, kOld, kNew);
        const std::string outcome = RunInjected(scene, "newfstatat", error, std::to_string(last));
        EXPECT_EQ(outcome, "saved\n") << error;
        for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << error << fault;
    }
}

// Which openat call of the process makes the save's first anonymous file; 0 when none does.
int FirstAnonymousOpen(const std::vector<std::string>& trace) {
    int opens = 0;
    for (const std::string& line : trace) {
        if (CallOf(line) != "openat") continue;
        ++opens;
        if (line.find("O_TMPFILE") != std::string::npos) return opens;
    }
    return 0;
}

// Where O_TMPFILE is not supported, a hidden named file takes its place and goes with the save.
TEST(SaveFaults, WithoutAnonymousFilesANamedTemporaryIsUsedAndRemoved) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    for (Situation situation : {Situation::NewFile, Situation::OneLink}) {
        const int anonymous = FirstAnonymousOpen(TraceSave(SaveScene(situation, kOld, kNew)));
        ASSERT_GT(anonymous, 0);
        SaveScene scene(situation, kOld, kNew);
        const std::string outcome =
            RunInjected(scene, "openat", "EOPNOTSUPP", std::to_string(anonymous));
        EXPECT_EQ(outcome, "saved\n");
        for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << fault;
    }
}

// A save killed after it named its new file and before it renamed it (replacing the page, or
// making a new page or a backup where the file system has no anonymous files) leaves that
// hidden file; the next save of the page removes it.
TEST(SaveFaults, HiddenFileOfASaveKilledBeforeItsRenameGoesWithTheNextSave) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    for (const auto& [situation, named] :
         {std::pair{Situation::OneLink, false}, std::pair{Situation::OneLink, true},
          std::pair{Situation::NewFile, true}, std::pair{Situation::HardLinks, true}}) {
        const std::string row = std::string(test_support::SituationName(situation)) +
                                (named ? ", named temporary" : ", anonymous file");
        std::vector<std::string> argv = {
            "strace",    "-qq", "-o",
            "/dev/null", "-e",  "inject=renameat,renameat2:signal=SIGKILL:when=1"};
        if (named) {
            const int anonymous = FirstAnonymousOpen(TraceSave(SaveScene(situation, kOld, kNew)));
            ASSERT_GT(anonymous, 0) << row;
            argv.insert(argv.end(),
                        {"-e", "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(anonymous)});
        }
        SaveScene scene(situation, kOld, kNew);
        const std::vector<std::string> probe = ProbeSave(scene);
        argv.insert(argv.end(), probe.begin(), probe.end());
        EXPECT_EQ(RunProgram(argv, scene.Environment()).output, "") << row;
        EXPECT_FALSE(scene.HiddenLeftovers().empty()) << row << ": killed elsewhere";
        for (const std::string& fault : scene.Check("")) ADD_FAILURE() << row << ": " << fault;

        EXPECT_EQ(RunProgram(probe, scene.Environment()).output, "saved\n") << row;
        for (const std::string& fault : scene.Check("saved\n")) {
            ADD_FAILURE() << row << ", saved again: " << fault;
        }
    }
}

// Where the file system renames no file to a free name without replacing (some FUSE file
// systems with hard links), a new page is linked from its hidden name, which then goes. A save
// killed between the two leaves the hidden name as a second link of the page; the next save
// removes it, rather than taking the page for one with two links from then on.
TEST(SaveFaults, HiddenSecondLinkOfANewPageGoesWithTheNextSave) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    const int anonymous = FirstAnonymousOpen(TraceSave(SaveScene(Situation::NewFile, kOld, kNew)));
    ASSERT_GT(anonymous, 0);
    SaveScene scene(Situation::NewFile, kOld, kNew);
    std::vector<std::string> argv = {
        "strace", "-qq",
        "-o",     "/dev/null",
        "-e",     "inject=openat:error=EOPNOTSUPP:when=" + std::to_string(anonymous),
        "-e",     "inject=renameat2:error=EINVAL",
        "-e",     "inject=unlinkat:signal=SIGKILL:when=1"};
    for (const std::string& arg : ProbeSave(scene)) argv.push_back(arg);
    EXPECT_EQ(RunProgram(argv, scene.Environment()).output, "");
    ASSERT_EQ(scene.HiddenLeftovers().size(), 1u) << "killed elsewhere";
    EXPECT_EQ(RunProgram(ProbeSave(scene), scene.Environment()).output, "saved\n");
    for (const std::string& fault : scene.Check("saved\n")) ADD_FAILURE() << fault;
}

// Locks are best effort: a file system without open-file-description locks neither refuses a
// save nor a load.
TEST(SaveFaults, LockErrorsOtherThanAHeldLockLetCommandsGoOn) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    for (const char* error : {"ENOLCK", "EINVAL"}) {
        SaveScene scene(Situation::OneLink, kOld, kNew);
        const std::string fault = std::string("error=") + error;
        EXPECT_EQ(
            RunProgram(Injecting("fcntl", fault, ProbeSave(scene)), scene.Environment()).output,
            "saved\n")
            << error;
        EXPECT_TRUE(scene.Check("saved\n").empty()) << error;

        EXPECT_EQ(RunProgram(Injecting("fcntl", fault, {SAVE_PROBE, "load", scene.NewBytesFile()}))
                      .output,
                  "loaded " + std::to_string(kNew.size()) + "\n");
    }
}

}  // namespace
