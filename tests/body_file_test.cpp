// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "base/errors.h"
#include "page/body_capacity.h"
#include "page/body_file.h"
#include "page/file/safe_write.h"
#include "page/in_memory_body.h"
#include "tests/child_process.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using test_support::NamesIn;
using test_support::ReadBytes;
using test_support::WriteBytes;

// Each test gets its own temporary folder through folder_.
class BodyFile : public testing::Test {
protected:
    std::string File(const std::string& name) const { return folder_.File(name); }

    // Names in the folder other than the given ones: leftovers of a save.
    std::vector<std::string> Leftovers(std::initializer_list<std::string> expected) const {
        // Collects every entry whose name is not among expected, such as a temporary or backup
        // file a save left behind.
        std::vector<std::string> extra;
        for (const auto& entry : fs::directory_iterator(folder_.Path())) {
            std::string name = entry.path().filename().string();
            if (std::find(expected.begin(), expected.end(), name) == expected.end()) {
                extra.push_back(name);
            }
        }
        return extra;
    }

    test_support::TempFolder folder_;
};

// Runs action and requires it to throw Error with exactly this message; a missing throw is
// recorded as a failure and the test goes on, while an exception of another type propagates out of
// this function.
template <class Error>
void ExpectFailure(const std::function<void()>& action, const std::string& message) {
    try {
        action();
        ADD_FAILURE() << "expected: " << message;
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(), message);
    }
}

// Saving writes the body's bytes unchanged: an empty body makes an empty file, CRLF stays CRLF,
// and every byte from 1 to 255 comes back.
TEST_F(BodyFile, SavesBytesExactly) {
    page::InMemoryBody body;
    body.SaveToFile(File("empty"));
    EXPECT_EQ(ReadBytes(File("empty")), "");

    body.SetText("a\r\nb");
    body.SaveToFile(File("ab"));
    EXPECT_EQ(ReadBytes(File("ab")), "a\r\nb");

    std::string every;
    for (int b = 1; b < 256; ++b) every += static_cast<char>(b);
    body.SetText(every);
    body.SaveToFile(File("every"));
    EXPECT_EQ(ReadBytes(File("every")), every);
}

TEST_F(BodyFile, LoadNormalisesBreaksCutsAtNulAndRoundTrips) {
    // The length 13 is given because the literal holds a NUL; "a\nb\rc\r\nd" loads as
    // "a\r\nb\r\nc\r\nd", each lone LF and lone CR becoming CRLF, and "rest" after the NUL is
    // dropped.
    WriteBytes(File("mixed"), std::string("a\nb\rc\r\nd\0rest", 13));
    page::InMemoryBody body;
    body.LoadFromFile(File("mixed"));
    EXPECT_EQ(body.Text(), "a\r\nb\r\nc\r\nd");

    // Saving the normalised text and loading it again changes nothing more.
    body.SaveToFile(File("again"));
    page::InMemoryBody reloaded;
    reloaded.LoadFromFile(File("again"));
    EXPECT_EQ(reloaded.Text(), body.Text());
}

