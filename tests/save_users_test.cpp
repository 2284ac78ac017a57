// SPDX-License-Identifier: GPL-3.0-or-later
// Saving where other users own the file, the folder or a name planted in a shared folder. The
// other user's steps and the ordinary user's saves run under setpriv; the kernel's link and
// file protections are switched on for the test and back.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::RunProgram;
using test_support::WriteBytes;

constexpr uid_t kNobody = 65534;

std::vector<std::string> AsNobody(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    return argv;
}

// Sets a kernel setting under /proc/sys for the test's lifetime.
class KernelSetting {
public:
    KernelSetting(const std::string& name, const std::string& value)
        : path_("/proc/sys/fs/" + name), old_(ReadBytes(path_)) {
        std::ofstream(path_) << value;
        set_ = ReadBytes(path_) == value + "\n";
    }
    ~KernelSetting() { std::ofstream(path_) << old_; }
    KernelSetting(const KernelSetting&) = delete;
    KernelSetting& operator=(const KernelSetting&) = delete;
    bool Set() const { return set_; }

private:
    std::string path_;
    std::string old_;
    bool set_ = false;
};

class SaveAmongUsers : public testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
        ::chmod(root_.Path().c_str(), 0755);
        WriteBytes(source_, "new page");
        ::chmod(source_.c_str(), 0644);
    }

    std::string Path(const std::string& name) const { return root_.File(name); }

    // A folder of `mode`, owned by `owner` and `group`.
    std::string Folder(const std::string& name, mode_t mode, uid_t owner = 0,
                       gid_t group = 0) const {
        fs::create_directory(Path(name));
        [[maybe_unused]] int ignored = ::chown(Path(name).c_str(), owner, group);
        ::chmod(Path(name).c_str(), mode);
        return Path(name);
    }

    std::string Save(const std::string& target, bool asNobody,
                     const std::string& cache = "/nonexistent") const {
        std::vector<std::string> argv = {SAVE_PROBE, "save", target, source_};
        return RunProgram(asNobody ? AsNobody(argv) : argv, {{"XDG_CACHE_HOME", cache}}).output;
    }

    test_support::TempFolder root_;
    std::string source_ = root_.File("source");
};

struct stat StatOf(const std::string& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info;
}

// Root saving to a name another user planted as a link in a shared sticky folder must not
// write through it: not into a root-only file, nor create one in a root-only folder.
TEST_F(SaveAmongUsers, LinksPlantedInAStickyFolderAreNotFollowed) {
    KernelSetting protect("protected_symlinks", "1");
    if (!protect.Set()) GTEST_SKIP() << "cannot switch fs.protected_symlinks on";
    const std::string shared = Folder("shared", 01777);
    const std::string secrets = Folder("secrets", 0700);
    WriteBytes(secrets + "/secret", "root only");
    ::chmod((secrets + "/secret").c_str(), 0600);
    ASSERT_EQ(RunProgram(AsNobody({"ln", "-s", secrets + "/secret", shared + "/page.html"})).status,
              0);
    ASSERT_EQ(RunProgram(AsNobody({"ln", "-s", secrets + "/made", shared + "/new.html"})).status,
              0);

    EXPECT_EQ(Save(shared + "/page.html", false),
              "failed: Cannot create file " + shared + "/page.html\n");
    EXPECT_EQ(ReadBytes(secrets + "/secret"), "root only");
    EXPECT_EQ(Save(shared + "/new.html", false),
              "failed: Cannot create file " + shared + "/new.html\n");
    EXPECT_FALSE(fs::exists(secrets + "/made"));
    EXPECT_EQ(test_support::NamesIn(secrets).size(), 1u);
    EXPECT_EQ(test_support::NamesIn(shared).size(), 2u);
}

