// SPDX-License-Identifier: GPL-3.0-or-later
// The fault table over every file system a desktop mounts: on each (ext4, XFS, btrfs, tmpfs,
// exFAT and vfat through FUSE, bindfs), for an old page of a block-aligned and of an unaligned
// length, with one link and with two, every system call of a save fails in turn, once and from
// then on, with each errno that call can return, and the save is killed at each of them.
// After each the page holds its whole old or whole new bytes, or the message names a backup
// that holds the whole old text; a message that says the old page is kept is true; success
// means the new bytes are in place; and nothing stray remains after the next save.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/mounted_image.h"
#include "tests/save_scene.h"

namespace {

namespace fs = std::filesystem;
using test_support::CallCounts;
using test_support::FileSystem;
using test_support::MountedImage;
using test_support::ProbeSave;
using test_support::RunProgram;
using test_support::SaveScene;
using test_support::Situation;
using test_support::TraceSave;

// Everything a save asks of the kernel about the file, its folder and its attributes, with
// the errors each may give besides EIO, ENOSPC and EINTR.
const std::map<std::string, std::vector<std::string>> kCalls = {
    {"openat", {"EACCES", "EPERM", "EMFILE"}},
    {"write", {"EDQUOT", "EFBIG"}},
    {"pread64", {}},
    {"fsync", {"EDQUOT"}},
    {"ftruncate", {"EPERM", "EFBIG"}},
    {"lseek", {}},
    {"fchmod", {"EPERM", "ENOSYS", "EOPNOTSUPP"}},
    {"fchown", {"EPERM", "ENOSYS", "EOPNOTSUPP"}},
    {"fsetxattr", {"EPERM", "EOPNOTSUPP", "EDQUOT"}},
    {"fgetxattr", {"ENODATA", "EOPNOTSUPP"}},
    {"flistxattr", {"ENOSYS", "EOPNOTSUPP"}},
    {"fremovexattr", {"EPERM", "EOPNOTSUPP"}},
    {"linkat", {"EPERM", "EEXIST", "EMLINK"}},
    {"renameat2", {"EINVAL", "EPERM", "EEXIST"}},
    {"renameat", {"EPERM", "EBUSY"}},
    {"unlinkat", {"EPERM", "EBUSY"}},
    {"fcntl", {"ENOLCK", "EAGAIN"}},
    {"newfstatat", {"EACCES", "ENOMEM"}},
    {"readlink", {"EACCES"}},
    {"getrandom", {"ENOSYS"}},
    {"mkdirat", {"EACCES", "EEXIST"}},
    {"fallocate", {"EOPNOTSUPP", "EFBIG"}},
    {"fstatfs", {"ENOSYS"}},
    {"syncfs", {}},
    {"ioctl", {"EOPNOTSUPP", "EINVAL", "ENOTTY"}},
};

constexpr std::size_t kAligned = 200 * 1024;
constexpr std::size_t kUnaligned = 300 * 1024 + 17;
const std::string kNew = test_support::PatternBytes(300000, 12);

// For each call, how often the process makes it before the save starts and during it, from
// one save traced.
CallCounts CountCalls(const SaveScene& scene) {
    std::vector<std::string> calls;
    for (const auto& [call, errors] : kCalls) calls.push_back(call);
    return test_support::CountCalls(TraceSave(scene, calls));
}

std::string RunInjected(const SaveScene& scene, const std::string& call, const std::string& fault) {
    const test_support::ProgramRun run =
        RunProgram(test_support::Injecting(call, fault, ProbeSave(scene)), scene.Environment());
    if (fault.starts_with("signal=SIGKILL") && run.status != 0 && run.output.empty()) return "";
    return run.status == 0 ? run.output : "exit " + std::to_string(run.status);
}

// The backup a killed rewrite in place leaves is the user's to copy back; once they have, the
// next save leaves nothing stray either.
void RemoveBackupOf(const SaveScene& scene, const std::string& outcome) {
    const fs::path page(scene.SaveName());
    fs::remove(page.parent_path() / "page.html~");
    for (const auto& [name, value] : scene.Environment()) {
        if (name == "XDG_CACHE_HOME") fs::remove_all(fs::path(value) / "tessarin");
    }
    const std::string kept = "failed: Stream write error. The old text is kept in \"";
    if (outcome.starts_with(kept))
        fs::remove(outcome.substr(kept.size(), outcome.size() - kept.size() - 2));
}

// An attribute call failed as where the file system does not implement it, or an attribute
// removed meanwhile: the new page need not have what the old one had.
bool LosesAttributes(const std::string& call, const std::string& injection) {
    const bool attributeCall = call == "fchmod" || call == "fchown" || call.ends_with("xattr");
    return attributeCall &&
           (injection.starts_with("error=ENOSYS") || injection.starts_with("error=EOPNOTSUPP") ||
            injection.starts_with("error=ENODATA"));
}

class WideFaultTable : public testing::TestWithParam<FileSystem> {};

TEST_P(WideFaultTable, EveryCallFailingOrKilledOnEveryKindOfPage) {
    if (!test_support::CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    const FileSystem system = GetParam();
    MountedImage image(system, 320);
    if (!image.WhyNot().empty()) GTEST_SKIP() << image.WhyNot();
    const auto started = std::chrono::steady_clock::now();
    std::map<std::string, int> rows;
    std::string skipped;
    for (const std::size_t length : {kAligned, kUnaligned}) {
        for (const Situation situation : {Situation::OneLink, Situation::HardLinks}) {
            if (situation == Situation::HardLinks && !test_support::HasHardLinks(system)) {
                skipped = " two links: the file system has no hard links.";
                continue;
            }
            const std::string old = test_support::PatternBytes(length, 11);
            const std::string kind = std::string(length == kAligned ? "aligned" : "unaligned") +
                                     ", " + test_support::SituationName(situation);
            const CallCounts counts = CountCalls(SaveScene(situation, old, kNew, image.Root()));
            for (const auto& [call, times] : counts.during) {
                const int before = counts.before.count(call) != 0 ? counts.before.at(call) : 0;
                std::vector<std::string> errors = {"error=EIO", "error=ENOSPC", "error=EINTR"};
                for (const std::string& error : kCalls.at(call)) errors.push_back("error=" + error);
                for (int nth = 1; nth <= times; ++nth) {
                    const std::string when = ":when=" + std::to_string(before + nth);
                    std::vector<std::string> injections;
                    for (const std::string& error : errors) injections.push_back(error + when);
                    injections.push_back("error=EIO" + when + "+");
                    injections.push_back("signal=SIGKILL" + when);
                    for (const std::string& injection : injections) {
                        SaveScene scene(situation, old, kNew, image.Root());
                        if (LosesAttributes(call, injection)) scene.LetAttributesGo();
                        const std::string outcome = RunInjected(scene, call, injection);
                        const std::string row = kind + ", " + call + " #" + std::to_string(nth) +
                                                " " + injection + ": ";
                        std::vector<std::string> faults = scene.Check(outcome);
                        // A name a successful save failed to remove stays until the next save
                        // (a hidden one) or the user (a backup).
                        if (call == "unlinkat" && outcome == "saved\n") {
                            std::erase_if(faults, [](const std::string& fault) {
                                return fault.starts_with("stray names beside the page");
                            });
                        }
                        for (const std::string& fault : faults) {
                            ADD_FAILURE()
                                << test_support::FileSystemName(system) << ", " << row << fault;
                        }
                        ++rows[kind];
                        if (outcome == "saved\n" && call != "unlinkat") continue;
                        RemoveBackupOf(scene, outcome);
                        const std::string again =
                            RunProgram(ProbeSave(scene), scene.Environment()).output;
                        for (const std::string& fault : scene.Check(again)) {
                            ADD_FAILURE() << test_support::FileSystemName(system) << ", " << row
                                          << "saved again: " << fault;
                        }
                        EXPECT_EQ(again, "saved\n") << row;
                    }
                }
            }
        }
    }
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    std::string tally;
    for (const auto& [kind, count] : rows) tally += " " + kind + " " + std::to_string(count) + ";";
    RecordProperty("rows", tally);
    std::printf("%s: rows%s in %lld s.%s\n", test_support::FileSystemName(system), tally.c_str(),
                static_cast<long long>(seconds), skipped.c_str());
}

INSTANTIATE_TEST_SUITE_P(EveryFileSystem, WideFaultTable,
                         testing::ValuesIn(test_support::kEveryFileSystem),
                         [](const testing::TestParamInfo<FileSystem>& system) {
                             std::string name = test_support::FileSystemName(system.param);
                             std::erase_if(name, [](char c) { return !std::isalnum(c); });
                             return name;
                         });

}  // namespace
