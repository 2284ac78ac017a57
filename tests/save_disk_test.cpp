// SPDX-License-Identifier: GPL-3.0-or-later
// Saving on real disk images of the file systems a desktop mounts: a nearly full copy-on-write
// disk where the page shares its blocks with a reflinked copy, and exFAT through FUSE, which
// has neither hard links, RENAME_NOREPLACE nor O_TMPFILE. After every save the page holds its
// whole old or whole new bytes, what the save reported matches, and nothing stray is left.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/mounted_image.h"
#include "tests/save_scene.h"

namespace {

namespace fs = std::filesystem;
using test_support::FileSystem;
using test_support::MountedImage;
using test_support::RunProgram;
using test_support::SaveScene;
using test_support::Situation;

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kKiB = std::size_t{1} << 10;

std::string Save(const SaveScene& scene) {
    return RunProgram({SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()},
                      scene.Environment())
        .output;
}

// A file that takes the image's free space down to about `leave` bytes, removed with the
// object.
class Filler {
public:
    Filler(const MountedImage& image, unsigned long long leave) : path_(image.Root() / "filler") {
        fd_ = ::open(path_.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        // The file system's own bookkeeping grows as the filler does; a few rounds settle it.
        off_t size = 0;
        for (int round = 0; round < 4 && fd_ >= 0; ++round) {
            const long long excess =
                static_cast<long long>(image.FreeBytes()) - static_cast<long long>(leave);
            if (excess == 0) break;
            size = std::max<off_t>(0, size + excess);
            if (excess < 0) {
                if (::ftruncate(fd_, size) != 0) break;
            } else if (::fallocate(fd_, 0, 0, size) != 0) {
                break;
            }
            // A copy-on-write disk frees and counts blocks when it commits.
            ::syncfs(fd_);
        }
    }
    ~Filler() {
        if (fd_ >= 0) ::close(fd_);
        fs::remove(path_);
        ::sync();
    }
    Filler(const Filler&) = delete;
    Filler& operator=(const Filler&) = delete;

private:
    fs::path path_;
    int fd_ = -1;
};

// A page whose blocks a reflinked copy shares, with a second hard link, on a disk with little
// room left: rewriting it in place needs the backup's room and then the new text's room again,
// as the old blocks stay the copy's. Whatever the room, the page and its twin end whole old or
// whole new, and the copy keeps the old text.
TEST(SaveOnDisks, NearlyFullCopyOnWriteDiskKeepsAReflinkedHardLinkedPageWhole) {
    const std::string oldBytes = test_support::PatternBytes(2 * kMiB + 4321, 5);
    const std::string newBytes = test_support::PatternBytes(2 * kMiB + 77 * kKiB, 6);
    const long long old = static_cast<long long>(oldBytes.size());
    const long long fresh = static_cast<long long>(newBytes.size());
    std::string unavailable;
    for (FileSystem system : {FileSystem::Xfs, FileSystem::Btrfs}) {
        int saved = 0;
        int refused = 0;
        MountedImage image(system, 320);
        if (!image.WhyNot().empty()) {
            unavailable += std::string(" ") + test_support::FileSystemName(system) + ": " +
                           image.WhyNot() + ".";
            continue;
        }
        // The room left once the page and its copy are there, from too little for the backup
        // to plenty for backup and new text.
        for (long long room :
             {old / 2, old + fresh / 2, old + fresh - 64 * 1024LL, old + fresh,
              old + fresh + 64 * 1024LL, old + fresh + 256 * 1024LL, 2 * (old + fresh)}) {
            SaveScene scene(Situation::HardLinks, oldBytes, newBytes, image.Root());
            const fs::path copy = image.Root() / "copy";
            ASSERT_EQ(
                RunProgram({"cp", "--reflink=always", scene.SaveName(), copy.string()}).status, 0)
                << test_support::FileSystemName(system);
            const std::string outcome = [&] {
                Filler filler(image, static_cast<unsigned long long>(room));
                return Save(scene);
            }();
            const std::string row = std::string(test_support::FileSystemName(system)) + ", " +
                                    std::to_string(room) + " bytes free: ";
            for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << row << fault;
            EXPECT_TRUE(outcome == "saved\n" || outcome == "failed: Stream write error\n")
                << row << outcome;
            EXPECT_EQ(test_support::ReadBytes(copy.string()), oldBytes) << row;
            saved += outcome == "saved\n" ? 1 : 0;
            refused += outcome == "failed: Stream write error\n" ? 1 : 0;
            fs::remove(copy);
        }
        // The rows span too little room and enough.
        EXPECT_GT(saved, 0) << test_support::FileSystemName(system);
        EXPECT_GT(refused, 0) << test_support::FileSystemName(system);
    }
    if (!unavailable.empty()) GTEST_SKIP() << "not run on" << unavailable;
}

// A rewrite in place refused for want of room gives back what its reservation took beyond the
// page's end: ext4 keeps the part of a reservation it could make (on 1 KiB blocks, as a small
// ext4 has them), which would hold the room until the file is next cut.
TEST(SaveOnDisks, RewriteInPlaceRefusedForWantOfRoomGivesTheRoomBack) {
    MountedImage image(FileSystem::Ext4, 64);
    if (!image.WhyNot().empty()) GTEST_SKIP() << image.WhyNot();
    const std::string oldBytes = test_support::PatternBytes(kMiB + 5, 13);
    const std::string newBytes = test_support::PatternBytes(8 * kMiB + 3, 14);
    SaveScene scene(Situation::HardLinks, oldBytes, newBytes, image.Root());
    const std::string outcome = [&] {
        Filler filler(image, oldBytes.size() + 3 * kMiB);
        return Save(scene);
    }();
    EXPECT_EQ(outcome, "failed: Stream write error\n");
    for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << fault;
    struct stat info {};
    ASSERT_EQ(::stat(scene.SaveName().c_str(), &info), 0);
    EXPECT_LE(static_cast<std::size_t>(info.st_blocks) * 512, oldBytes.size() + 64 * kKiB);
}

// A rewrite in place that fails after the new text passed the old length puts the old text
// back; on a copy-on-write disk by sharing the backup's blocks, which the kernel does only for
// a block-aligned old length. The page must end at its old length, not with the new text's
// tail after the old text, and its backup may go only then.
TEST(SaveOnDisks, PutBackBySharingBlocksLeavesTheOldLength) {
    if (!test_support::CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    const std::string oldBytes = test_support::PatternBytes(200 * kKiB, 9);
    const std::string newBytes = test_support::PatternBytes(300000, 10);
    std::string unavailable;
    for (FileSystem system : {FileSystem::Xfs, FileSystem::Btrfs}) {
        MountedImage image(system, 320);
        if (!image.WhyNot().empty()) {
            unavailable += std::string(" ") + test_support::FileSystemName(system) + ": " +
                           image.WhyNot() + ".";
            continue;
        }
        // The third flush is the rewritten page's, after the backup and its folder.
        SaveScene scene(Situation::HardLinks, oldBytes, newBytes, image.Root());
        const std::string outcome =
            RunProgram(test_support::Injecting(
                           "fsync", "error=EIO:when=3",
                           {SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()}),
                       scene.Environment())
                .output;
        EXPECT_EQ(outcome, "failed: Stream write error\n") << test_support::FileSystemName(system);
        for (const std::string& fault : scene.Check(outcome)) {
            ADD_FAILURE() << test_support::FileSystemName(system) << ": " << fault;
        }
    }
    if (!unavailable.empty()) GTEST_SKIP() << "not run on" << unavailable;
}

// exFAT and vfat through FUSE, without hard links or RENAME_NOREPLACE (and vfat without
// modes): a new page is made, an existing one replaced, and a new page whose writing fails
// leaves nothing. Where the page must be rewritten in place (here: the replacement's mode is
// refused), its backup is committed as a new page is, and holds the whole old text.
class SaveOnFuse : public testing::TestWithParam<FileSystem> {};

TEST_P(SaveOnFuse, TakesNewAndExistingPagesAndBackups) {
    MountedImage image(GetParam(), 64);
    if (!image.WhyNot().empty()) GTEST_SKIP() << image.WhyNot();
    const std::string oldBytes = test_support::PatternBytes(300 * kKiB + 3, 7);
    const std::string newBytes = test_support::PatternBytes(700 * kKiB + 9, 8);
    {
        SaveScene scene(Situation::NewFile, oldBytes, newBytes, image.Root());
        const std::string outcome = Save(scene);
        EXPECT_EQ(outcome, "saved\n");
        for (const std::string& fault : scene.Check(outcome)) ADD_FAILURE() << "new: " << fault;
        // Saved again, the page now exists and is replaced.
        EXPECT_EQ(Save(scene), "saved\n");
        for (const std::string& fault : scene.Check("saved\n")) {
            ADD_FAILURE() << "again: " << fault;
        }
    }
    {
        SaveScene scene(Situation::OneLink, oldBytes, newBytes, image.Root());
        EXPECT_EQ(Save(scene), "saved\n");
        for (const std::string& fault : scene.Check("saved\n")) {
            ADD_FAILURE() << "existing: " << fault;
        }
    }
    const std::string probe = std::string(SAVE_PROBE);
    struct Row {
        const char* name;
        std::vector<std::string> faults;  // strace injections
        const char* outcome;
    };
    // An attribute call that the file system does not implement keeps nothing, and the page
    // is replaced all the same; one that refuses sends the save in place, after a backup.
    const std::vector<Row> rows = {
        {"no modes", {"inject=fchmod:error=ENOSYS"}, "saved\n"},
        {"no modes, owners or attributes",
         {"inject=fchmod,fchown,fsetxattr,fremovexattr:error=EOPNOTSUPP",
          "inject=flistxattr:error=ENOSYS"},
         "saved\n"},
        {"in place", {"inject=fchmod:error=EPERM:when=1"}, "saved\n"},
        // Killed where it starts on the page itself, the backup is there.
        {"in place, killed",
         {"inject=fchmod:error=EPERM:when=1", "inject=fallocate:signal=SIGKILL:when=1"},
         ""},
    };
    for (const Row& row : test_support::CanTrace() ? rows : std::vector<Row>()) {
        SaveScene scene(Situation::OneLink, oldBytes, newBytes, image.Root());
        std::vector<std::string> argv = {"strace", "-qq", "-o", "/dev/null"};
        for (const std::string& fault : row.faults) argv.insert(argv.end(), {"-e", fault});
        argv.insert(argv.end(), {probe, "save", scene.SaveName(), scene.NewBytesFile()});
        const std::string outcome = RunProgram(argv, scene.Environment()).output;
        EXPECT_EQ(outcome, row.outcome) << row.name;
        if (outcome.empty()) {
            EXPECT_EQ(scene.KilledProgress(), test_support::Progress::Backup) << row.name;
        }
        for (const std::string& fault : scene.Check(outcome)) {
            ADD_FAILURE() << row.name << ": " << fault;
        }
    }
    // Writing fails: every write refused, or a file-size limit below the new page's size.
    for (const std::vector<std::string>& failing :
         {std::vector<std::string>{"strace", "-qq", "-o", "/dev/null", "-e", "trace=write", "-e",
                                   "inject=write:error=ENOSPC"},
          std::vector<std::string>{"prlimit", "--fsize=400000"}}) {
        if (RunProgram({"sh", "-c", "command -v " + failing[0] + " >/dev/null"}).status != 0) {
            ADD_FAILURE() << "needs " << failing[0];
            continue;
        }
#if defined(__SANITIZE_ADDRESS__)
        // A sanitizer's runtime writes too, and cannot run its leak check under a tracer.
        if (failing[0] == "strace") continue;
#endif
        SaveScene scene(Situation::NewFile, oldBytes, newBytes, image.Root());
        std::vector<std::string> argv = failing;
        argv.insert(argv.end(), {probe, "save", scene.SaveName(), scene.NewBytesFile()});
        test_support::Environment environment = scene.Environment();
        // A sanitizer's leak check cannot run under a tracer.
        environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
        const std::string outcome = RunProgram(argv, environment).output;
        EXPECT_EQ(outcome, "failed: Stream write error\n") << failing[0];
        for (const std::string& fault : scene.Check(outcome)) {
            ADD_FAILURE() << failing[0] << ": " << fault;
        }
    }
}

// Whether the folder's file system renames to a free name without replacing: where it does
// (exFAT's FUSE driver on libfuse 3), a new page needs no placeholder.
bool RenamesWithoutReplacing(const fs::path& folder) {
    const fs::path from = folder / "rename-probe";
    const fs::path to = folder / "rename-probe-renamed";
    if (const int fd = ::open(from.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600); fd >= 0) {
        ::close(fd);
    }
    const bool renamed =
        ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
    fs::remove(from);
    fs::remove(to);
    return renamed;
}

// A new page killed while it is written leaves no part of it under its name: the text goes to
// a hidden file first, which the next save removes. Only a kill between taking the name with
// an empty placeholder and renaming the whole text over it leaves the page empty.
TEST_P(SaveOnFuse, NewPageKilledWhileWrittenLeavesNoPartOfIt) {
    if (!test_support::CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    MountedImage image(GetParam(), 64);
    if (!image.WhyNot().empty()) GTEST_SKIP() << image.WhyNot();
    const std::string newBytes = test_support::PatternBytes(700 * kKiB + 9, 8);
    const bool placeholder = !RenamesWithoutReplacing(image.Root());
    // The text takes three writes; a kill at the fifth finds a save that writes it twice.
    for (const char* kill : {"write:signal=SIGKILL:when=2", "write:signal=SIGKILL:when=5",
                             "renameat:signal=SIGKILL:when=1"}) {
        if (!placeholder && std::string_view(kill).starts_with("renameat")) {
            std::printf("%s: renames without replacing, so no placeholder is taken\n", kill);
            continue;
        }
        SaveScene scene(Situation::NewFile, "", newBytes, image.Root());
        const fs::path page = fs::path(scene.SaveName());
        const std::string outcome =
            RunProgram({"strace", "-qq", "-o", "/dev/null", "-e", std::string("inject=") + kill,
                        SAVE_PROBE, "save", scene.SaveName(), scene.NewBytesFile()},
                       scene.Environment())
                .output;
        EXPECT_EQ(outcome, std::string_view(kill).ends_with("when=5") ? "saved\n" : "") << kill;
        if (std::string_view(kill).starts_with("write")) {
            for (const std::string& fault : scene.Check(outcome)) {
                ADD_FAILURE() << kill << ": " << fault;
            }
        } else {
            EXPECT_EQ(fs::file_size(page), 0u) << kill;
            ASSERT_EQ(scene.HiddenLeftovers().size(), 1u) << kill;
            EXPECT_EQ(
                test_support::ReadBytes((page.parent_path() / scene.HiddenLeftovers()[0]).string()),
                newBytes)
                << kill;
        }
        EXPECT_EQ(Save(scene), "saved\n") << kill;
        for (const std::string& fault : scene.Check("saved\n")) {
            ADD_FAILURE() << kill << ", saved again: " << fault;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Disks, SaveOnFuse,
                         testing::Values(FileSystem::ExfatFuse, FileSystem::VfatFuse),
                         [](const testing::TestParamInfo<FileSystem>& system) {
                             return system.param == FileSystem::ExfatFuse ? "Exfat" : "Vfat";
                         });

}  // namespace
