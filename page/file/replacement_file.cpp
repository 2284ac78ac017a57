// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/replacement_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "page/file/fd_io.h"

namespace page::file {
namespace {

constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::uint32_t kLetterCount = sizeof kLetters - 1;

// ".tessarin-" and thirteen letters from a 64-bit digest of the page's name: short enough for
// any file system that takes the page's own name, the same for every save of that page, and
// not shared with another page's (a 32-bit digest is, among a few ten thousand names).
std::string HiddenName(const std::string& page) {
    std::uint64_t hash = 14695981039346656037u;  // FNV-1a
    for (unsigned char byte : page) hash = (hash ^ byte) * 1099511628211u;
    std::string name = ".tessarin-";
    for (int i = 0; i < 13; ++i, hash /= kLetterCount) {
        name += kLetters[hash % kLetterCount];
    }
    return name;
}

// The page's hidden name with random letters, for when a running save holds the plain one.
std::string OtherHiddenName(const std::string& page) {
    unsigned char random[6] = {};
    if (::getrandom(random, sizeof random, 0) != sizeof random) {
        for (unsigned char& byte : random) byte = static_cast<unsigned char>(::rand());
    }
    std::string name = HiddenName(page) + "-";
    for (unsigned char byte : random) name += kLetters[byte % kLetterCount];
    return name;
}

bool ProcFdAvailable() {
    static const bool available = ::access("/proc/self/fd", X_OK) == 0;
    return available;
}

// Errors with which a file system, or a sandbox's filter, refuses anonymous files.
bool RefusesAnonymousFiles(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL || error == EPERM ||
           error == ENOSYS || error == EACCES;
}

// Marks the file as held by a running save; best effort, as every lock.
void HoldLock(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ::fcntl(fd, F_OFD_SETLK, &lock);
}

bool NobodyHolds(int fd) {
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A second link of the page itself, left by a save killed between linking a new page from its
// hidden name and removing that name: the page keeps its text without it. The save that
// removes it holds the page's lock, so no running save holds it.
bool IsPagesOwnLink(int folder, const std::string& page, const struct stat& info) {
    struct stat named {};
    return info.st_nlink == 2 &&
           ::fstatat(folder, page.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_ino == info.st_ino && named.st_dev == info.st_dev;
}

}  // namespace

bool RemoveStaleHiddenFile(int folder, const std::string& page, uid_t pageOwner) {
    const std::string name = HiddenName(page);
    const UniqueFd file(RetryOnInterrupt([&] {
        return ::openat(folder, name.c_str(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }));
    struct stat info {};
    struct stat named {};
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        (info.st_uid != ::geteuid() && info.st_uid != pageOwner) ||
        !(info.st_nlink == 1 ? NobodyHolds(file.Get()) : IsPagesOwnLink(folder, page, info)) ||
        ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        named.st_ino != info.st_ino || named.st_dev != info.st_dev) {
        return false;
    }
    return RetryOnInterrupt([&] { return ::unlinkat(folder, name.c_str(), 0); }) == 0;
}

ReplacementFile::ReplacementFile(int folder, mode_t mode, const std::string& page)
    : folder_(folder), page_(page) {
    // Linking an anonymous file needs its /proc name.
    if (ProcFdAvailable()) {
        fd_.Reset(RetryOnInterrupt(
            [&] { return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode); }));
        if (!fd_ && !RefusesAnonymousFiles(errno)) return;
    }
    for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
        std::string name = attempt == 0 ? HiddenName(page_) : OtherHiddenName(page_);
        fd_.Reset(RetryOnInterrupt([&] {
            return ::openat(folder, name.c_str(),
                            O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, mode);
        }));
        if (fd_) hiddenName_ = std::move(name);
        if (!fd_ && errno != EEXIST) return;
    }
    if (fd_) HoldLock(fd_.Get());
}

ReplacementFile::~ReplacementFile() {
    if (!hiddenName_.empty()) ::unlinkat(folder_, hiddenName_.c_str(), 0);
}

bool ReplacementFile::LinkAnonymousAs(const std::string& name) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd_.Get());
    return RetryOnInterrupt([&] {
               return ::linkat(AT_FDCWD, self.c_str(), folder_, name.c_str(), AT_SYMLINK_FOLLOW);
           }) == 0;
}

