// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that another program races at an exact step, held there by a tracer: a program
// renaming its own version over the page, a planter unlinking its name in a shared folder, a
// kill between linking the new text under a hidden name and renaming it over the page.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/save_scene.h"
#include "tests/syscall_gate.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::RunGated;
using test_support::SaveScene;
using test_support::Situation;
using test_support::SyscallGate;
using test_support::SyscallStop;
using test_support::WriteBytes;

const std::string kOld = test_support::PatternBytes(200 * 1024 + 11, 9);
const std::string kNew = test_support::PatternBytes(300 * 1024 + 13, 10);
const std::string kTheirs = "another program's version of the page";

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The open of the page by name, as it returns.
SyscallGate::Predicate OpenOf(const std::string& path) {
    return [path](const SyscallStop& stop) {
        return !stop.entry && stop.number == SYS_openat && stop.result >= 0 &&
               stop.PathArgument(1) == path;
    };
}

// The first call that changes the page through its descriptor, as it enters the kernel.
SyscallGate::Predicate FirstChangeOf(const std::string& path) {
    return [path](const SyscallStop& stop) {
        const bool changes = stop.number == SYS_ftruncate || stop.number == SYS_fallocate ||
                             stop.number == SYS_write || stop.number == SYS_pwrite64;
        return stop.entry && changes && stop.DescriptorPath(0) == path;
    };
}

std::vector<std::string> ProbeSave(const std::string& target, const std::string& source) {
    return {SAVE_PROBE, "save", target, source};
}

// The first write into a file of the folder, as it enters the kernel: the new text's, into
// the new file (a sanitizer's runtime writes elsewhere).
SyscallGate::Predicate FirstWriteIn(const std::string& folder) {
    return [folder](const SyscallStop& stop) {
        return stop.entry && stop.number == SYS_write &&
               stop.DescriptorPath(0).starts_with(folder + "/");
    };
}

// Another program puts its own version in place of the page by rename, as sync clients and
// other editors do, at a step of the save. Right after the open the save may still take
// theirs for the page and put the new text in place of it; once it has begun to write, it
// reports that it did not save and leaves theirs. It never writes into the file the name has
// left and reports success, nor replaces their version unseen.
TEST(SaveRaces, RenameOverThePageDuringTheSaveNeverLosesEitherText) {
    enum class Step { Open, Write, Rewrite };
    struct Row {
        Situation situation;
        const char* step;
        Step at;
    };
    for (const Row& row :
         {Row{Situation::OneLink, "after the page is opened", Step::Open},
          Row{Situation::OneLink, "while the new text is written", Step::Write},
          Row{Situation::HardLinks, "after the page is opened", Step::Open},
          Row{Situation::HardLinks, "before the page is rewritten", Step::Rewrite}}) {
        SaveScene scene(row.situation, kOld, kNew);
        const std::string page = scene.SaveName();
        const std::string theirs = fs::path(page).parent_path() / ".their-version";
        const SyscallGate gate{row.at == Step::Open    ? OpenOf(page)
                               : row.at == Step::Write ? FirstWriteIn(fs::path(page).parent_path())
                                                       : FirstChangeOf(page),
                               [&](const SyscallStop&) {
                                   WriteBytes(theirs, kTheirs);
                                   std::rename(theirs.c_str(), page.c_str());
                               }};
        const test_support::GatedRun gated =
            RunGated(ProbeSave(page, scene.NewBytesFile()), scene.Environment(), gate);
        const std::string where =
            std::string(test_support::SituationName(row.situation)) + ", " + row.step + ": ";
        ASSERT_TRUE(gated.acted) << where << "the step was never reached";
        const std::string& outcome = gated.run.output;
        if (row.at == Step::Write) {
            EXPECT_EQ(outcome, "failed: Cannot create file " + page + "\n") << where;
            EXPECT_TRUE(ReadBytes(page) == kTheirs) << where << "the other version was lost";
        } else if (outcome == "saved\n") {
            EXPECT_EQ(ReadBytes(page), kNew) << where << "saved, but the page lacks the new text";
        } else {
            EXPECT_EQ(outcome, "failed: Cannot create file " + page + "\n") << where;
            EXPECT_EQ(ReadBytes(page), kTheirs) << where << "the other version was lost";
        }
        std::set<std::string> allowed = {"page.html", "twin"};
        for (const std::string& name : test_support::NamesIn(fs::path(page).parent_path())) {
            EXPECT_TRUE(allowed.count(name) != 0) << where << "stray name " << name;
        }
    }
}

