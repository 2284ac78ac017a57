// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/journal_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>

#include "page/file/file_lock.h"
#include "page/file/replacement_file.h"
#include "page/file/safe_write.h"

namespace page {
namespace {

namespace fs = std::filesystem;

// Each instance's files share one random NAME: NAME.journal holds the body, and NAME.lock carries
// its lock.
constexpr std::string_view kJournalSuffix = ".journal";
constexpr std::string_view kLockSuffix = ".lock";
// A lock file is made under this name, locked, and only then renamed to NAME.lock, so that no
// other instance ever finds it unlocked.
constexpr std::string_view kLockingSuffix = ".locking";
// The file layer's hidden files: a journal write killed between linking its new file and
// putting it in the journal's place leaves one. A dead instance's is removed as soon as its
// lock is found free; one of no journal known is removed once older than this, as a running
// write's is younger.
constexpr std::string_view kHiddenPrefix = ".tessarin-";
// Ten minutes by modification time.
constexpr std::time_t kHiddenLeftoverSeconds = 10 * 60;

// Removes what a killed write of the journal `name` left under its hidden name; its instance
// is known to be dead.
void RemoveWriteLeftover(const fs::path& folder, const fs::path& name) {
    // Where the folder cannot be opened, nothing is removed.
    const file::UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd) file::RemoveStaleHiddenFile(fd.Get(), name.string(), ::geteuid());
}

fs::path DefaultFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative value is invalid and ignored.
    if (state != nullptr && state[0] == '/') return fs::path(state) / "tessarin";
    // Without an absolute XDG_STATE_HOME, the folder goes under HOME's .local/state; a relative
    // HOME is refused like an unset one.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        throw EJournalFolderRefused("no recovery journal: HOME is not set");
    }
    return fs::path(home) / ".local" / "state" / "tessarin";
}

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Makes the folder and any missing parents private to the user, as mkdir -p -m 0700 does.
void MakeFolders(const fs::path& folder) {
    // Builds the path one part at a time: "/a/b" tries "/", "/a", "/a/b"; EEXIST is accepted on
    // each, so folders already there keep their own modes and Open checks the last one.
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            throw EJournalFolderRefused("no recovery journal: cannot make " + Quoted(made) + ": " +
                                        std::strerror(errno));
        }
    }
}

file::UniqueFd OpenLockFile(const fs::path& path) {
    // Without O_CREAT, a missing lock file gives an empty descriptor; O_NOFOLLOW refuses a link
    // under the lock's name.
    return file::UniqueFd(::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
}

// Takes the lock file's lock for this process; false when another instance holds it.
bool TakeLock(const file::UniqueFd& lock) {
    // An empty descriptor counts as not taken; a lock taken lasts as long as the descriptor stays
    // open.
    return lock && !file::LockHeldElsewhere(lock.Get(), F_WRLCK);
}

std::int64_t ModifiedAt(const fs::path& path) {
    struct stat info {};
    // 0 where stat fails, so a vanished hidden file counts as old, and such a journal sorts last.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mtim.tv_sec : 0;
}

// The process id and 64 random bits, e.g. "4321-0a1b2c3d4e5f6071"; OwnJournal's O_EXCL refuses a
// name already taken.
std::string RandomName() {
    std::random_device random;
    char name[64];
    std::snprintf(name, sizeof name, "%ld-%08x%08x", static_cast<long>(::getpid()), random(),
                  random());
    return name;
}

bool EndsWith(const std::string& name, std::string_view suffix) {
    // Demands at least one byte before the suffix.
    return name.size() > suffix.size() && name.ends_with(suffix);
}

fs::path WithSuffix(const fs::path& journal, std::string_view suffix) {
    std::string name = journal.string();
    // Cuts the journal suffix off the end; callers pass only names that end in it.
    name.resize(name.size() - kJournalSuffix.size());
    return name + std::string(suffix);
}

}  // namespace

JournalContent StaleJournal::Load() const {
    // The checks run on the opened descriptor, so the file judged is the file read.
    file::UniqueFd fd(::open(journal_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (!fd || ::fstat(fd.Get(), &info) != 0) throw EJournalUnreadable(std::strerror(errno));
    if (!S_ISREG(info.st_mode)) throw EJournalUnreadable("not a regular file");
    if (info.st_uid != ::geteuid()) throw EJournalUnreadable("owned by another user");
    if (static_cast<std::uint64_t>(info.st_size) > JournalSizeLimit()) {
        throw EJournalUnreadable("too large for the body");
    }
    // Reads at most the size fstat gave; a file that shrank meanwhile ends early and is left for
    // DecodeJournal to refuse.
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EJournalUnreadable(std::strerror(errno));
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return DecodeJournal(bytes);
}

void StaleJournal::Discard() {
    // The folder for discarded journals sits inside the store's own folder and is made private
    // like it.
    const fs::path discarded = journal_.parent_path() / "discarded";
    if (::mkdir(discarded.c_str(), 0700) != 0 && errno != EEXIST) {
        throw std::system_error(errno, std::generic_category(), discarded.string());
    }
    const fs::path target = discarded / journal_.filename();
    if (::rename(journal_.c_str(), target.c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), journal_.string());
    }
    // Kept two weeks from being discarded, not from being written.
    ::utimensat(AT_FDCWD, target.c_str(), nullptr, AT_SYMLINK_NOFOLLOW);
    // Only after the journal has left its name is the lock file dropped, so no other instance
    // takes the journal as unowned meanwhile.
    RemoveLockFile();
}

void StaleJournal::Adopt(const OwnJournal& own) {
    // rename puts the stale body in place of the own journal, replacing whatever the own journal
    // last wrote.
    if (::rename(journal_.c_str(), own.Path().c_str()) != 0) {
        throw std::system_error(errno, std::generic_category(), journal_.string());
    }
    RemoveLockFile();
}

void StaleJournal::RemoveLockFile() {
    ::unlink(lockFile_.c_str());
    // The lock is released only after its file is unlinked, so no other instance finds it there
    // and unlocked.
    lock_.Reset();
}

JournalStore JournalStore::OpenDefault() {
    return Open(DefaultFolder());
}

JournalStore JournalStore::Open(const fs::path& folder) {
    // The folders are made first; the checks below then look at the last one with lstat, so a link
    // in its place is refused.
    MakeFolders(folder);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        throw EJournalFolderRefused("no recovery journal: " + Quoted(folder) + " is not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        throw EJournalFolderRefused("no recovery journal: " + Quoted(folder) +
                                    " belongs to another user");
    }
    // A folder that group or others may write in is refused, even where it belongs to the user.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        throw EJournalFolderRefused("no recovery journal: others may write in " + Quoted(folder));
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
        throw EJournalFolderRefused("no recovery journal: cannot write in " + Quoted(folder) +
                                    ": " + std::strerror(errno));
    }
    return JournalStore(folder);
}

