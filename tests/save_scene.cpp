// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/save_scene.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/child_process.h"

namespace test_support {
namespace {

namespace fs = std::filesystem;

// Set on the page at setup so that CheckNewPage can tell whether a save kept the page's extended
// attributes; the length 4 passed to setxattr is the four characters of kAttributeValue.
constexpr const char* kAttribute = "user.tessarin";
constexpr const char* kAttributeValue = "kept";
// Owner given to the page only when the tests run as root, so that a save that rewrites the page
// must keep an owner other than the saver's.
constexpr uid_t kOtherUser = 65534;

// Gives an empty string whenever getxattr fails, for example when the attribute is absent,
// unsupported, or longer than the 64-byte buffer.
std::string AttributeOf(const std::string& path) {
    char value[64] = {};
    ssize_t n = ::getxattr(path.c_str(), kAttribute, value, sizeof value);
    return n < 0 ? std::string() : std::string(value, static_cast<std::size_t>(n));
}

// Outcome of a save that failed but kept the old text in a named backup; Check takes the backup's
// path from between this prefix and the closing quote and newline.
const std::string kKeptPrefix = "failed: Stream write error. The old text is kept in \"";
// Names in the page's folder that start with this are the hidden files a save links its new text
// under; HiddenLeftovers lists them, and CheckNames ignores them after a kill.
const std::string kHiddenPrefix = ".tessarin-";

}  // namespace

// Used only in failure messages; "?" covers values outside the enumeration.
const char* SituationName(Situation situation) {
    switch (situation) {
        case Situation::NewFile:
            return "new file";
        case Situation::OneLink:
            return "one link";
        case Situation::HardLinks:
            return "hard links";
        case Situation::SymbolicLink:
            return "symbolic link";
    }
    return "?";
}

const char* ProgressName(Progress progress) {
    switch (progress) {
        case Progress::OldPage:
            return "old page";
        case Progress::Backup:
            return "backup";
        case Progress::NewPage:
            return "new page";
    }
    return "?";
}

// Deterministic for each seed, so a test can compare a file against the bytes it expects. Every 61
// bytes form a line of 59 letters from A to Z, then CR and LF: index 59 is '\r', 60 is '\n', then
// 120 and 121.
std::string PatternBytes(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    unsigned state = seed * 2654435761u + 1;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        bytes[i] = static_cast<char>('A' + (state >> 16) % 26);
        if (i % 61 == 59) bytes[i] = '\r';
        if (i % 61 == 60) bytes[i] = '\n';
    }
    return bytes;
}

SaveScene::SaveScene(Situation situation, std::string oldBytes, std::string newBytes)
    : SaveScene(situation, std::move(oldBytes), std::move(newBytes), fs::temp_directory_path()) {}

// Order matters: the new bytes file is written in every situation, but NewFile returns before the
// page exists. The mode, attribute and owner are set before the twin or link is made, and oldInfo_
// is taken last, so it records the page as the save will find it.
SaveScene::SaveScene(Situation situation, std::string oldBytes, std::string newBytes,
                     const std::filesystem::path& parent)
    : situation_(situation), old_(std::move(oldBytes)), new_(std::move(newBytes)), folder_(parent) {
    WriteBytes(NewBytesFile(), new_);
    if (situation_ == Situation::NewFile) return;
    WriteBytes(Page(), old_);
    ::chmod(Page().c_str(), 0640);
    // A file system without extended attributes (exFAT, vfat) has none to keep.
    attributeSet_ = ::setxattr(Page().c_str(), kAttribute, kAttributeValue, 4, 0) == 0;
    // A failed chown is ignored; oldInfo_ then records whatever owner the page kept.
    if (::geteuid() == 0) {
        [[maybe_unused]] int ignored = ::chown(Page().c_str(), kOtherUser, kOtherUser);
    }
    if (situation_ == Situation::HardLinks) fs::create_hard_link(Page(), folder_.File("twin"));
    if (situation_ == Situation::SymbolicLink)
        fs::create_symlink("page.html", folder_.File("link"));
    ::stat(Page().c_str(), &oldInfo_);
}

// With a symbolic link the save goes through "link", so the save must follow it to change
// page.html.
std::string SaveScene::SaveName() const {
    return situation_ == Situation::SymbolicLink ? folder_.File("link") : Page();
}

// Points the cache at the scene's own folder, so any backup the save puts there lands where
// CheckNames and KilledProgress look.
std::vector<std::pair<std::string, std::string>> SaveScene::Environment() const {
    return {{"XDG_CACHE_HOME", cache_.Path().string()}};
}