TEST_F(BodyFile, SaveReplacesExistingFileKeepingItsPermissions) {
    // The old contents are longer than "new", so a file overwritten only from its start would keep
    // their tail; the check expects exactly "new".
    WriteBytes(File("page.html"), "old contents, longer than the new ones");
    ::chmod(File("page.html").c_str(), 0640);
    page::file::WriteFileSafely(File("page.html"), "new");
    EXPECT_EQ(ReadBytes(File("page.html")), "new");
    // The mode 0640 set above: owner read and write, group read.
    EXPECT_EQ(fs::status(File("page.html")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // No temporary or backup file remains beside the page.
    EXPECT_TRUE(Leftovers({"page.html"}).empty());
}

TEST_F(BodyFile, SaveFollowsSymbolicLinks) {
    WriteBytes(File("target"), "old");
    fs::create_symlink("target", File("link"));
    page::file::WriteFileSafely(File("link"), "new");
    // The link itself stays a link while its target gets the new bytes.
    EXPECT_TRUE(fs::is_symlink(File("link")));
    EXPECT_EQ(ReadBytes(File("target")), "new");

    // Through a dangling link the save creates the target, "created", named relative to the link's
    // folder.
    fs::create_symlink("created", File("dangling"));
    page::file::WriteFileSafely(File("dangling"), "made");
    EXPECT_TRUE(fs::is_symlink(File("dangling")));
    EXPECT_EQ(ReadBytes(File("created")), "made");
}

TEST_F(BodyFile, SaveKeepsHardLinks) {
    WriteBytes(File("one"), "old");
    fs::create_hard_link(File("one"), File("two"));
    // The other name must see the new bytes and the link count must stay 2, so the file is
    // rewritten in place rather than replaced by a new one.
    page::file::WriteFileSafely(File("one"), "new");
    EXPECT_EQ(ReadBytes(File("two")), "new");
    EXPECT_EQ(fs::hard_link_count(File("one")), 2u);
    EXPECT_TRUE(Leftovers({"one", "two"}).empty());
}

// The longest names a file system takes save like any other: the temporary name is short, and
// a backup's name is shortened at a character boundary where NAME~ would be too long.
TEST_F(BodyFile, SaveTakesTheLongestNames) {
    std::string cyrillic;
    for (int i = 0; i < 124; ++i) cyrillic += "\xD0\xB6";  // 248 bytes of UTF-8
    // Name lengths in bytes: 255 'n's; 253 'n's plus a two-byte character, 255; the 248-byte
    // Cyrillic name; and that name plus seven letters, 255.
    for (const std::string& name : {std::string(255, 'n'), std::string(253, 'n') + "\xD0\xB6",
                                    cyrillic, cyrillic + "abcdefg"}) {
        SCOPED_TRACE(name.size());
        const std::string path = File(name);
        // Three saves per name: one creating the file, one replacing it, and one with a hard link
        // so it is rewritten in place.
        page::file::WriteFileSafely(path, "first");
        EXPECT_EQ(ReadBytes(path), "first");
        page::file::WriteFileSafely(path, "second");
        EXPECT_EQ(ReadBytes(path), "second");
        fs::create_hard_link(path, File("twin"));
        page::file::WriteFileSafely(path, "third");
        EXPECT_EQ(ReadBytes(File("twin")), "third");
        EXPECT_TRUE(Leftovers({name, "twin"}).empty());
        // Both names are removed so the next name starts from an empty folder.
        fs::remove(path);
        fs::remove(File("twin"));
    }
}

TEST_F(BodyFile, SaveThatCannotCreateChangesNothing) {
    // Mode 0444 is set next, so nobody may write to the file.
    const std::string readOnly = File("read-only");
    WriteBytes(readOnly, "kept");
    ::chmod(readOnly.c_str(), 0444);
    ExpectFailure<EFCreateError>([&] { page::file::WriteFileSafely(readOnly, "new"); },
                                 "Cannot create file " + readOnly);
    EXPECT_EQ(ReadBytes(readOnly), "kept");

    const std::string missingFolder = File("missing/page.html");
    ExpectFailure<EFCreateError>([&] { page::file::WriteFileSafely(missingFolder, "new"); },
                                 "Cannot create file " + missingFolder);

    fs::create_directory(File("folder"));
    // The path names a folder, not a file.
    ExpectFailure<EFCreateError>([&] { page::file::WriteFileSafely(File("folder"), "new"); },
                                 "Cannot create file " + File("folder"));

    fs::create_symlink("loop", File("loop"));
    ExpectFailure<EFCreateError>([&] { page::file::WriteFileSafely(File("loop"), "new"); },
                                 "Cannot create file " + File("loop"));
    // None of the four failures left a temporary file.
    EXPECT_TRUE(Leftovers({"read-only", "folder", "loop"}).empty());
}

TEST_F(BodyFile, SaveOntoFileLockedByAnotherProcessFails) {
    const std::string file = File("locked");
    WriteBytes(file, "kept");
    // Both kinds of lock held by another process refuse the save; each holder releases its lock at
    // the end of its iteration, so the save after the loop goes through.
    for (short type : {short{F_RDLCK}, short{F_WRLCK}}) {
        test_support::LockHolder holder(file.c_str(), type);
        ExpectFailure<EFCreateError>([&] { page::file::WriteFileSafely(file, "new"); },
                                     "Cannot create file " + file);
        EXPECT_EQ(ReadBytes(file), "kept");
    }
    page::file::WriteFileSafely(file, "new");
    EXPECT_EQ(ReadBytes(file), "new");
}

// A file-size limit in a child makes the write come up short, as a full disk would.
int SaveUnderSizeLimit(const std::string& file, std::size_t limit, std::size_t size) {
    // The limit is set inside the child, so the test process keeps its own. The child returns 10
    // for a write error with exactly "Stream write error", 11 for one with any other message, and
    // 12 for any other Exception.
    return test_support::RunInChild([&] {
        // Soft and hard limit alike, in bytes.
        struct rlimit rl {
            limit, limit
        };
        ::setrlimit(RLIMIT_FSIZE, &rl);
        try {
            page::file::WriteFileSafely(file, std::string(size, 'n'));
            return 0;
        } catch (const EWriteError& error) {
            return error.Message() == "Stream write error" ? 10 : 11;
        } catch (const Exception&) {
            return 12;
        }
    });
}

TEST_F(BodyFile, ShortWriteKeepsOldContentsAndLeavesNoTemporaryFile) {
    const std::string file = File("page.html");
    const std::string old(3000, 'o');
    WriteBytes(file, old);
    // 3000 old bytes fit under the 4096-byte limit, but 100000 new ones do not.
    EXPECT_EQ(SaveUnderSizeLimit(file, 4096, 100000), 10);
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_TRUE(Leftovers({"page.html"}).empty());

    const std::string fresh = File("fresh.html");
    EXPECT_EQ(SaveUnderSizeLimit(fresh, 4096, 100000), 10);
    // A failed save of a new file leaves no file behind.
    EXPECT_FALSE(fs::exists(fresh));
}

TEST_F(BodyFile, ShortWriteInPlaceRestoresHardLinkedFile) {
    const std::string file = File("one");
    const std::string old(3000, 'o');
    WriteBytes(file, old);
    fs::create_hard_link(file, File("two"));
    // Rewritten in place because of the hard link, the file still has its old bytes after the
    // short write, as "two" shows.
    EXPECT_EQ(SaveUnderSizeLimit(file, 4096, 100000), 10);
    EXPECT_EQ(ReadBytes(File("two")), old);
    EXPECT_TRUE(Leftovers({"one", "two"}).empty());
}

// A full disk is a failed write, for a file rewritten in place too: the backup copy that
// comes first cannot be written, and nothing changes.
TEST_F(BodyFile, FullDiskFailsWithWriteErrorForEveryKindOfFile) {
    // On a 65536-byte filesystem, 40000 old bytes beside 30000 new ones make 70000, and beside a
    // 40000-byte copy make 80000; both are too much.
    const std::string disk = File("disk");
    fs::create_directory(disk);
    if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "mounting a small filesystem needs root";
    }
    const std::string old(40000, 'o');
    for (bool hardLinked : {false, true}) {
        const std::string file = disk + "/page.html";
        WriteBytes(file, old);
        if (hardLinked) fs::create_hard_link(file, disk + "/twin");
        ExpectFailure<EWriteError>(
            [&] { page::file::WriteFileSafely(file, std::string(30000, 'n')); },
            "Stream write error");
        EXPECT_EQ(ReadBytes(file), old) << hardLinked;
        // One name is left, or two with the twin, so no temporary or backup file remains.
        EXPECT_EQ(NamesIn(disk).size(), hardLinked ? 2u : 1u);
        fs::remove(file);
        fs::remove(disk + "/twin");
    }
    ::umount(disk.c_str());
}

TEST_F(BodyFile, LoadRefusesWhatIsNotARegularFile) {
    // The body starts as "kept", and each refused load must leave it so.
    page::InMemoryBody body("kept");
    auto expectOpenFailure = [&](const std::string& name) {
        ExpectFailure<EFOpenError>([&] { body.LoadFromFile(name); }, "Cannot open file " + name);
        EXPECT_EQ(body.Text(), "kept");
    };
    expectOpenFailure(File("missing"));
    // The temporary folder itself.
    expectOpenFailure(folder_.Path().string());
    expectOpenFailure("/dev/zero");

    const std::string fifo = File("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    expectOpenFailure(fifo);

    const std::string socketPath = File("socket");
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 bytes are copied into the zeroed address, so the path stays
    // NUL-terminated.
    socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    expectOpenFailure(socketPath);
    ::close(sock);
}

TEST_F(BodyFile, LoadOfFileLockedForWritingFails) {
    const std::string file = File("locked");
    WriteBytes(file, "new");
    page::InMemoryBody body("kept");
    {
        test_support::LockHolder holder(file.c_str(), F_WRLCK);
        // A write lock held by another process refuses the load, while the read lock taken after
        // the braces does not.
        ExpectFailure<EFOpenError>([&] { body.LoadFromFile(file); }, "Cannot open file " + file);
        EXPECT_EQ(body.Text(), "kept");
    }
    test_support::LockHolder reader(file.c_str(), F_RDLCK);
    body.LoadFromFile(file);
    EXPECT_EQ(body.Text(), "new");
}

TEST_F(BodyFile, LoadReadsToTheEndWhateverSizeTheFileClaims) {
    // Files under /proc claim a size of 0 and still hold text.
    EXPECT_EQ(fs::file_size("/proc/self/status"), 0u);
    // The load must read until end of file rather than stop at the reported size; otherwise the
    // text would be empty.
    EXPECT_NE(page::ReadBodyFile("/proc/self/status").View().find("Name:"), std::string::npos);
}

// Another process growing or shrinking the file while it is read: each load gives the bytes the
// file held at some moment, read to its end then, and never fails or hangs.
TEST_F(BodyFile, LoadOfFileChangingWhileReadGivesItsBytesThen) {
    const std::string file = File("changing");
    const std::string line = "0123456789abcdef\r\n";
    std::string start;
    for (int i = 0; i < 40000; ++i) start += line;
    WriteBytes(file, start);
    std::atomic<bool> stop{false};
    // Even rounds append 200 lines; odd round r cuts the file to 10000 + r whole lines, for
    // example 10001 lines or 180018 bytes in round 1, always below the 10198 + r lines the
    // previous round left, so the file never grows with zero bytes.
    std::thread writer([&] {
        for (int round = 0; !stop; ++round) {
            int fd = ::open(file.c_str(), O_WRONLY);
            if (round % 2 == 0) {
                ::lseek(fd, 0, SEEK_END);
                for (int i = 0; i < 200; ++i)
                    [[maybe_unused]] auto n = ::write(fd, line.data(), line.size());
            } else {
                [[maybe_unused]] int r =
                    ::ftruncate(fd, static_cast<off_t>(line.size() * (10000 + round % 30000)));
            }
            ::close(fd);
        }
    });
    for (int load = 0; load < 50; ++load) {
        const std::string text(page::ReadBodyFile(file).View());
        // Each load must begin with the intact first line and hold only line characters, whatever
        // length it ends at.
        ASSERT_EQ(text.substr(0, line.size()), line);
        ASSERT_EQ(text.find_first_not_of("0123456789abcdef\r\n"), std::string::npos);
    }
    // The writer sees stop at the start of its next round, and join waits for that.
    stop = true;
    writer.join();
}

TEST_F(BodyFile, LoadBeyondCapacityFailsAndKeepsBody) {
    // One byte over capacity.
    const std::string file = File("huge");
    WriteBytes(file, std::string(page::kBodyCapacity + 1, 'h'));
    page::InMemoryBody body("kept");
    ExpectFailure<EInvalidOperation>([&] { body.LoadFromFile(file); },
                                     "Text exceeds memo capacity");
    EXPECT_EQ(body.Text(), "kept");

    // Lone LFs that grow the text past the capacity fail the same way.
    WriteBytes(file, std::string(page::kBodyCapacity / 2 + 1, '\n'));
    // Each of the kBodyCapacity / 2 + 1 LFs becomes CRLF, which gives twice that many bytes, at
    // least kBodyCapacity + 1.
    ExpectFailure<EInvalidOperation>([&] { body.LoadFromFile(file); },
                                     "Text exceeds memo capacity");
    EXPECT_EQ(body.Text(), "kept");
}

TEST_F(BodyFile, LoadAtCapacityAndNulBeyondItSucceed) {
    const std::string file = File("large");
    WriteBytes(file, std::string(page::kBodyCapacity, 'h'));
    // A file of exactly the capacity loads.
    EXPECT_EQ(page::ReadBodyFile(file).Size(), page::kBodyCapacity);

    // Nothing after the first NUL counts, however much follows it.
    WriteBytes(file, "start" + std::string(page::kBodyCapacity + 10, '\0'));
    // The file holds kBodyCapacity + 5 bytes, yet only "start" is kept and no capacity failure
    // occurs.
    EXPECT_EQ(page::ReadBodyFile(file).View(), "start");
}

}  // namespace
