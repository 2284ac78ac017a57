// SPDX-License-Identifier: GPL-3.0-or-later
// Saving in the corners where the facts a save decides from are hidden or hostile: a seccomp
// filter refusing O_TMPFILE, no /proc, a shared folder the saver may not list, a cache folder
// someone else controls, backup names all taken; and what a save tells and flushes there.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/child_process.h"
#include "tests/reachable_copy.h"
#include "tests/save_scene.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::CanTrace;
using test_support::Injecting;
using test_support::ReadBytes;
using test_support::RunProgram;
using test_support::SaveScene;
using test_support::Situation;
using test_support::WriteBytes;

constexpr uid_t kNobody = 65534;
// A user with no account and no files, so that nothing on the machine is theirs by chance.
constexpr uid_t kSaver = 4242;

const std::string kOld = test_support::PatternBytes(150 * 1024 + 7, 11);
const std::string kNew = test_support::PatternBytes(260 * 1024 + 3, 12);

std::vector<std::string> Confined(std::vector<std::string> options,
                                  const std::vector<std::string>& argv) {
    options.insert(options.begin(), CONFINED_EXEC);
    options.insert(options.end(), argv.begin(), argv.end());
    return options;
}

std::vector<std::string> ProbeSave(const std::string& target, const std::string& source,
                                   const char* mode = "save",
                                   const std::string& probe = SAVE_PROBE) {
    return {probe, mode, target, source};
}

std::string AsUser(uid_t user) {
    return "--user=" + std::to_string(user);
}

// A sanitizer's runtime reads /proc itself and reports false faults without it.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif
constexpr const char* kNeedsProc = "runs without /proc, which a sanitizer's runtime needs";

void Own(const fs::path& path, uid_t user, mode_t mode) {
    [[maybe_unused]] int ignored = ::chown(path.c_str(), user, user);
    ::chmod(path.c_str(), mode);
}

// A sandbox that refuses anonymous files with any of the errors filters use: the save takes
// a named temporary instead, and keeps every promise.
TEST(SaveConfined, SeccompRefusingAnonymousFilesTakesANamedTemporary) {
    for (const char* error : {"EPERM", "ENOSYS", "EACCES"}) {
        for (Situation situation : {Situation::NewFile, Situation::OneLink}) {
            SaveScene scene(situation, kOld, kNew);
            const test_support::ProgramRun run =
                RunProgram(Confined({std::string("--refuse-tmpfile=") + error},
                                    ProbeSave(scene.SaveName(), scene.NewBytesFile())),
                           scene.Environment());
            ASSERT_NE(run.status, 125) << "cannot install a seccomp filter";
            EXPECT_EQ(run.output, "saved\n") << error << ", " << SituationName(situation);
            for (const std::string& fault : scene.Check(run.output)) {
                ADD_FAILURE() << error << ", " << SituationName(situation) << ": " << fault;
            }
        }
    }
}

// Without /proc the real folder of a name can be learnt only where the name is no link; a
// save through a link is refused rather than made without the facts.
TEST(SaveConfined, WithoutProcSavesWhatItCanCheckAndRefusesTheRest) {
    if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
    if (kSanitized) GTEST_SKIP() << kNeedsProc;
    for (Situation situation :
         {Situation::NewFile, Situation::OneLink, Situation::HardLinks, Situation::SymbolicLink}) {
        SaveScene scene(situation, kOld, kNew);
        const test_support::ProgramRun run =
            RunProgram(Confined({"--no-proc"}, ProbeSave(scene.SaveName(), scene.NewBytesFile())),
                       scene.Environment());
        ASSERT_NE(run.status, 125) << "cannot hide /proc";
        const std::string expected = situation == Situation::SymbolicLink
                                         ? "failed: Cannot create file " + scene.SaveName() + "\n"
                                         : "saved\n";
        EXPECT_EQ(run.output, expected) << SituationName(situation);
        for (const std::string& fault : scene.Check(run.output)) {
            ADD_FAILURE() << SituationName(situation) << ": " << fault;
        }
    }
    // A dangling link would make a file whose folder stays unknown: nothing is made.
    test_support::TempFolder folder;
    fs::create_symlink("made.html", folder.Path() / "dangling");
    WriteBytes(folder.File("new"), kNew);
    EXPECT_EQ(
        RunProgram(Confined({"--no-proc"}, ProbeSave(folder.File("dangling"), folder.File("new"))))
            .output,
        "failed: Cannot create file " + folder.File("dangling") + "\n");
    EXPECT_FALSE(fs::exists(folder.Path() / "made.html"));
}

