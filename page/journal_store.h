// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "page/file/unique_fd.h"
#include "page/journal_format.h"

// Where the recovery journals live and who holds which. The state folder
// ${XDG_STATE_HOME:-~/.local/state}/tessarin holds, for each running or dead instance, a lock
// file NAME.lock that the instance holds locked for as long as it runs, and its journal
// NAME.journal while it has one. A journal whose lock nobody holds is stale: its instance died.
// Journals refused or declined go to discarded/ and are removed after two weeks.
namespace page {

// The state folder cannot be used: the message is one line for standard error.
class EJournalFolderRefused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline constexpr std::time_t kDiscardedKeptSeconds = 14 * 24 * 60 * 60;

class OwnJournal;

// A journal left by an instance that died. While this object lives, it holds that instance's
// lock, so no other starting instance offers the same journal.
class StaleJournal {
public:
    const std::filesystem::path& Path() const { return journal_; }
    // When it was last written, in seconds since 1970.
    std::int64_t WrittenAt() const { return writtenAt_; }

    // Reads and checks it. Throws EJournalUnreadable; a file of another user is unreadable.
    JournalContent Load() const;
    // Moves it into discarded/, where it is kept for two weeks from now.
    void Discard();
    // Makes it the journal of `own`, which keeps it from now on.
    void Adopt(const OwnJournal& own);

private:
    friend class JournalStore;
    void RemoveLockFile();

    std::filesystem::path journal_;
    std::filesystem::path lockFile_;
    file::UniqueFd lock_;
    std::int64_t writtenAt_ = 0;
};

class JournalStore {
public:
    // The folder given by the environment, made 0700 where missing. Throws EJournalFolderRefused
    // when it cannot be made, is not a folder, is not the user's own or others may write in it.
    static JournalStore OpenDefault();
    static JournalStore Open(const std::filesystem::path& folder);

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path DiscardedFolder() const { return folder_ / "discarded"; }

    // The journals no running instance holds, newest first; lock files of dead instances that
    // left no journal are removed on the way.
    std::vector<StaleJournal> TakeStale() const;
    // Removes what was discarded more than two weeks before `now`.
    void ExpireDiscarded(std::time_t now) const;

private:
    explicit JournalStore(std::filesystem::path folder) : folder_(std::move(folder)) {}
    std::filesystem::path folder_;
};

// This instance's journal: its lock is taken when it is made and held until it is destroyed,
// which removes the journal and the lock file. Write and Remove may run on any one thread.
class OwnJournal {
public:
    explicit OwnJournal(const JournalStore& store);
    ~OwnJournal();
    OwnJournal(const OwnJournal&) = delete;
    OwnJournal& operator=(const OwnJournal&) = delete;

    const std::filesystem::path& Path() const { return journal_; }
    // Replaces the journal durably: afterwards it holds the whole old or the whole new content.
    // Throws the file layer's failures.
    void Write(const JournalContent& content) const;
    // Removes the journal, if there is one.
    void Remove() const;

private:
    std::filesystem::path journal_;
    std::filesystem::path lockFile_;
    file::UniqueFd lock_;
};

}  // namespace page
