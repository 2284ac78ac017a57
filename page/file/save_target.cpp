// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/save_target.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <fstream>

#include "base/errors.h"
#include "page/file/fd_io.h"
#include "page/file/file_lock.h"

namespace page::file {
namespace {

constexpr int kOpenFlags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

int OpenName(const std::string& name, int flags) {
    return RetryOnInterrupt([&] { return ::open(name.c_str(), flags | kOpenFlags, 0666); });
}

// Opens the existing file for reading and writing, or for writing alone where reading is not
// allowed; a dangling link is followed only where the kernel follows it to create a file.
void OpenExisting(SaveTarget& target, const std::string& fileName) {
    target.file.Reset(OpenName(fileName, O_RDWR));
    target.readable = static_cast<bool>(target.file);
    if (!target.file && errno == EACCES) target.file.Reset(OpenName(fileName, O_WRONLY));
    if (target.file || errno != ENOENT) return;
    struct stat link {};
    if (::lstat(fileName.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) {
        errno = ENOENT;
        return;
    }
    // Without /proc the folder of the file made would stay unknown, and the save refused
    // with the file left behind: nothing is made then.
    if (::access("/proc/self/fd", X_OK) != 0) {
        errno = EACCES;
        return;
    }
    target.file.Reset(OpenName(fileName, O_RDWR | O_CREAT));
    target.readable = static_cast<bool>(target.file);
    target.madeHere = target.readable;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The path the kernel holds for the open file; false where /proc cannot tell.
bool PathOfDescriptor(int fd, std::string& path) {
    std::array<char, 4096> buffer{};
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return false;
    path.assign(buffer.data(), static_cast<std::size_t>(n));
    return true;
}

// A name without a folder is in the current folder; an empty folder path is the root.
void SplitPath(const std::string& path, SaveTarget& target) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        target.folderPath = std::string(".");
    } else {
        target.folderPath = path.substr(0, slash);
    }
    target.name = path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Opens the folder that holds `target.name` by its path alone (O_PATH needs no right to read
// it); false where it cannot be opened.
bool OpenFolder(SaveTarget& target) {
    const std::string folder = target.folderPath.empty() ? "/" : target.folderPath;
    target.folder.Reset(
        RetryOnInterrupt([&] { return ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (target.folder && ::fstat(target.folder.Get(), &target.folderInfo) == 0) return true;
    target.folder.Reset();
    return false;
}

enum class Place {
    Learnt,    // the folder is open and its name names the open file
    NameLeft,  // the name no longer names the open file: renamed over or unlinked meanwhile
    Unknown,   // the folder cannot be learnt: no /proc and a name through a link, or no folder
};

// Where the open file is, from the descriptor: /proc tells its path; without /proc the name
// itself, where it is no link.
Place LearnRealPlace(SaveTarget& target, const std::string& fileName) {
    std::string path;
    if (PathOfDescriptor(target.file.Get(), path)) {
        if (path.empty() || path[0] != '/') return Place::Unknown;
    } else {
        struct stat link {};
        if (::lstat(fileName.c_str(), &link) != 0) return Place::NameLeft;
        if (S_ISLNK(link.st_mode)) return Place::Unknown;
        path = fileName;
    }
    SplitPath(path, target);
    if (!OpenFolder(target)) return Place::Unknown;
    return NameStillNamesFile(target) ? Place::Learnt : Place::NameLeft;
}

// Where the folder cannot be read, its flags cannot be learnt either; no such folder is made
// append-only by its owner without also being readable.
bool IsAppendOnly(int folder) {
    const UniqueFd readable(RetryOnInterrupt(
        [&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    int flags = 0;
    return readable && ::ioctl(readable.Get(), FS_IOC_GETFLAGS, &flags) == 0 &&
           (flags & FS_APPEND_FL) != 0;
}

int ProtectedRegularLevel() {
    int level = 1;
    std::ifstream("/proc/sys/fs/protected_regular") >> level;
    return level;
}

// The kernel refuses to open an existing file for creation in a sticky folder that others may
// write to, when the file belongs to neither the opener nor the folder's owner: a name
// planted there by another user must not receive the saver's text.
bool PlantedInStickyFolder(const SaveTarget& target) {
    const mode_t folder = target.folderInfo.st_mode;
    if ((folder & S_ISVTX) == 0) return false;
    const bool othersWrite = (folder & S_IWOTH) != 0;
    const bool groupWrites = (folder & S_IWGRP) != 0 && ProtectedRegularLevel() >= 2;
    if (!othersWrite && !groupWrites) return false;
    return target.info.st_uid != ::geteuid() && target.info.st_uid != target.folderInfo.st_uid;
}

}  // namespace

SaveTarget OpenSaveTarget(const std::string& fileName) {
    // A name that leaves between the open and the look at its folder (another program renamed
    // its own version over it, or unlinked it) is opened once more; the file the name has
    // left is never written.
    for (int attempt = 0;; ++attempt) {
        SaveTarget target;
        OpenExisting(target, fileName);
        if (!target.file) {
            if (errno != ENOENT) throw EFCreateError(fileName);
            SplitPath(fileName, target);
            if (!OpenFolder(target)) throw EFCreateError(fileName);
            return target;
        }
        // A file with no write permission stays read-only even for the superuser.
        if (::fstat(target.file.Get(), &target.info) != 0 || !S_ISREG(target.info.st_mode) ||
            (target.info.st_mode & 0222) == 0) {
            throw EFCreateError(fileName);
        }
        FreshLinkCount(target);
        const Place place = LearnRealPlace(target, fileName);
        if (place == Place::NameLeft && attempt == 0) continue;
        // Without the folder, the sticky-folder rule cannot be checked: refused, not skipped.
        if (place != Place::Learnt || PlantedInStickyFolder(target) ||
            LockHeldElsewhere(target.file.Get(), F_WRLCK)) {
            RemoveIfMadeHere(target);
            throw EFCreateError(fileName);
        }
        target.appendOnly = IsAppendOnly(target.folder.Get());
        return target;
    }
}

bool NameStillNamesFile(const SaveTarget& target) {
    struct stat named {};
    return target.folder &&
           ::fstatat(target.folder.Get(), target.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(named, target.info);
}

bool NameKnownToHaveLeft(const SaveTarget& target) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        struct stat named {};
        if (::fstatat(target.folder.Get(), target.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0) {
            return !SameFile(named, target.info);
        }
        if (errno == ENOENT || errno == ENOTDIR) return true;
    }
    return false;
}

void RemoveIfMadeHere(const SaveTarget& target) {
    struct stat named {};
    struct stat now {};
    if (!target.madeHere || !target.folder || ::fstat(target.file.Get(), &now) != 0 ||
        now.st_size != 0 ||
        ::fstatat(target.folder.Get(), target.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameFile(named, target.info)) {
        return;
    }
    ::unlinkat(target.folder.Get(), target.name.c_str(), 0);
}

// A FUSE file system may answer fstat from a cache that a link made through another name has
// outdated (bindfs does); renaming over a page it counts once would part its links. The count
// is asked of the file system itself, which a local one answers from memory all the same.
void FreshLinkCount(SaveTarget& target) {
    struct statx fresh {};
    if (::statx(target.file.Get(), "", AT_EMPTY_PATH | AT_STATX_FORCE_SYNC, STATX_NLINK, &fresh) ==
            0 &&
        (fresh.stx_mask & STATX_NLINK) != 0) {
        target.info.st_nlink = fresh.stx_nlink;
    }
}

}  // namespace page::file