// Sorts the outcome into one of five cases and then checks the folder names in every case.
// Example: for the outcome `failed: Stream write error. The old text is kept in "/t/page.html~"`
// plus a newline, the path is taken from the end of the prefix, dropping the last two characters
// (the quote and the newline), and that file must hold the old text.
std::vector<std::string> SaveScene::Check(const std::string& outcome) const {
    std::vector<std::string> faults;
    std::string backup;
    if (outcome == "saved\n") {
        CheckNewPage(faults);
    } else if (outcome == "failed: Cannot create file " + SaveName() + "\n" ||
               outcome == "failed: Stream write error\n") {
        CheckPageKept(faults);
    } else if (outcome.rfind(kKeptPrefix, 0) == 0 && outcome.ends_with("\"\n")) {
        backup = outcome.substr(kKeptPrefix.size(), outcome.size() - kKeptPrefix.size() - 2);
        if (ReadBytes(backup) != old_) faults.push_back("the named backup lacks the old text");
    } else if (outcome.empty()) {
        CheckKilled(faults, backup);
    } else {
        faults.push_back("unexpected outcome: " + outcome.substr(0, 200));
    }
    CheckNames(faults, backup, outcome.empty());
    return faults;
}

// A backup in either place counts as Backup. Otherwise a page equal to the new bytes counts as
// NewPage, and anything else, a missing page included, counts as OldPage.
Progress SaveScene::KilledProgress() const {
    if (fs::exists(folder_.Path() / "page.html~") ||
        fs::exists(cache_.Path() / "tessarin" / "page.html~")) {
        return Progress::Backup;
    }
    return fs::exists(Page()) && ReadBytes(Page()) == new_ ? Progress::NewPage : Progress::OldPage;
}

std::vector<std::string> SaveScene::HiddenLeftovers() const {
    std::vector<std::string> hidden;
    for (const std::string& name : NamesIn(folder_.Path())) {
        if (name.starts_with(kHiddenPrefix)) hidden.push_back(name);
    }
    return hidden;
}

// A killed save leaves the page whole old or whole new, or a backup with the whole old text.
void SaveScene::CheckKilled(std::vector<std::string>& faults, std::string& backup) const {
    // Checks both places a backup may be; if both exist, `backup` ends up as the cache one.
    for (const fs::path& copy :
         {folder_.Path() / "page.html~", cache_.Path() / "tessarin" / "page.html~"}) {
        if (!fs::exists(copy)) continue;
        backup = copy.string();
        if (ReadBytes(backup) != old_) faults.push_back("a backup without the whole old text");
    }
    // With a whole backup, a torn page is allowed, so the page is not checked.
    if (!backup.empty()) return;
    const bool missing = !fs::exists(Page());
    const std::string page = ReadBytes(Page());
    // A new file may be missing or wholly new; an existing page must be wholly old or wholly new.
    if (situation_ == Situation::NewFile ? !missing && page != new_
                                         : page != old_ && page != new_) {
        faults.push_back("the page is torn and no backup holds the old text");
    }
}

// For NewFile a failed save must not have made the file. For hard links the twin must also keep
// the old text.
void SaveScene::CheckPageKept(std::vector<std::string>& faults) const {
    if (situation_ == Situation::NewFile) {
        if (fs::exists(Page())) faults.push_back("a failed save made the new file");
        return;
    }
    if (ReadBytes(Page()) != old_) faults.push_back("a failed save changed the page");
    if (situation_ == Situation::HardLinks && ReadBytes(folder_.File("twin")) != old_) {
        faults.push_back("a failed save changed the other link");
    }
}

void SaveScene::CheckNewPage(std::vector<std::string>& faults) const {
    if (ReadBytes(Page()) != new_) faults.push_back("saved, but the page lacks the new bytes");
    if (situation_ == Situation::NewFile) return;
    struct stat now {};
    ::stat(Page().c_str(), &now);
    // When attributes may go, only newly added group or other bits are faults: an old mode of 0640
    // against a new 0644 gives 044 & ~0640 = 004, so "mode widened".
    if (attributesMayGo_) {
        if ((now.st_mode & 077 & ~oldInfo_.st_mode) != 0) faults.push_back("mode widened");
    } else {
        if ((now.st_mode & 07777) != (oldInfo_.st_mode & 07777)) faults.push_back("mode changed");
        if (now.st_uid != oldInfo_.st_uid || now.st_gid != oldInfo_.st_gid) {
            faults.push_back("owner or group changed");
        }
        if (attributeSet_ && AttributeOf(Page()) != kAttributeValue) {
            faults.push_back("extended attribute lost");
        }
    }
    // Two links that both read the new bytes show the page was rewritten in place, not replaced.
    if (situation_ == Situation::HardLinks &&
        (ReadBytes(folder_.File("twin")) != new_ || now.st_nlink != 2)) {
        faults.push_back("the other hard link does not see the new bytes");
    }
    if (situation_ == Situation::SymbolicLink && !fs::is_symlink(folder_.File("link"))) {
        faults.push_back("the symbolic link was replaced");
    }
}