bool ReplacementFile::LinkUnderHiddenName() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = attempt == 0 ? HiddenName(page_) : OtherHiddenName(page_);
        if (LinkAnonymousAs(name)) {
            hiddenName_ = std::move(name);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacementFile::Commit(const std::string& name) {
    if (hiddenName_.empty()) return LinkAnonymousAs(name);
    if (RetryOnInterrupt([&] {
            return ::renameat2(folder_, hiddenName_.c_str(), folder_, name.c_str(),
                               RENAME_NOREPLACE);
        }) == 0) {
        hiddenName_.clear();
        return true;
    }
    if (errno != EINVAL) return false;
    // A file system that cannot rename without replacing can still link to a free name; the
    // hidden name then goes with this object.
    if (RetryOnInterrupt([&] {
            return ::linkat(folder_, hiddenName_.c_str(), folder_, name.c_str(), 0);
        }) == 0) {
        return true;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return false;
    return RenameOverPlaceholder(name);
}

namespace {

// Whether the folder may be on a FUSE file system: it is, or its file system cannot be told.
// Some FUSE servers die on an exchanging rename (exFAT's 1.4 on libfuse 3 drops its mount on
// the spot), taking the user's disk with them, so there the name is checked right before the
// rename instead.
bool MayBeOnFuse(int folder) {
    constexpr decltype(statfs::f_type) kFuseMagic = 0x65735546;
    struct statfs disk {};
    return ::fstatfs(folder, &disk) != 0 || disk.f_type == kFuseMagic;
}

}  // namespace

bool ReplacementFile::Replace(const std::string& name, const struct stat& old,
                              const std::function<bool()>& flushFolder) {
    if (hiddenName_.empty() && !LinkUnderHiddenName()) return false;
    const auto names = [&](const std::string& which, const struct stat& file) {
        struct stat named {};
        return ::fstatat(folder_, which.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
               named.st_ino == file.st_ino && named.st_dev == file.st_dev;
    };
    const auto exchange = [&] {
        if (MayBeOnFuse(folder_)) {
            errno = EINVAL;
            return -1;
        }
        return RetryOnInterrupt([&] {
            return ::renameat2(folder_, hiddenName_.c_str(), folder_, name.c_str(),
                               RENAME_EXCHANGE);
        });
    };
    if (exchange() == 0) {
        // The old file now has the hidden name. Another program's file that was there gets
        // its name back, and so does the old file where the folder cannot be flushed; should
        // even that fail, the file taken out keeps the hidden name rather than going with it.
        const bool theirs = !names(hiddenName_, old);
        if (theirs || !flushFolder()) {
            if (exchange() != 0) hiddenName_.clear();
            errno = theirs ? ESTALE : EIO;
            return false;
        }
        // Where the old file's hidden name cannot go, the next save of the page removes it.
        RetryOnInterrupt([&] { return ::unlinkat(folder_, hiddenName_.c_str(), 0); });
        hiddenName_.clear();
        return true;
    }
    if (errno == ENOENT) errno = ESTALE;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    // Without exchanging renames the name is checked right before it is replaced, and the
    // old file cannot come back once it has been.
    if (!names(name, old)) {
        errno = ESTALE;
        return false;
    }
    if (RetryOnInterrupt(
            [&] { return ::renameat(folder_, hiddenName_.c_str(), folder_, name.c_str()); }) != 0) {
        return false;
    }
    hiddenName_.clear();
    flushFolder();
    return true;
}

// Neither (exFAT, vfat, zip through FUSE): the free name is taken exclusively by an empty file
// and the whole file renamed over it, so that only a kill between these two calls leaves the
// name empty, never holding part of the text.
bool ReplacementFile::RenameOverPlaceholder(const std::string& name) {
    const UniqueFd placeholder(RetryOnInterrupt([&] {
        return ::openat(folder_, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC,
                        0600);
    }));
    if (!placeholder) return false;
    struct stat made {};
    ::fstat(placeholder.Get(), &made);
    if (RetryOnInterrupt(
            [&] { return ::renameat(folder_, hiddenName_.c_str(), folder_, name.c_str()); }) == 0) {
        hiddenName_.clear();
        return true;
    }
    const int error = errno;
    struct stat named {};
    if (::fstatat(folder_, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == made.st_ino && named.st_dev == made.st_dev && named.st_size == 0) {
        ::unlinkat(folder_, name.c_str(), 0);
    }
    errno = error;
    return false;
}

}  // namespace page::file
