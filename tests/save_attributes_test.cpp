// SPDX-License-Identifier: GPL-3.0-or-later
// What a save keeps of the file it replaces and gives a new one: POSIX ACLs and extended
// attributes (on a tmpfs, set with setfacl and setfattr), and for a new file the rights any
// program's new file gets from the umask and the folder's default ACL.
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/save_scene.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::ReadBytes;
using test_support::RunProgram;
using test_support::WriteBytes;

bool Have(const char* tool) {
    return RunProgram({"sh", "-c", std::string("command -v ") + tool}).status == 0;
}

// The ACL and every extended attribute of a file, as getfacl and getfattr print them, without
// the file's name.
std::string RightsOf(const std::string& path) {
    std::string rights =
        RunProgram({"getfacl", "--omit-header", "--absolute-names", path}).output +
        RunProgram({"getfattr", "--absolute-names", "--dump", "--match=-", path}).output;
    const std::string name = "# file: " + path + "\n";
    if (std::size_t at = rights.find(name); at != std::string::npos) rights.erase(at, name.size());
    return rights;
}

// A small tmpfs, which holds ACLs and extended attributes like a disk does.
class SaveAttributes : public testing::Test {
protected:
    void SetUp() override {
        if (!Have("setfacl") || !Have("setfattr")) GTEST_SKIP() << "needs acl and attr";
        if (::mount("tmpfs", folder_.Path().c_str(), "tmpfs", 0, "size=4m,mode=0755") != 0) {
            GTEST_SKIP() << "mounting a tmpfs needs root";
        }
        mounted_ = true;
        WriteBytes(source_.File("new"), "new page");
    }
    void TearDown() override {
        if (mounted_) ::umount(folder_.Path().c_str());
    }

    std::string Save(const std::string& target, const std::string& umask = "022") {
        return RunProgram({"sh", "-c", "umask " + umask + " && exec \"$0\" save \"$1\" \"$2\"",
                           SAVE_PROBE, target, source_.File("new")})
            .output;
    }
    std::string Path(const std::string& name) const { return folder_.File(name); }

    test_support::TempFolder folder_;
    test_support::TempFolder source_;
    bool mounted_ = false;
};

TEST_F(SaveAttributes, AclsAndExtendedAttributesOfTheReplacedFileAreKept) {
    const std::string page = Path("page.html");
    WriteBytes(page, "old page");
    ::chmod(page.c_str(), 0640);
    ASSERT_EQ(RunProgram({"setfacl", "-m", "u:nobody:rw-", "-m", "g::---", page}).status, 0);
    ASSERT_EQ(RunProgram({"setfattr", "-n", "user.origin", "-v", "typed by hand", page}).status, 0);
    ASSERT_EQ(RunProgram({"setfattr", "-n", "trusted.note", "-v", "root only", page}).status, 0);
    const std::string before = RightsOf(page);
    ASSERT_NE(before.find("user:nobody:rw-"), std::string::npos) << before;

    EXPECT_EQ(Save(page), "saved\n");
    EXPECT_EQ(ReadBytes(page), "new page");
    EXPECT_EQ(RightsOf(page), before);
    EXPECT_EQ(test_support::NamesIn(folder_.Path()).size(), 1u);
}

