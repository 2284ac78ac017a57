// SPDX-License-Identifier: GPL-3.0-or-later
// A power cut during a journal write, as the save suites simulate one: strace kills the writing
// process, or fails the call, at each system call of its second journal write in turn. The
// next start then finds the first journal or the second one whole, and never a torn one.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "page/journal_store.h"
#include "tests/child_process.h"
#include "tests/journal_write_contents.h"
#include "tests/save_scene.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallCounts;
using test_support::CountCalls;
using test_support::RunProgram;
using test_support::TempFolder;

// Every call a journal write asks of the kernel.
const std::string kCalls =
    "openat,write,fsync,fdatasync,linkat,renameat,renameat2,close,fcntl,newfstatat,fstat,"
    "fchmod,fchown,fsetxattr,fgetxattr,flistxattr,readlink,getrandom,unlinkat,fallocate,"
    "fstatfs,ftruncate,lseek,dup";

CallCounts CountSecondWrite() {
    TempFolder state;
    const std::string log = state.File("trace");
    const test_support::ProgramRun run =
        RunProgram({"strace", "-qq", "-o", log, "-e", "trace=getppid," + kCalls,
                    JOURNAL_WRITE_PROBE, state.File("tessarin")});
    EXPECT_EQ(run.output, "first\nsecond\n");
    std::vector<std::string> lines;
    std::istringstream in(test_support::ReadBytes(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return CountCalls(lines);
}

// What the next start finds in the folder, described when it is not a whole journal.
std::string Found(const fs::path& folder, page::JournalContent& content) {
    std::vector<page::StaleJournal> stale = page::JournalStore::Open(folder).TakeStale();
    if (stale.size() != 1) return std::to_string(stale.size()) + " journals";
    try {
        content = stale[0].Load();
    } catch (const page::EJournalUnreadable& fault) {
        return std::string("a journal ") + fault.what();
    }
    return "";
}

TEST(JournalFaults, WriteKilledOrFailingAtEachCallLeavesAWholeJournal) {
    if (!test_support::CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    const CallCounts counts = CountSecondWrite();
    ASSERT_GT(counts.during.count("write"), 0u);
    int injected = 0;
    int second = 0;
    for (const auto& [call, times] : counts.during) {
        for (int nth = 1; nth <= times; ++nth) {
            const int before = counts.before.count(call) != 0 ? counts.before.at(call) : 0;
            for (const std::string fault : {"signal=SIGKILL", "error=EIO", "error=ENOSPC"}) {
                TempFolder state;
                const fs::path folder = state.Path() / "tessarin";
                const std::string row = call + " #" + std::to_string(nth) + " " + fault;
                const test_support::ProgramRun run = RunProgram(
                    test_support::Injecting(call, fault + ":when=" + std::to_string(before + nth),
                                            {JOURNAL_WRITE_PROBE, folder.string()}));
                ASSERT_TRUE(run.output.starts_with("first\n")) << row << ": " << run.output;
                page::JournalContent content;
                const std::string problem = Found(folder, content);
                EXPECT_EQ(problem, "") << row;
                if (!problem.empty()) continue;
                const bool isSecond = content == test_support::SecondJournal();
                EXPECT_TRUE(isSecond || content == test_support::FirstJournal())
                    << row << ": a journal of neither write";
                // Reported written only when it is.
                if (run.output == "first\nsecond\n") {
                    EXPECT_TRUE(isSecond) << row << ": reported written, but the old one is kept";
                }
                second += isSecond ? 1 : 0;
                ++injected;
            }
        }
    }
    EXPECT_GT(injected, 30);
    EXPECT_GT(second, 0) << "no fault left the new journal";
}

}  // namespace
