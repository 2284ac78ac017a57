// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery journal's bytes and the state folder that holds the journals: what a start finds,
// what it refuses, and what it moves aside.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "page/body_capacity.h"
#include "page/journal_format.h"
#include "page/journal_store.h"
#include "tests/child_process.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using page::JournalContent;
using page::JournalStore;
using test_support::NamesIn;
using test_support::ReadBytes;
using test_support::TempFolder;
using test_support::WriteBytes;

// Every field is filled with non-empty values, including CR LF pairs, a numeric character
// reference and bytes above 0x7f, so round trips cover more than plain ASCII; the same value is
// the known-good input for the spoil rows and for every dead journal below.
JournalContent Sample() {
    JournalContent content;
    content.body = "\xcf\xf0\xe8\xe2\xe5\xf2\r\n&#128512; <b>x</b>\r\n\r\nlast";
    content.title = "\xc7\xe0\xe3\xee\xeb\xee\xe2\xee\xea";
    content.colour = "Teal";
    content.fileName = "/home/user/page \xd0\x9f.html";
    content.savedAt = 1765980000;
    return content;
}

TEST(JournalFormat, GivesBackWhatItKeptByteForByte) {
    // A default-constructed content must round-trip as well, so empty body, title, colour and file
    // name are covered next to the full sample.
    for (JournalContent content : {Sample(), JournalContent{}}) {
        EXPECT_EQ(page::DecodeJournal(page::EncodeJournal(content)), content);
    }
    JournalContent everyByte = Sample();
    // Appending all 256 byte values, NUL and newline among them, shows that no byte in the body
    // can end it early; the title with a newline shows the same for a header field.
    for (int byte = 0; byte < 256; ++byte) everyByte.body += static_cast<char>(byte);
    everyByte.title = "line\nbreak";
    EXPECT_EQ(page::DecodeJournal(page::EncodeJournal(everyByte)), everyByte);
}

// The body is the file's tail, so that it can be cut out by hand.
TEST(JournalFormat, BodyIsTheFilesTail) {
    // The body is preceded by a line with its byte count, so exactly that many bytes at the end of
    // the file are the body.
    const std::string bytes = page::EncodeJournal(Sample());
    EXPECT_TRUE(bytes.starts_with("TESSARIN JOURNAL 1\ncrc32 "));
    EXPECT_TRUE(
        bytes.ends_with("\nbody " + std::to_string(Sample().body.size()) + "\n" + Sample().body));
}

TEST(JournalFormat, CrcIsTheStandardOne) {
    EXPECT_EQ(page::Crc32("123456789"), 0xCBF43926u);
    // The second argument carries on from an earlier result, so a checksum built over "12345" and
    // then "6789" must equal the one over the whole string.
    EXPECT_EQ(page::Crc32("6789", page::Crc32("12345")), 0xCBF43926u);
}

// Only the first occurrence is replaced, and `from` must be present: with find returning npos,
// std::string::replace throws out_of_range.
std::string Replaced(std::string bytes, const std::string& from, const std::string& to) {
    bytes.replace(bytes.find(from), from.size(), to);
    return bytes;
}

// Each row pairs one way of damaging good journal bytes with the exact what() text expected from
// EJournalUnreadable; the table is reused for journals on disk further down.
struct BadBytes {
    const char* name;
    std::function<std::string(const std::string&)> spoil;
    const char* fault;
};

// Shortened input must be reported as truncated, while damage that keeps or grows the length is
// corrupt; swapping "last" for "lost" keeps every length, so only the checksum can catch it.
const std::vector<BadBytes> kBadBytes = {
    {"cut in the body", [](const std::string& b) { return b.substr(0, b.size() - 3); },
     "truncated"},
    {"cut in the header", [](const std::string& b) { return b.substr(0, 30); }, "truncated"},
    {"empty", [](const std::string&) { return std::string(); }, "truncated"},
    {"a body byte changed", [](const std::string& b) { return Replaced(b, "last", "lost"); },
     "corrupt"},
    {"a title byte changed", [](const std::string& b) { return Replaced(b, "Teal", "Teak"); },
     "corrupt"},
    {"bytes added", [](const std::string& b) { return b + "x"; }, "corrupt"},
    {"not a journal", [](const std::string&) { return std::string("<HTML>\r\n"); }, "corrupt"},
    {"a future format", [](const std::string& b) { return Replaced(b, "JOURNAL 1", "JOURNAL 2"); },
     "of a future format"},
    {"a body beyond the capacity",
     [](const std::string& b) {
         // Only the declared size grows, not the bytes, so the expected fault shows the size is
         // checked against kBodyCapacity before any missing bytes could be reported as truncated.
         return Replaced(b, "body " + std::to_string(Sample().body.size()),
                         "body " + std::to_string(page::kBodyCapacity + 1));
     },
     "too large for the body"},
};