// Folders owned by root and other users, for the tests that save as an ordinary user. The
// saver runs a copy of the probe that it can reach wherever the build lies.
class SaveAsAnotherUser : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
        ::chmod(root_.Path().c_str(), 0755);
        WriteBytes(source_, kNew);
        ::chmod(source_.c_str(), 0644);
        // Called with nothing to save the probe exits with 2; 125 is confined_exec's own
        // failure to start it.
        if (RunProgram(Confined({AsUser(kSaver)}, {probe_.Path()})).status == 125) {
            GTEST_SKIP() << "user " << kSaver << " cannot reach " << probe_.Folder()
                         << ": a folder above it is closed to other users";
        }
    }

    fs::path Folder(const std::string& name, uid_t owner, mode_t mode) const {
        const fs::path folder = root_.Path() / name;
        fs::create_directories(folder);
        Own(folder, owner, mode);
        return folder;
    }

    std::string SaveAs(uid_t user, const std::string& target, const std::string& cache,
                       std::vector<std::string> options = {}) const {
        return SaveWith(probe_.Path(), user, target, cache, std::move(options));
    }

    std::string SaveWith(const std::string& probe, uid_t user, const std::string& target,
                         const std::string& cache, std::vector<std::string> options = {}) const {
        options.push_back(AsUser(user));
        return RunProgram(Confined(options, ProbeSave(target, source_, "save", probe)),
                          {{"XDG_CACHE_HOME", cache}, {"HOME", "/nonexistent"}})
            .output;
    }

    test_support::TempFolder root_;
    std::string source_ = root_.File("source");
    test_support::ReachableCopy probe_{SAVE_PROBE};
};

