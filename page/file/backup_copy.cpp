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
#include "page/file/replacement_file.h"
#include "page/file/save_failure.h"

namespace page::file {
namespace {

// ${XDG_CACHE_HOME:-$HOME/.cache}/tessarin, made private to the user where it is missing.
UniqueFd OpenCacheFolder(std::string& path) {
    std::string base;
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && cache[0] == '/') {
        base = cache;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        base = std::string(home) + "/.cache";
    } else if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr) {
        base = std::string(user->pw_dir) + "/.cache";
    } else {
        return {};
    }
    ::mkdir(base.c_str(), 0700);
    path = base + "/tessarin";
    ::mkdir(path.c_str(), 0700);
    return UniqueFd(RetryOnInterrupt(
        [&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC); }));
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

bool IsRefusal(int error) {
    return error == EACCES || error == EPERM || error == EROFS || error == ENAMETOOLONG ||
           error == EXDEV;
}

}  // namespace

BackupCopy::BackupCopy(const SaveTarget& target, const std::string& fileName) {
    if (target.folder) {
        const int error = MakeIn(target.folder.Get(), target.folderPath, target);
        if (error == 0) return;
        if (!IsRefusal(error)) ThrowSaveFailure(error, fileName);
    }
    std::string cachePath;
    cacheFolder_ = OpenCacheFolder(cachePath);
    if (!cacheFolder_) throw EFCreateError(fileName);
    const int error = MakeIn(cacheFolder_.Get(), cachePath, target);
    if (error != 0) ThrowSaveFailure(error, fileName);
}

// 0, or the errno of the call that failed when this folder does not take the copy; taken at
// the call, since removing the unfinished copy on the way out may set errno again.
int BackupCopy::MakeIn(int folder, const std::string& folderPath, const SaveTarget& target) {
    ReplacementFile copy(folder, 0600);
    if (!copy) return errno;
    if (!CopyWhole(target.file.Get(), copy.Fd()) || !Sync(copy.Fd())) {
        return IsWriteFailure(errno) ? errno : EIO;
    }
    long longest = ::fpathconf(folder, _PC_NAME_MAX);
    if (longest <= 0) longest = 255;
    for (int number = 0; number < 100; ++number) {
        std::string name = BackupName(target.name, longest, number);
        if (copy.Commit(name, false)) {
            if (!Sync(folder)) {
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
    if (::unlinkat(folder_, name_.c_str(), 0) == 0) Sync(folder_);
}

}  // namespace page::file