// A replaced file keeps its rights even where its folder would give a new file others.
TEST_F(SaveAttributes, FolderDefaultAclDoesNotChangeAReplacedFile) {
    const std::string page = Path("page.html");
    WriteBytes(page, "old page");
    ::chmod(page.c_str(), 0600);
    const std::string before = RightsOf(page);
    ASSERT_EQ(RunProgram({"setfacl", "-d", "-m", "u:nobody:rwx", folder_.Path().string()}).status,
              0);
    EXPECT_EQ(Save(page), "saved\n");
    EXPECT_EQ(RightsOf(page), before);
    EXPECT_EQ(fs::status(page).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A page with a second hard link is rewritten in place after a backup; the save is killed as
// it starts reserving room for the new text, so that the backup stays. It must never let
// anyone read or write more than the page does: it gets the page's ACL, loses what its
// folder's default ACL would add, and where the ACL cannot be given keeps only its owner's
// bits.
TEST_F(SaveAttributes, BackupOfAPageRewrittenInPlaceGivesNobodyMoreThanThePage) {
    if (!test_support::CanTrace()) GTEST_SKIP() << "needs strace and a build without sanitizers";
    struct Row {
        const char* name;
        std::vector<std::string> pageAcl;  // setfacl arguments for the page
        bool folderDefaultAcl;
        const char* fault;  // a call failing as strace injects it, or empty
    };
    const std::vector<Row> rows = {
        {"page ACL", {"-m", "u:daemon:rw-,g::---,m::rw-"}, false, ""},
        {"page ACL, folder default ACL", {"-m", "u:daemon:rw-,g::---,m::rw-"}, true, ""},
        {"folder default ACL", {}, true, ""},
        {"ACL refused", {"-m", "u:daemon:rw-,g::---,m::rw-"}, false, "fsetxattr:error=EPERM"},
        {"ACL refused, folder default ACL", {}, true, "fremovexattr:error=EIO"},
    };
    for (const Row& row : rows) {
        const std::string folder = Path(row.name);
        fs::create_directory(folder);
        const std::string page = folder + "/page.html";
        WriteBytes(page, "old page");
        ::chmod(page.c_str(), 0600);
        fs::create_hard_link(page, folder + "/twin");
        if (!row.pageAcl.empty()) {
            std::vector<std::string> argv = {"setfacl"};
            argv.insert(argv.end(), row.pageAcl.begin(), row.pageAcl.end());
            argv.push_back(page);
            ASSERT_EQ(RunProgram(argv).status, 0) << row.name;
        }
        if (row.folderDefaultAcl) {
            ASSERT_EQ(
                RunProgram({"setfacl", "-d", "-m", "u:nobody:rwx,g::rwx,o::rwx", folder}).status,
                0);
        }
        std::vector<std::string> argv = {
            "strace", "-qq", "-o", "/dev/null", "-e", "inject=fallocate:signal=SIGKILL:when=1"};
        if (row.fault[0] != '\0') {
            argv.insert(argv.end(), {"-e", std::string("inject=") + row.fault});
        }
        argv.insert(argv.end(), {SAVE_PROBE, "save", page, source_.File("new")});
        EXPECT_EQ(RunProgram(argv).output, "") << row.name;
        const std::string backup = page + "~";
        ASSERT_EQ(ReadBytes(backup), "old page") << row.name;
        struct stat info {};
        ASSERT_EQ(::stat(backup.c_str(), &info), 0);
        if (row.fault[0] == '\0') {
            EXPECT_EQ(RightsOf(backup), RightsOf(page)) << row.name;
        } else {
            // Only the owner's bits; with an ACL the group bits are its mask, which then lets
            // no named user or group in either.
            EXPECT_EQ(info.st_mode & 077, 0u) << row.name << "\n" << RightsOf(backup);
        }
    }
}

// A new file gets exactly what a plain create gives in the same folder under the same umask:
// the umask, or the folder's default ACL where it has one.
TEST_F(SaveAttributes, NewFileGetsTheRightsOfAPlainCreate) {
    for (const char* umask : {"022", "027", "077"}) {
        for (bool defaultAcl : {false, true}) {
            const std::string name = std::string(umask) + (defaultAcl ? "-acl" : "");
            const std::string folder = Path(name);
            fs::create_directory(folder);
            if (defaultAcl) {
                ASSERT_EQ(RunProgram({"setfacl", "-d", "-m", "u:nobody:rw-", folder}).status, 0);
            }
            ASSERT_EQ(RunProgram({"sh", "-c", std::string("umask ") + umask + " && : > \"$0\"",
                                  folder + "/plain"})
                          .status,
                      0);
            EXPECT_EQ(Save(folder + "/page.html", umask), "saved\n");
            EXPECT_EQ(RightsOf(folder + "/page.html"), RightsOf(folder + "/plain")) << name;
            EXPECT_EQ(fs::status(folder + "/page.html").permissions(),
                      fs::status(folder + "/plain").permissions())
                << name;
        }
    }
}

// The process umask is never changed, not even for a moment: a file another thread creates
// meanwhile would get the wrong rights.
TEST(SaveUmask, SavingNeverChangesTheUmask) {
    if (!Have("strace")) GTEST_SKIP() << "strace is not installed";
    test_support::TempFolder folder;
    WriteBytes(folder.File("new"), "new page");
    WriteBytes(folder.File("old.html"), "old");
    const std::string trace = folder.File("trace");
    for (const char* name : {"old.html", "fresh.html"}) {
        EXPECT_EQ(RunProgram({"strace", "-qq", "-o", trace, "-e", "trace=umask", SAVE_PROBE, "save",
                              folder.File(name), folder.File("new")})
                      .output,
                  "saved\n");
        EXPECT_EQ(ReadBytes(trace), "") << name;
    }
}

}  // namespace
