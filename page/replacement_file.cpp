// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/replacement_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "page/fd_io.h"

namespace page {
namespace {

using fd_io::RetryOnInterrupt;

constexpr char kHiddenPrefix[] = ".tessarin-";

// Short enough for any file system that takes the target's own name.
std::string HiddenName() {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[8] = {};
    if (::getrandom(random, sizeof random, 0) != sizeof random) {
        // When getrandom gives fewer than eight bytes, rand fills them instead; a name that
        // clashes is retried by the callers on EEXIST.
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(::rand());
    }
    std::string name = kHiddenPrefix;
    // sizeof kLetters counts the closing NUL, so each byte is taken modulo the 36 letters.
    for (unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
    return name;
}

bool ProcFdAvailable() {
    // Checked once per process; every later call returns the first answer.
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Removes the hidden name when it still names a regular file of one of these owners and no
// live save holds that file locked.
void RemoveIfStale(int folder, const char* name, uid_t owner) {
    struct stat named {};
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
        (named.st_uid != ::geteuid() && named.st_uid != owner)) {
        return;
    }
    UniqueFd file(RetryOnInterrupt([&] {
        return ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat opened {};
    // The name could have changed between fstatat and openat; only the very file that was checked
    // is handled.
    if (!file || ::fstat(file.Get(), &opened) != 0 || !SameFile(opened, named)) return;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A zero l_len locks the whole file; the call does not wait and fails while another open file
    // holds a lock, so a live save's file is kept.
    if (::fcntl(file.Get(), F_OFD_SETLK, &lock) != 0) return;
    // The name is checked again under the lock, so a name that now points elsewhere is not
    // removed.
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, named)) {
        ::unlinkat(folder, name, 0);
    }
}

}  // namespace

ReplacementFile::ReplacementFile(int folder, mode_t mode) : folder_(folder) {
    // Linking an anonymous file needs its /proc name.
    if (ProcFdAvailable()) {
        fd_.Reset(RetryOnInterrupt(
            [&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
        if (fd_) LockHeldElsewhere(fd_.Get(), F_WRLCK);
        // Success, or any error other than those open(2) gives where O_TMPFILE is not supported,
        // ends here; those errors fall through to hidden names.
        if (fd_ || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
    }
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        std::string name = HiddenName();
        fd_.Reset(RetryOnInterrupt([&] {
            return ::openat(folder, name.c_str(),
                            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
        }));
        // Another save that took the fresh name for a leftover removes it; try another.
        if (fd_ && LockHeldElsewhere(fd_.Get(), F_WRLCK)) {
            fd_.Reset();
            continue;
        }
        if (fd_) hiddenName_ = std::move(name);
        // Any failure but a taken name stops the attempts, with errno left for the caller.
        if (!fd_ && errno != EEXIST) return;
    }
}

ReplacementFile::~ReplacementFile() {
    // Commit clears the name after a rename, so only an uncommitted file is removed here.
    if (!hiddenName_.empty()) ::unlinkat(folder_, hiddenName_.c_str(), 0);
}

bool ReplacementFile::LinkAnonymousAs(const std::string& name) {
    // linkat with AT_SYMLINK_FOLLOW follows this link to the open file itself; descriptor 7 gives
    // "/proc/self/fd/7".
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
    return RetryOnInterrupt([&] {
               return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
           }) == 0;
}

bool ReplacementFile::LinkUnderHiddenName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = HiddenName();
        if (LinkAnonymousAs(name)) {
            hiddenName_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacementFile::Commit(const std::string& name, bool replace) {
    if (hiddenName_.empty()) {
        // linkat never replaces an existing name, so it does a non-replacing commit alone; a
        // replacing one goes through a hidden name and a rename.
        if (!replace) return LinkAnonymousAs(name);
        if (!LinkUnderHiddenName()) return false;
    }
    // RENAME_NOREPLACE makes the rename fail while `name` exists.
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (RetryOnInterrupt([&] {
            return ::renameat2(folder_, hiddenName_.c_str(), folder_, name.c_str(), flags);
        }) == 0) {
        hiddenName_.clear();
        return true;
    }
    // A file system that cannot rename without replacing can still link to a free name; the
    // hidden name then goes with this object.
    return !replace && errno == EINVAL &&
           RetryOnInterrupt([&] {
               // A hard link also fails on an existing name, so the no-replace rule still holds.
               return ::linkat(folder_, hiddenName_.c_str(), folder_, name.c_str(), 0);
           }) == 0;
}

void RemoveStaleReplacementFiles(int folder, uid_t owner) {
    // A descriptor of its own, since closedir closes the one fdopendir was given and `folder`
    // stays open.
    const int listing =
        RetryOnInterrupt([&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (listing < 0) return;
    DIR* entries = ::fdopendir(listing);
    if (entries == nullptr) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(entries)) {
        if (std::strncmp(entry->d_name, kHiddenPrefix, sizeof kHiddenPrefix - 1) == 0) {
            RemoveIfStale(folder, entry->d_name, owner);
        }
    }
    ::closedir(entries);
}

}  // namespace page
