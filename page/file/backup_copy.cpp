// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/backup_copy.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/errors.h"
#include "page/file/fd_io.h"
#include "page/file/file_attributes.h"
#include "page/file/replacement_file.h"
#include "page/file/save_failure.h"

namespace page::file {
namespace {

// A folder the saver may trust with the old text: the saver's own, and nobody else may write
// in it.
bool IsPrivateFolder(int folder) {
    struct stat info {};
    return ::fstat(folder, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Makes the folder `name` in `parent` where it is missing, and flushes the parent so that the
// folder survives a power cut with the backup it is made for. False with errno set.
bool MakeFolder(int parent, const char* name) {
    if (::mkdirat(parent, name, 0700) != 0) return errno == EEXIST;
    if (SyncFolder(parent)) return true;
    errno = EIO;
    return false;
}

// ${XDG_CACHE_HOME:-$HOME/.cache}/tessarin, made private to the user where it is missing, and
// used only while it and the folder holding it are the user's alone: another user who may
// write in either could read or swap the old text. Empty with errno set where it cannot be
// used.
UniqueFd OpenCacheFolder(std::string& path) {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr) {
        base = std::string(user->pw_dir) + "/.cache";
    } else {
        errno = EACCES;
        return {};
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::size_t slash = base.rfind('/');
    const std::string above = slash == 0 ? "/" : base.substr(0, slash);
    const std::string leaf = base.substr(slash + 1);
    path = base + "/tessarin";
    // The cache folder itself may be a link the user made; the folder it leads to is checked.
    const UniqueFd aboveFolder(
        RetryOnInterrupt([&] { return ::open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); }));
    if (!aboveFolder || (!leaf.empty() && !MakeFolder(aboveFolder.Get(), leaf.c_str()))) return {};
    const UniqueFd parent(RetryOnInterrupt([&] {
        return ::openat(aboveFolder.Get(), leaf.empty() ? "." : leaf.c_str(),
                        O_PATH | O_DIRECTORY | O_CLOEXEC);
    }));
    if (!parent) return {};
    if (!IsPrivateFolder(parent.Get())) {
        errno = EACCES;
        return {};
    }
    if (!MakeFolder(parent.Get(), "tessarin")) return {};
    UniqueFd folder(RetryOnInterrupt([&] {
        return ::openat(parent.Get(), "tessarin", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    if (!folder || !IsPrivateFolder(folder.Get())) {
        errno = EACCES;
        return {};
    }
    return folder;
}

// NAME~ for the first copy, NAME.~N~ beside one that is there already; the file's name is
// shortened at a character boundary where the folder takes no longer name.
std::string BackupName(const std::string& name, long longest, int number) {
    const std::string suffix = number == 0 ? "~" : ".~" + std::to_string(number) + "~";
    std::size_t keep = name.size();
    const std::size_t room = static_cast<std::size_t>(longest) - suffix.size();
    if (keep > room) {
        keep = room;
        while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    }
    return name.substr(0, keep) + suffix;
}

// EEXIST: every backup name beside the file is taken, which another user may have done in a
// shared folder.
bool IsRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ||
           error == EXDEV || error == EEXIST;
}

// Gives the filled copy the file's owner, group, mode and every extended attribute, its ACL
// included, in place of what the folder's default ACL gave it: it holds the same text, so
// nobody gains access, and the file's owner can read their old text. Where one of them
// cannot be given, the copy keeps its owner's bits alone; false where even that fails.
bool GiveFilesRights(int copy, const SaveTarget& target) {
    FileAttributes attributes;
    if (attributes.ReadFrom(target.file.Get(), target.info)) {
        attributes.LeaveOutPrivileges();
        if (attributes.GiveOwnershipAndAttributes(copy) && attributes.GiveModeAfterWriting(copy)) {
            return true;
        }
    }
    // With an ACL the group bits are its mask, so no named user or group gets in either. A
    // file system without modes gives every file the same.
    return RetryOnInterrupt([&] { return ::fchmod(copy, S_IRUSR | S_IWUSR); }) == 0 ||
           errno == ENOSYS || errno == EOPNOTSUPP;
}

}  // namespace

BackupCopy::BackupCopy(const SaveTarget& target, const std::string& fileName) {
    // In an append-only folder the copy could not be removed again.
    if (!target.appendOnly) {
        if (const int error = MakeIn(target.folder.Get(), target.folderPath, target); error == 0) {
            return;
        } else if (!IsRefusal(error)) {
            ThrowSaveFailure(error, fileName);
        }
    }
    std::string cachePath;
    cacheFolder_ = OpenCacheFolder(cachePath);
    if (!cacheFolder_) ThrowSaveFailure(errno, fileName);
    const int error = MakeIn(cacheFolder_.Get(), cachePath, target);
    if (error != 0) ThrowSaveFailure(error, fileName);
}

// 0, or the errno of the call that failed when this folder does not take the copy; taken at
// the call, since removing the unfinished copy on the way out may set errno again.
int BackupCopy::MakeIn(int folder, const std::string& folderPath, const SaveTarget& target) {
    ReplacementFile copy(folder, 0600, target.name);
    if (!copy) return errno;
    if (!CopyWhole(target.file.Get(), copy.Fd())) return IsWriteFailure(errno) ? errno : EIO;
    if (!GiveFilesRights(copy.Fd(), target)) return EACCES;
    if (!Sync(copy.Fd())) return IsWriteFailure(errno) ? errno : EIO;
    long longest = ::fpathconf(folder, _PC_NAME_MAX);
    if (longest <= 0) longest = 255;
    for (int number = 0; number < 100; ++number) {
        std::string name = BackupName(target.name, longest, number);
        if (copy.Commit(name)) {
            if (!SyncFolder(folder, copy.Fd())) {
                ::unlinkat(folder, name.c_str(), 0);
                return EIO;
            }
            folder_ = folder;
            name_ = std::move(name);
            path_ = folderPath + "/" + name_;
            file_ = copy.TakeFd();
            return 0;
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

void BackupCopy::Remove() {
    if (RetryOnInterrupt([&] { return ::unlinkat(folder_, name_.c_str(), 0); }) == 0) {
        SyncFolder(folder_, file_.Get());
    }
}

}  // namespace page::file