void SaveScene::CheckNames(std::vector<std::string>& faults, const std::string& allowedBackup,
                           bool killed) const {
    std::vector<std::string> expected;
    // For NewFile, page.html is expected only if the save made it.
    const bool pageExists = situation_ != Situation::NewFile || fs::exists(Page());
    if (pageExists) expected.push_back("page.html");
    if (situation_ == Situation::HardLinks) expected.push_back("twin");
    if (situation_ == Situation::SymbolicLink) expected.push_back("link");
    std::vector<std::string> cacheExpected;
    if (!allowedBackup.empty()) {
        // The backup is expected in whichever folder holds it, beside the page or in the cache.
        const fs::path backup(allowedBackup);
        (backup.parent_path() == folder_.Path() ? expected : cacheExpected)
            .push_back(backup.filename().string());
    }
    // Both lists are sorted before being compared with the NamesIn listings.
    std::sort(expected.begin(), expected.end());
    std::sort(cacheExpected.begin(), cacheExpected.end());
    std::vector<std::string> beside = NamesIn(folder_.Path());
    // Killed between linking its new text under its hidden name and renaming it over the page,
    // a save leaves that file, which the next save of the page removes.
    if (killed) {
        std::erase_if(beside,
                      [](const std::string& name) { return name.starts_with(kHiddenPrefix); });
    }
    if (beside != expected) {
        std::string names;
        for (const std::string& name : beside) names += " " + name;
        faults.push_back("stray names beside the page:" + names);
    }
    const fs::path cacheFolder = cache_.Path() / "tessarin";
    // A cache folder the save never made counts as empty.
    std::vector<std::string> inCache =
        fs::exists(cacheFolder) ? NamesIn(cacheFolder) : std::vector<std::string>();
    if (inCache != cacheExpected) faults.push_back("stray files in the cache folder");
}

bool CanTrace() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#else
    return RunProgram({"strace", "-V"}).status == 0;
#endif
}

// Returns the system call name from a trace line: "openat(AT_FDCWD, ...) = 3" gives "openat". A
// line without '(' is returned whole.
std::string CallOf(const std::string& line) {
    return line.substr(0, line.find('('));
}

// The save_probe calls getppid right before its save, so that call splits the trace. Lines openat,
// getppid, write, write give before {openat: 1} and during {write: 2}. No getppid line is counted.
CallCounts CountCalls(const std::vector<std::string>& traceLines) {
    CallCounts counts;
    bool started = false;
    for (const std::string& line : traceLines) {
        const std::string call = CallOf(line);
        if (call == "getppid") {
            started = true;
        } else {
            (started ? counts.during : counts.before)[call]++;
        }
    }
    return counts;
}

std::vector<std::string> ProbeSave(const SaveScene& scene) {
    return {SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()};
}

// getppid is always traced so that CountCalls can find the start; calls {"write", "rename"} give
// "trace=getppid,write,rename". The log sits next to the new bytes file and is removed once read.
// Its lines are returned even when the save did not print "saved".
std::vector<std::string> TraceSave(const SaveScene& scene, const std::vector<std::string>& calls) {
    std::string traced = "getppid";
    for (const std::string& call : calls) traced += "," + call;
    const std::string log = scene.NewBytesFile() + ".trace";
    std::vector<std::string> argv = {"strace", "-qq", "-o", log, "-e", "trace=" + traced};
    for (const std::string& arg : ProbeSave(scene)) argv.push_back(arg);
    EXPECT_EQ(RunProgram(argv, scene.Environment()).output, "saved\n");
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(log);
    return lines;
}

// Builds an strace command line that makes every call of `call` fail as `fault` says, for example
// "inject=write:error=EIO". The trace itself goes to /dev/null.
std::vector<std::string> Injecting(const std::string& call, const std::string& fault,
                                   const std::vector<std::string>& probe) {
    std::vector<std::string> argv = {
        "strace", "-qq",           "-o", "/dev/null",
        "-e",     "trace=" + call, "-e", "inject=" + call + ":" + fault};
    argv.insert(argv.end(), probe.begin(), probe.end());
    return argv;
}

}  // namespace test_support