// A file another user planted in a sticky, world-writable folder, whose name the planter
// unlinks right after the save opened it, keeping it open to read what arrives. The
// sticky-folder rule is not skipped for want of the name: the planted file gets nothing.
TEST(SaveRaces, PlantedFileUnlinkedAfterTheOpenReceivesNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a file as another user";
    test_support::TempFolder root;
    const fs::path shared = root.Path() / "shared";
    fs::create_directory(shared);
    ::chmod(root.Path().c_str(), 0755);
    ::chmod(shared.c_str(), 01777);
    const std::string page = (shared / "page.html").string();
    WriteBytes(page, "planted");
    ::chmod(page.c_str(), 0666);
    ASSERT_EQ(::chown(page.c_str(), 65534, 65534), 0);
    WriteBytes(root.File("new"), kNew);
    int planted = -1;
    const SyscallGate gate{OpenOf(page), [&](const SyscallStop&) {
                               planted = ::open(page.c_str(), O_RDONLY | O_CLOEXEC);
                               ::unlink(page.c_str());
                           }};
    const test_support::GatedRun gated = RunGated(ProbeSave(page, root.File("new")), {}, gate);
    ASSERT_TRUE(gated.acted);
    ASSERT_GE(planted, 0);
    char buffer[64] = {};
    const ssize_t n = ::pread(planted, buffer, sizeof buffer, 0);
    ::close(planted);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "planted");
    if (gated.run.output == "saved\n") {
        struct stat info {};
        EXPECT_EQ(::stat(page.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u) << "saved into a file that is not the saver's";
        EXPECT_EQ(ReadBytes(page), kNew);
    } else {
        EXPECT_EQ(gated.run.output, "failed: Cannot create file " + page + "\n");
    }
}

// The rename of the new text over the page, killed as it enters the kernel.
SyscallGate KillAtRename(const std::string& page) {
    return {[page](const SyscallStop& stop) {
                const bool rename = stop.number == SYS_renameat2 || stop.number == SYS_renameat;
                return stop.entry && rename &&
                       EndsWith(stop.PathArgument(3), fs::path(page).filename().string());
            },
            [](const SyscallStop& stop) { ::kill(stop.pid, SIGKILL); }};
}

std::vector<std::string> Confined(const std::string& option, std::vector<std::string> argv) {
    if (!option.empty()) argv.insert(argv.begin(), option);
    argv.insert(argv.begin(), CONFINED_EXEC);
    return argv;
}

// A save killed between linking its new text under a hidden name and renaming it over the
// page leaves the hidden file; the next save of that page removes it, and leaves nothing.
// With anonymous files, and where they are refused and a named temporary is used from the
// start.
TEST(SaveRaces, KilledBeforeTheRenameLeavesNothingAfterTheNextSave) {
    for (const char* confinement : {"", "--refuse-tmpfile=EOPNOTSUPP"}) {
        for (Situation situation : {Situation::OneLink, Situation::NewFile}) {
            if (situation == Situation::NewFile && confinement[0] == '\0') continue;
            const std::string where = std::string(test_support::SituationName(situation)) +
                                      (confinement[0] == '\0' ? "" : ", ") + confinement + ": ";
            SaveScene scene(situation, kOld, kNew);
            const test_support::GatedRun killed =
                RunGated(Confined(confinement, ProbeSave(scene.SaveName(), scene.NewBytesFile())),
                         scene.Environment(), KillAtRename(scene.SaveName()));
            ASSERT_TRUE(killed.acted) << where << "the rename was never reached";
            EXPECT_EQ(killed.run.output, "") << where;
            const test_support::ProgramRun again = test_support::RunProgram(
                Confined(confinement, ProbeSave(scene.SaveName(), scene.NewBytesFile())),
                scene.Environment());
            EXPECT_EQ(again.output, "saved\n") << where;
            for (const std::string& fault : scene.Check(again.output)) {
                ADD_FAILURE() << where << fault;
            }
        }
    }
}

// The hidden file a killed save of one page left is that page's: saving another page in the
// same folder leaves it alone, saving its own page removes it.
// The second pair of names share a 32-bit digest.
TEST(SaveRaces, AStaleHiddenFileIsRemovedOnlyByASaveOfItsOwnPage) {
    for (const auto& [firstName, secondName] : {std::pair{"first.html", "second.html"},
                                                std::pair{"page601339.html", "page1803406.html"}}) {
        test_support::TempFolder folder;
        const std::string first = folder.File(firstName);
        const std::string second = folder.File(secondName);
        WriteBytes(first, kOld);
        WriteBytes(second, kOld);
        WriteBytes(folder.File("new"), kNew);
        const test_support::GatedRun killed =
            RunGated(ProbeSave(first, folder.File("new")), {}, KillAtRename(first));
        ASSERT_TRUE(killed.acted);
        const std::vector<std::string> afterKill = test_support::NamesIn(folder.Path());
        ASSERT_EQ(afterKill.size(), 4u) << "a killed save leaves its hidden file";
        EXPECT_EQ(test_support::RunProgram(ProbeSave(second, folder.File("new"))).output,
                  "saved\n");
        EXPECT_EQ(test_support::NamesIn(folder.Path()), afterKill);
        EXPECT_EQ(test_support::RunProgram(ProbeSave(first, folder.File("new"))).output, "saved\n");
        std::vector<std::string> names = {firstName, "new", secondName};
        std::sort(names.begin(), names.end());
        EXPECT_EQ(test_support::NamesIn(folder.Path()), names);
    }
}

}  // namespace