// A build inside a folder only root may enter, as root's home folder (mode 0700) is: the
// saver cannot start the probe there, and saves through its copy.
TEST_F(SaveAsAnotherUser, ProbeBuiltWhereTheSaverCannotEnterRunsFromItsCopy) {
    const test_support::TempFolder home;
    ASSERT_EQ(fs::status(home.Path()).permissions(), fs::perms::owner_all);
    const fs::path built = home.Path() / "tessarin" / "build" / "save_probe";
    fs::create_directories(built.parent_path());
    fs::copy_file(SAVE_PROBE, built);
    ASSERT_EQ(RunProgram(Confined({AsUser(kSaver)}, {built.string()})).status, 125)
        << "user " << kSaver << " enters " << home.Path();
    const test_support::ReachableCopy copy(built);
    const fs::path own = Folder("own", kSaver, 0700);
    const std::string page = (own / "page.html").string();
    EXPECT_EQ(SaveWith(copy.Path(), kSaver, page, (own / "cache").string()), "saved\n");
    EXPECT_EQ(ReadBytes(page), kNew);
    struct stat made {};
    ASSERT_EQ(::stat(page.c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, kSaver);
}

// A shared sticky folder that others may write but not list (mode 1733, as PHP's session
// folder): a file another user planted there is refused whether or not the saver may read
// the folder and whether or not /proc tells where the name leads.
TEST_F(SaveAsAnotherUser, PlantedFileInAFolderThatCannotBeListedIsRefused) {
    const fs::path shared = Folder("shared", 0, 01733);
    const fs::path own = Folder("own", kSaver, 0700);
    const fs::path cache = Folder("own/cache", kSaver, 0700);
    const std::string planted = (shared / "page.html").string();
    WriteBytes(planted, "planted");
    Own(planted, kNobody, 0666);
    const std::string link = (own / "link.html").string();
    fs::create_symlink(planted, link);
    struct Row {
        uid_t saver;
        const char* name;
        std::string target;
        bool noProc;
    };
    for (const Row& row : {Row{kSaver, "by its name", planted, false},
                           Row{kSaver, "through a link, without /proc", link, true},
                           Row{0, "by root through a link, without /proc", link, true}}) {
        if (row.noProc && kSanitized) continue;
        std::vector<std::string> options;
        if (row.noProc) options.push_back("--no-proc");
        EXPECT_EQ(SaveAs(row.saver, row.target, cache.string(), options),
                  "failed: Cannot create file " + row.target + "\n")
            << row.name;
        EXPECT_EQ(ReadBytes(planted), "planted") << row.name;
    }
    if (kSanitized) GTEST_SKIP() << "the rows without /proc: the test " << kNeedsProc;
}

// The backup of an in-place save goes to the cache folder only when that folder and its
// parent are the saver's and nobody else may write them; otherwise the save is refused and
// the other user's folder gets nothing.
TEST_F(SaveAsAnotherUser, CacheFolderSomeoneElseControlsIsNotUsed) {
    const fs::path folder = Folder("read-only", 0, 0755);
    const std::string page = (folder / "page.html").string();
    struct Row {
        const char* name;
        uid_t baseOwner;
        mode_t baseMode;
        uid_t cacheOwner;
        mode_t cacheMode;
        bool used;
    };
    int row = 0;
    for (const Row& r : {Row{"the saver's", kSaver, 0700, kSaver, 0700, true},
                         Row{"another user's", kNobody, 0777, kNobody, 0777, false},
                         Row{"in another user's folder", kNobody, 0755, kSaver, 0700, false},
                         Row{"another user's in the saver's", kSaver, 0700, kNobody, 0777, false},
                         Row{"in a folder others may write", kSaver, 0777, kSaver, 0700, false},
                         Row{"that others may write", kSaver, 0700, kSaver, 0777, false}}) {
        WriteBytes(page, kOld);
        Own(page, 0, 0666);
        const fs::path base = Folder("cache" + std::to_string(++row), r.baseOwner, 0755);
        const fs::path cache =
            Folder("cache" + std::to_string(row) + "/tessarin", r.cacheOwner, r.cacheMode);
        ::chmod(base.c_str(), r.baseMode);
        const std::string outcome = SaveAs(kSaver, page, base.string());
        EXPECT_EQ(outcome, r.used ? "saved\n" : "failed: Cannot create file " + page + "\n")
            << r.name;
        EXPECT_EQ(ReadBytes(page), r.used ? kNew : kOld) << r.name;
        EXPECT_TRUE(fs::is_empty(cache)) << r.name;
    }
}

// The trace of a save with each descriptor's path (strace -y), one call a line.
std::vector<std::string> TraceOf(const std::vector<std::string>& probe, const std::string& calls,
                                 const test_support::Environment& environment,
                                 const std::string& log) {
    std::vector<std::string> argv = {"strace", "-qq", "-y", "-o", log, "-e", "trace=" + calls};
    argv.insert(argv.end(), probe.begin(), probe.end());
    RunProgram(argv, environment);
    std::vector<std::string> lines;
    std::istringstream in(ReadBytes(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The number, counted from 1, of the first or the last line of the trace that holds `what`;
// 0 where none does.
enum class Which { First, Last };
int TraceLineHolding(const std::vector<std::string>& trace, const std::string& what, Which which) {
    int found = 0;
    for (std::size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].find(what) == std::string::npos) continue;
        found = static_cast<int>(i) + 1;
        if (which == Which::First) break;
    }
    return found;
}

// What the scene's save says when every `call` fails with EIO from its `nth` on.
std::string SaveFailingFrom(const SaveScene& scene, const std::string& call, int nth) {
    return RunProgram(Injecting(call, "error=EIO:when=" + std::to_string(nth) + "+",
                                ProbeSave(scene.SaveName(), scene.NewBytesFile())),
                      scene.Environment())
        .output;
}

// The cache folders a first in-place save makes are flushed into their parents before the
// backup is named there, so that a power cut cannot take the only whole copy of the old page.
TEST_F(SaveAsAnotherUser, CacheFoldersMadeForTheBackupAreFlushedIntoTheirParents) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    const fs::path folder = Folder("read-only", 0, 0755);
    const fs::path home = Folder("home", kSaver, 0700);
    const std::string page = (folder / "page.html").string();
    WriteBytes(page, kOld);
    Own(page, 0, 0666);
    const std::vector<std::string> trace =
        TraceOf(Confined({AsUser(kSaver)}, ProbeSave(page, source_, "save", probe_.Path())),
                "mkdir,mkdirat,fsync,fdatasync,linkat,renameat2",
                {{"HOME", home.string()}, {"XDG_CACHE_HOME", ""}}, root_.File("trace"));
    ASSERT_EQ(ReadBytes(page), kNew);
    // Each folder made, then its parent flushed, before the backup gets its name. A folder is
    // made by its whole path (mkdir) or by its name in its parent's descriptor (mkdirat).
    int made = 0;
    std::vector<std::string> parentsToFlush;
    bool named = false;
    for (const std::string& line : trace) {
        const bool mkdir = line.starts_with("mkdir(") || line.starts_with("mkdirat(");
        if (mkdir && line.ends_with("= 0")) {
            const std::size_t open = line.find('"');
            const std::string name = line.substr(open + 1, line.find('"', open + 1) - open - 1);
            std::string parent = fs::path(name).parent_path().string();
            if (const std::size_t fd = line.find('<');
                line.starts_with("mkdirat(") && name[0] != '/' && fd < open) {
                parent = line.substr(fd + 1, line.find('>', fd) - fd - 1);
            }
            ++made;
            parentsToFlush.push_back(parent);
        }
        if (line.starts_with("fsync(") || line.starts_with("fdatasync(")) {
            std::erase_if(parentsToFlush, [&](const std::string& parent) {
                return line.find("<" + parent + ">") != std::string::npos;
            });
        }
        if (line.starts_with("linkat(") && line.find("page.html~") != std::string::npos) {
            named = true;
            EXPECT_TRUE(parentsToFlush.empty()) << "a folder made for the backup is not flushed";
        }
    }
    EXPECT_EQ(made, 2);
    EXPECT_TRUE(named);
}

// The backup of an in-place save holds the page's text, so it gets the page's owner, group
// and mode once it is filled: root saving another user's page leaves a backup its owner can
// read. Seen where a dying disk keeps the backup: every write fails from the page's rewrite on.
TEST(SaveBackup, BackupGetsThePagesOwnerGroupAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to save another user's page";
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    SaveScene traced(Situation::HardLinks, kOld, kNew);
    const std::vector<std::string> trace =
        TraceOf(ProbeSave(traced.SaveName(), traced.NewBytesFile()), "write", traced.Environment(),
                traced.NewBytesFile() + ".trace");
    const int firstRewrite = TraceLineHolding(trace, "<" + traced.SaveName() + ">", Which::First);
    ASSERT_GT(firstRewrite, 0);
    SaveScene scene(Situation::HardLinks, kOld, kNew);
    const std::string outcome = SaveFailingFrom(scene, "write", firstRewrite);
    const std::string prefix = "failed: Stream write error. The old text is kept in \"";
    ASSERT_TRUE(outcome.starts_with(prefix)) << outcome;
    const std::string backup = outcome.substr(prefix.size(), outcome.size() - prefix.size() - 2);
    struct stat page {};
    struct stat copy {};
    ASSERT_EQ(::stat(scene.SaveName().c_str(), &page), 0);
    ASSERT_EQ(::stat(backup.c_str(), &copy), 0);
    EXPECT_EQ(copy.st_uid, page.st_uid);
    EXPECT_EQ(copy.st_gid, page.st_gid);
    EXPECT_EQ(copy.st_mode & 07777, page.st_mode & 07777);
    for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << fault;
}

// Another user may take every backup name beside a page in a shared folder: the backup then
// goes to the cache folder, and the names taken are left alone.
TEST(SaveBackup, BackupNamesAllTakenSendTheBackupToTheCacheFolder) {
    test_support::TempFolder folder;
    test_support::TempFolder cache;
    const std::string page = folder.File("page.html");
    WriteBytes(page, kOld);
    fs::create_hard_link(page, folder.File("twin"));
    WriteBytes(folder.File("new"), kNew);
    std::vector<std::string> taken = {"page.html~"};
    for (int n = 1; n < 100; ++n) taken.push_back("page.html.~" + std::to_string(n) + "~");
    for (const std::string& name : taken) WriteBytes(folder.File(name), "taken");
    const std::string outcome =
        RunProgram(ProbeSave(page, folder.File("new")), {{"XDG_CACHE_HOME", cache.Path()}}).output;
    EXPECT_EQ(outcome, "saved\n");
    EXPECT_EQ(ReadBytes(page), kNew);
    EXPECT_EQ(ReadBytes(folder.File("twin")), kNew);
    for (const std::string& name : taken) EXPECT_EQ(ReadBytes(folder.File(name)), "taken") << name;
    EXPECT_EQ(test_support::NamesIn(folder.Path()).size(), taken.size() + 3);
    EXPECT_TRUE(fs::is_empty(cache.Path() / "tessarin"));
}

// Sets a file attribute flag (chattr) on a folder for the object's lifetime.
class FolderFlag {
public:
    FolderFlag(const fs::path& folder, const char* flag) : folder_(folder), flag_(flag) {
        set_ = RunProgram({"chattr", std::string("+") + flag_, folder_.string()}).status == 0;
    }
    ~FolderFlag() {
        if (set_) RunProgram({"chattr", std::string("-") + flag_, folder_.string()});
    }
    FolderFlag(const FolderFlag&) = delete;
    FolderFlag& operator=(const FolderFlag&) = delete;
    bool Set() const { return set_; }

private:
    fs::path folder_;
    const char* flag_;
    bool set_ = false;
};

// A folder where names can be added but not removed (chattr +a) would keep a hidden file or a
// backup for good: the page is rewritten in place there, with its backup in the cache folder,
// and nothing is left beside it.
TEST(SaveBackup, AppendOnlyFolderIsLeftWithNothingNew) {
    if (::geteuid() != 0) GTEST_SKIP() << "making a folder append-only needs root";
    for (Situation situation : {Situation::OneLink, Situation::HardLinks}) {
        SaveScene scene(situation, kOld, kNew);
        const FolderFlag appendOnly(fs::path(scene.SaveName()).parent_path(), "a");
        if (!appendOnly.Set()) GTEST_SKIP() << "chattr +a is not supported here";
        const std::string outcome =
            RunProgram(ProbeSave(scene.SaveName(), scene.NewBytesFile()), scene.Environment())
                .output;
        EXPECT_EQ(outcome, "saved\n") << SituationName(situation);
        for (const std::string& fault : scene.Check(outcome)) {
            ADD_FAILURE() << SituationName(situation) << ": " << fault;
        }
    }
}

// When the maker of the page's text fails, its own failure reaches the caller whichever way
// the save writes, and the page keeps its old text.
TEST(SaveMessages, TheTextMakersFailurePassesThroughInEveryWay) {
    for (Situation situation : {Situation::NewFile, Situation::OneLink, Situation::HardLinks}) {
        SaveScene scene(situation, kOld, kNew);
        const std::string outcome =
            RunProgram(ProbeSave(scene.SaveName(), scene.NewBytesFile(), "save-failing"),
                       scene.Environment())
                .output;
        EXPECT_EQ(outcome, "failed: the page's text could not be made\n")
            << SituationName(situation);
        // What a failed save must leave: the old page, nothing beside it.
        for (const std::string& fault : scene.Check("failed: Stream write error\n")) {
            ADD_FAILURE() << SituationName(situation) << ": " << fault;
        }
    }
}

// A new page whose folder cannot be flushed after it was linked may be gone after a power
// cut; the save says so rather than report success, and leaves nothing.
TEST(SaveMessages, NewPageWhoseFolderCannotBeFlushedIsReported) {
    if (!CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    SaveScene traced(Situation::NewFile, kOld, kNew);
    const std::vector<std::string> trace =
        TraceOf(ProbeSave(traced.SaveName(), traced.NewBytesFile()), "fsync", traced.Environment(),
                traced.NewBytesFile() + ".trace");
    const std::string folder = fs::path(traced.SaveName()).parent_path().string();
    const int folderFlush = TraceLineHolding(trace, "<" + folder + ">", Which::Last);
    ASSERT_GT(folderFlush, 0) << "the new page's folder is never flushed";
    SaveScene scene(Situation::NewFile, kOld, kNew);
    const std::string outcome = SaveFailingFrom(scene, "fsync", folderFlush);
    EXPECT_EQ(outcome, "failed: Stream write error\n");
    for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << fault;
}

}  // namespace