TEST(JournalFormat, SpoiltBytesAreRefusedWithTheirFault) {
    const std::string good = page::EncodeJournal(Sample());
    for (const BadBytes& row : kBadBytes) {
        try {
            // A return from DecodeJournal fails the row; any exception other than
            // EJournalUnreadable escapes and fails the whole test.
            page::DecodeJournal(row.spoil(good));
            ADD_FAILURE() << row.name << ": taken";
        } catch (const page::EJournalUnreadable& fault) {
            EXPECT_STREQ(fault.what(), row.fault) << row.name;
        }
    }
}

// A state folder with journals of dead and live instances, made as the program makes them.
class StateFolder : public ::testing::Test {
protected:
    fs::path Folder() const { return home_.Path() / "tessarin"; }
    // Open makes the tessarin folder when it is missing, so each test starts from a home folder
    // that has none.
    JournalStore Store() const { return JournalStore::Open(Folder()); }

    // A journal as a dead instance leaves it: written, its lock file free.
    fs::path DeadJournal(const JournalContent& content, std::int64_t writtenAt) {
        const JournalStore store = Store();
        fs::path path;
        {
            // OwnJournal removes its files when it goes out of scope, as
            // OwnJournalIsHeldAndGoesWithItsInstance checks, which is why the copy is made inside
            // the block and renamed back after it.
            page::OwnJournal own(store);
            own.Write(content);
            path = own.Path();
            // Keeps the files as a killed instance does: copies them aside, lets the
            // instance end, and puts them back.
            fs::copy_file(path, path.string() + ".kept");
        }
        fs::rename(path.string() + ".kept", path);
        // The lock file is recreated empty and unlocked, so TakeStale treats the journal as held
        // by no instance.
        WriteBytes(path.replace_extension(".lock").string(), "");
        // replace_extension changed `path` in place on the line above, so it is switched back
        // before the times are set and the path is returned.
        path.replace_extension(".journal");
        // Access and modification times are both set to writtenAt, the value
        // StaleJournal::WrittenAt later reports.
        const struct timespec times[2] = {{writtenAt, 0}, {writtenAt, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, 0);
        return path;
    }

    TempFolder home_;
};

TEST_F(StateFolder, IsMadePrivateWhereMissing) {
    const fs::path deep = home_.Path() / "state" / "deeper" / "tessarin";
    JournalStore::Open(deep);
    // All three levels Open had to make, not only the last, must be exactly 0700; the 07777 mask
    // keeps setuid, setgid and sticky bits in the comparison.
    for (const fs::path& folder : {deep, deep.parent_path(), deep.parent_path().parent_path()}) {
        struct stat info {};
        ASSERT_EQ(::stat(folder.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u) << folder;
    }
}

TEST_F(StateFolder, EnvironmentNamesIt) {
    // setenv changes the whole test process, so both variables are saved here and put back at the
    // end.
    const char* oldState = std::getenv("XDG_STATE_HOME");
    const std::string kept = oldState != nullptr ? oldState : "";
    const std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    ::setenv("XDG_STATE_HOME", home_.Path().c_str(), 1);
    EXPECT_EQ(JournalStore::OpenDefault().Folder(), Folder());
    ::setenv("XDG_STATE_HOME", "relative/state", 1);
    ::setenv("HOME", home_.Path().c_str(), 1);
    // A relative XDG_STATE_HOME is ignored and the folder falls back to
    // HOME/.local/state/tessarin.
    EXPECT_EQ(JournalStore::OpenDefault().Folder(), home_.Path() / ".local/state/tessarin");
    ::setenv("HOME", home.c_str(), 1);
    if (oldState != nullptr) {
        ::setenv("XDG_STATE_HOME", kept.c_str(), 1);
    } else {
        ::unsetenv("XDG_STATE_HOME");
    }
}

struct RefusedFolder {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    const char* says;
};

TEST_F(StateFolder, IsRefusedWhereItIsNotPrivateOrCannotBeWritten) {
    // Each row spoils a fresh 0700 folder in its own temporary home; Open must then throw
    // EJournalFolderRefused with a one-line message containing the row's phrase.
    const std::vector<RefusedFolder> rows = {
        {"writable by others", [](const fs::path& f) { ::chmod(f.c_str(), 0777); },
         "others may write"},
        {"writable by the group", [](const fs::path& f) { ::chmod(f.c_str(), 0770); },
         "others may write"},
        {"another user's", [](const fs::path& f) { ASSERT_EQ(::chown(f.c_str(), 65534, -1), 0); },
         "another user"},
        {"a file in its place",
         [](const fs::path& f) {
             fs::remove(f);
             WriteBytes(f.string(), "");
         },
         "is not a folder"},
        {"under a file",
         [](const fs::path& f) {
             fs::remove(f);
             WriteBytes(f.string(), "");
         },
         "cannot make"},
    };
    for (const RefusedFolder& row : rows) {
        // Giving the folder to another owner needs root, so that row is skipped for other users.
        if (std::string(row.name) == "another user's" && ::geteuid() != 0) continue;
        TempFolder home;
        const fs::path folder = home.Path() / "tessarin";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
        row.prepare(folder);
        const fs::path asked =
            std::string(row.name) == "under a file" ? folder / "tessarin" : folder;
        try {
            JournalStore::Open(asked);
            ADD_FAILURE() << row.name << ": taken";
        } catch (const page::EJournalFolderRefused& refusal) {
            const std::string line = refusal.what();
            EXPECT_NE(line.find(row.says), std::string::npos) << row.name << ": " << line;
            EXPECT_EQ(line.find('\n'), std::string::npos) << row.name;
        }
    }
}

TEST_F(StateFolder, OwnJournalIsHeldAndGoesWithItsInstance) {
    const JournalStore store = Store();
    fs::path journal;
    {
        page::OwnJournal own(store);
        own.Write(Sample());
        journal = own.Path();
        // A journal whose instance still holds it is never offered as stale.
        EXPECT_TRUE(store.TakeStale().empty()) << "offered a journal its instance holds";
        own.Write(JournalContent{});
        EXPECT_EQ(page::DecodeJournal(ReadBytes(journal.string())), JournalContent{});
        own.Remove();
        EXPECT_FALSE(fs::exists(journal));
        own.Write(Sample());
    }
    // Leaving the scope after the last Write still removes everything, lock file included.
    EXPECT_TRUE(NamesIn(Folder()).empty());
}

TEST_F(StateFolder, TwoInstancesKeepJournalsOfTheirOwn) {
    const JournalStore store = Store();
    page::OwnJournal first(store);
    page::OwnJournal second(store);
    EXPECT_NE(first.Path(), second.Path());
    first.Write(Sample());
    // Writing the second journal must leave the first one's bytes untouched.
    second.Write(JournalContent{});
    EXPECT_EQ(page::DecodeJournal(ReadBytes(first.Path().string())), Sample());
}

TEST_F(StateFolder, StaleJournalsAreOfferedNewestFirstAndLiveOnesNever) {
    JournalContent older = Sample();
    older.title = "older";
    const fs::path oldest = DeadJournal(older, 1700000000);
    const fs::path newest = DeadJournal(Sample(), 1760000000);
    const fs::path live = DeadJournal(Sample(), 1765000000);
    // A write lock on the third journal's lock file makes it count as held, so TakeStale must skip
    // it.
    test_support::LockHolder liveInstance(fs::path(live).replace_extension(".lock").c_str(),
                                          F_WRLCK);

    std::vector<page::StaleJournal> stale = Store().TakeStale();
    ASSERT_EQ(stale.size(), 2u);
    EXPECT_EQ(stale[0].Path(), newest);
    EXPECT_EQ(stale[0].WrittenAt(), 1760000000);
    EXPECT_EQ(stale[0].Load(), Sample());
    EXPECT_EQ(stale[1].Load(), older);
    // While this start holds them, another start does not offer them.
    EXPECT_TRUE(Store().TakeStale().empty());
}

TEST_F(StateFolder, DeclinedJournalIsKeptInDiscardedForTwoWeeks) {
    const fs::path dead = DeadJournal(Sample(), 1700000000);
    std::vector<page::StaleJournal> stale = Store().TakeStale();
    ASSERT_EQ(stale.size(), 1u);
    stale[0].Discard();
    // Discard moves the journal into discarded/ under its own name and leaves its lock file
    // nowhere in the state folder.
    EXPECT_EQ(NamesIn(Folder()), std::vector<std::string>{"discarded"});
    const fs::path kept = Folder() / "discarded" / dead.filename();
    EXPECT_EQ(page::DecodeJournal(ReadBytes(kept.string())), Sample());
    EXPECT_TRUE(Store().TakeStale().empty());

    const std::time_t now = std::time(nullptr);
    // Sixty seconds short of kDiscardedKeptSeconds after now the file stays; sixty seconds past
    // it, it is gone.
    Store().ExpireDiscarded(now + page::kDiscardedKeptSeconds - 60);
    EXPECT_TRUE(fs::exists(kept));
    Store().ExpireDiscarded(now + page::kDiscardedKeptSeconds + 60);
    EXPECT_FALSE(fs::exists(kept));
}

TEST_F(StateFolder, AdoptedJournalBecomesTheInstancesOwn) {
    DeadJournal(Sample(), 1700000000);
    const JournalStore store = Store();
    std::vector<page::StaleJournal> stale = store.TakeStale();
    ASSERT_EQ(stale.size(), 1u);
    page::OwnJournal own(store);
    // Adopt puts the stale journal's content into the instance's own journal, and the count of two
    // names shows the stale journal and its lock file are no longer there.
    stale[0].Adopt(own);
    EXPECT_EQ(page::DecodeJournal(ReadBytes(own.Path().string())), Sample());
    EXPECT_EQ(NamesIn(Folder()).size(), 2u) << "the instance's journal and lock file";
}

// A journal that cannot be taken is moved aside, never loaded and never deleted.
TEST_F(StateFolder, UnreadableJournalsAreRefusedAndCanBeMovedAside) {
    const std::string good = page::EncodeJournal(Sample());
    struct Row {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        const char* fault;
    };
    std::vector<Row> rows;
    for (const BadBytes& bad : kBadBytes) {
        rows.push_back(
            {bad.name, [&](const fs::path& p) { WriteBytes(p, bad.spoil(good)); }, bad.fault});
    }
    rows.push_back({"larger than a body's journal can be",
                    [](const fs::path& p) { fs::resize_file(p, page::JournalSizeLimit() + 1); },
                    "too large for the body"});
    if (::geteuid() == 0) {
        rows.push_back({"another user's",
                        [](const fs::path& p) { ASSERT_EQ(::chown(p.c_str(), 65534, -1), 0); },
                        "owned by another user"});
    }
    for (const Row& row : rows) {
        const fs::path dead = DeadJournal(Sample(), 1700000000);
        row.spoil(dead);
        // A spoilt journal is still offered by TakeStale; the fault only shows when Load reads it.
        std::vector<page::StaleJournal> stale = Store().TakeStale();
        ASSERT_EQ(stale.size(), 1u) << row.name;
        try {
            stale[0].Load();
            ADD_FAILURE() << row.name << ": taken";
        } catch (const page::EJournalUnreadable& fault) {
            EXPECT_STREQ(fault.what(), row.fault) << row.name;
        }
        stale[0].Discard();
        EXPECT_TRUE(fs::exists(Folder() / "discarded" / dead.filename())) << row.name;
        fs::remove_all(Folder() / "discarded");
        // The empty folder after removing discarded/ shows Discard also took the spoilt journal's
        // lock file away.
        EXPECT_TRUE(NamesIn(Folder()).empty()) << row.name;
    }
}

}  // namespace