std::vector<StaleJournal> JournalStore::TakeStale() const {
    std::vector<StaleJournal> stale;
    std::error_code error;
    // One time for the whole scan.
    const std::time_t now = std::time(nullptr);
    // The error_code form makes an unreadable folder yield no entries instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
        const std::string name = entry.path().string();
        // Hidden files older than the limit go whatever journal they belong to; younger ones may
        // be a running write's.
        if (entry.path().filename().string().starts_with(kHiddenPrefix)) {
            if (ModifiedAt(entry.path()) + kHiddenLeftoverSeconds < now) {
                ::unlink(entry.path().c_str());
            }
            continue;
        }
        // "x.lock" maps to "x.journal", and while that exists the journal branch deals with it; a
        // ".locking" file has no journal and is always tried.
        if (EndsWith(name, kLockSuffix) || EndsWith(name, kLockingSuffix)) {
            // A dead instance that left no journal leaves its lock file.
            const fs::path journal =
                EndsWith(name, kLockSuffix)
                    ? fs::path(name.substr(0, name.size() - kLockSuffix.size()) +
                               std::string(kJournalSuffix))
                    : fs::path();
            if (!journal.empty() && fs::exists(journal)) continue;
            file::UniqueFd lock = OpenLockFile(entry.path());
            // Only a lock no one holds is removed; the lock is released when `lock` closes at the
            // end of the block, after the unlink.
            if (TakeLock(lock)) {
                if (!journal.empty()) RemoveWriteLeftover(folder_, journal.filename());
                ::unlink(entry.path().c_str());
            }
            continue;
        }
        if (!EndsWith(name, kJournalSuffix)) continue;
        StaleJournal journal;
        journal.journal_ = entry.path();
        journal.lockFile_ = WithSuffix(entry.path(), kLockSuffix);
        journal.lock_ = OpenLockFile(journal.lockFile_);
        // A journal without a lock file was left between removing the two.
        if (journal.lock_ && !TakeLock(journal.lock_)) continue;
        // This journal's instance is dead, so its write leftover can go.
        RemoveWriteLeftover(folder_, entry.path().filename());
        journal.writtenAt_ = ModifiedAt(entry.path());
        stale.push_back(std::move(journal));
    }
    // Newest first, by the time each journal was last written.
    std::sort(stale.begin(), stale.end(), [](const StaleJournal& a, const StaleJournal& b) {
        return a.writtenAt_ > b.writtenAt_;
    });
    return stale;
}

void JournalStore::ExpireDiscarded(std::time_t now) const {
    std::error_code error;
    // Expiry counts from the time Discard set; links and anything but regular files are skipped.
    for (const fs::directory_entry& entry : fs::directory_iterator(DiscardedFolder(), error)) {
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        if (info.st_mtim.tv_sec + kDiscardedKeptSeconds < now) ::unlink(entry.path().c_str());
    }
}

OwnJournal::OwnJournal(const JournalStore& store) {
    const std::string name = RandomName();
    journal_ = store.Folder() / (name + std::string(kJournalSuffix));
    lockFile_ = store.Folder() / (name + std::string(kLockSuffix));
    const fs::path locking = store.Folder() / (name + std::string(kLockingSuffix));
    // O_EXCL makes the file new; it is locked under the .locking name before it takes the lock
    // name.
    lock_ = file::UniqueFd(
        ::open(locking.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!lock_ || file::LockHeldElsewhere(lock_.Get(), F_WRLCK) ||
        ::rename(locking.c_str(), lockFile_.c_str()) != 0) {
        // errno is saved before unlink can change it; the .locking file is removed only where it
        // was made.
        const int cause = errno;
        if (lock_) ::unlink(locking.c_str());
        throw EJournalFolderRefused("no recovery journal: cannot make " + Quoted(lockFile_) + ": " +
                                    std::strerror(cause));
    }
}

OwnJournal::~OwnJournal() {
    // The journal goes first, then the lock file; lock_, a member, closes only after this body, so
    // the lock is held until both names are gone.
    Remove();
    ::unlink(lockFile_.c_str());
}

void OwnJournal::Write(const JournalContent& content) const {
    // The whole content is encoded anew on every write.
    file::WriteFileSafely(journal_.string(), EncodeJournal(content));
}

// The lock file stays, so the name stays this instance's.
void OwnJournal::Remove() const {
    ::unlink(journal_.c_str());
}

}  // namespace page