// A file another user made in a shared sticky folder does not receive root's page.
TEST_F(SaveAmongUsers, AnotherUsersFileInAStickyFolderIsRefused) {
    KernelSetting protect("protected_regular", "1");
    if (!protect.Set()) GTEST_SKIP() << "cannot switch fs.protected_regular on";
    const std::string shared = Folder("shared", 01777);
    ASSERT_EQ(RunProgram(AsNobody({"sh", "-c", "umask 0; echo planted > " + shared + "/page.html"}))
                  .status,
              0);
    EXPECT_EQ(Save(shared + "/page.html", false),
              "failed: Cannot create file " + shared + "/page.html\n");
    EXPECT_EQ(ReadBytes(shared + "/page.html"), "planted\n");
    EXPECT_EQ(StatOf(shared + "/page.html").st_uid, kNobody);
}

// Save only has to empty and rewrite an existing file: a writable file in a folder the user
// may not write in is rewritten in place, with its backup in the user's cache folder, and so
// is another user's file in a sticky folder that only a group shares, where the saver may not
// rename over it.
TEST_F(SaveAmongUsers, WritableFileInAFolderThatTakesNoNewFileIsRewrittenInPlace) {
    const std::string cache = Folder("cache", 0700, kNobody, kNobody);
    for (const auto& [folderName, folderMode, folderGroup] :
         {std::tuple{"read-only", mode_t{0755}, gid_t{0}},
          std::tuple{"sticky", mode_t{01770}, gid_t{kNobody}}}) {
        const std::string folder = Folder(folderName, folderMode, 0, folderGroup);
        const std::string page = folder + "/page.html";
        WriteBytes(page, "old page, root's");
        ::chmod(page.c_str(), 0666);
        EXPECT_EQ(Save(page, true, cache), "saved\n") << folderName;
        EXPECT_EQ(ReadBytes(page), "new page") << folderName;
        EXPECT_EQ(StatOf(page).st_uid, 0u) << folderName;
        EXPECT_EQ(StatOf(page).st_mode & 07777, 0666u) << folderName;
        EXPECT_EQ(test_support::NamesIn(folder).size(), 1u);
        EXPECT_TRUE(fs::is_empty(cache + "/tessarin")) << folderName;
    }
}

// A group the saver is not in cannot be given to the new file; the new file's group then gets
// no more than everyone else, so nobody gains access.
TEST_F(SaveAmongUsers, GroupThatCannotBeKeptGivesNoMoreThanOthers) {
    const std::string folder = Folder("own", 0755, kNobody, kNobody);
    const std::string page = folder + "/page.html";
    WriteBytes(page, "old");
    [[maybe_unused]] int ignored = ::chown(page.c_str(), kNobody, 0);
    ::chmod(page.c_str(), 0664);
    EXPECT_EQ(Save(page, true), "saved\n");
    EXPECT_EQ(ReadBytes(page), "new page");
    const struct stat info = StatOf(page);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
}

// Root saving another user's file keeps its owner, group and set-user-ID and set-group-ID bits.
TEST_F(SaveAmongUsers, RootKeepsAnotherUsersOwnershipAndSpecialBits) {
    const std::string page = Path("page.html");
    WriteBytes(page, "old");
    [[maybe_unused]] int ignored = ::chown(page.c_str(), kNobody, kNobody);
    ::chmod(page.c_str(), 06754);
    EXPECT_EQ(Save(page, false), "saved\n");
    const struct stat info = StatOf(page);
    EXPECT_EQ(info.st_uid, kNobody);
    EXPECT_EQ(info.st_gid, kNobody);
    EXPECT_EQ(info.st_mode & 07777, 06754u);
    EXPECT_EQ(ReadBytes(page), "new page");
}

// Writing to a file drops its set-user-ID and set-group-ID bits; a hard-linked one its owner
// saves is rewritten in place, and gets them back.
TEST_F(SaveAmongUsers, SetIdBitsOfAFileRewrittenInPlaceByItsOwnerAreKept) {
    const std::string folder = Folder("own", 0755, kNobody, kNobody);
    const std::string page = folder + "/tool";
    WriteBytes(page, "old page");
    ASSERT_EQ(::chown(page.c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chmod(page.c_str(), 06755), 0);
    fs::create_hard_link(page, folder + "/twin");
    EXPECT_EQ(Save(page, true), "saved\n");
    EXPECT_EQ(ReadBytes(folder + "/twin"), "new page");
    EXPECT_EQ(StatOf(page).st_mode & 07777, 06755u);
}

}  // namespace
