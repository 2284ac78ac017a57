// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/save_strategies.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>

#include "base/errors.h"
#include "page/file/backup_copy.h"
#include "page/file/fd_io.h"
#include "page/file/file_attributes.h"
#include "page/file/replacement_file.h"
#include "page/file/save_failure.h"
#include "page/file/space_reservation.h"

namespace page::file {
namespace {

// Takes the new name away again, while it still names the file this save made.
void RemoveNewName(const SaveTarget& target, const struct stat& made) {
    struct stat named {};
    if (::fstatat(target.folder.Get(), target.name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_ino == made.st_ino && named.st_dev == made.st_dev) {
        ::unlinkat(target.folder.Get(), target.name.c_str(), 0);
    }
}

// Flushes the folder a new name went into, once more if the first flush fails. Where it
// cannot, the name may not survive a power cut: it is taken away again and the failure told.
void FlushNewName(const SaveTarget& target, int file, const struct stat& made) {
    if (SyncFolder(target.folder.Get(), file) || SyncFolder(target.folder.Get(), file)) return;
    RemoveNewName(target, made);
    throw EWriteError();
}

// Where the file system has neither RENAME_NOREPLACE nor hard links, the new name itself is
// created exclusively and written; if writing fails it is removed again.
void CreateUnderItsName(const SaveTarget& target, const ByteProducer& produce,
                        const std::string& fileName) {
    const UniqueFd file(RetryOnInterrupt([&] {
        return ::openat(target.folder.Get(), target.name.c_str(),
                        O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0666);
    }));
    if (!file) ThrowSaveFailure(errno, fileName);
    struct stat made {};
    ::fstat(file.Get(), &made);
    try {
        Produce(file.Get(), produce);
        if (!Sync(file.Get())) throw EWriteError();
    } catch (...) {
        RemoveNewName(target, made);
        throw;
    }
    FlushNewName(target, file.Get(), made);
}

// Puts the copy's text back into the file: cut to the old length, flushed, and read back
// whole, before the copy may go. Sharing the copy's blocks (FICLONE) needs no room for the
// text, which a full copy-on-write disk may not have, as it cannot write over the old blocks
// in place; it leaves a longer file's tail, and the kernel does it only for a block-aligned
// length. Elsewhere the text is copied over the file.
bool PutBackFrom(int copy, int file, std::uint64_t size) {
    const bool shared = ::ioctl(file, FICLONE, copy) == 0;
    if (!shared && !(Rewind(file) && CopyWhole(copy, file))) return false;
    return TruncateTo(file, size) && Sync(file) && HoldsSameBytes(file, copy, size);
}

// Frees what a reservation took beyond the end of a file that stays as it was: cutting it to
// its length does, where nobody else changed the length meanwhile.
void GiveBackReservation(int file, std::uint64_t size) {
    struct stat now {};
    if (::fstat(file, &now) == 0 && static_cast<std::uint64_t>(now.st_size) == size) {
        TruncateTo(file, size);
    }
}

// Writing by anyone but the superuser drops the set-user-ID and set-group-ID bits; the owner
// may give them back. Anyone else cannot, and the file keeps the narrower rights.
void KeepSetIdBits(int file, const struct stat& old) {
    constexpr mode_t kSetId = S_ISUID | S_ISGID;
    struct stat now {};
    if ((old.st_mode & kSetId) != 0 && ::fstat(file, &now) == 0 &&
        (now.st_mode & kSetId) != (old.st_mode & kSetId)) {
        RetryOnInterrupt([&] { return ::fchmod(file, old.st_mode & 07777); });
    }
}

}  // namespace

void CreateNew(const SaveTarget& target, const ByteProducer& produce, const std::string& fileName) {
    struct stat made {};
    {
        // 0666, so that the kernel applies the umask and the folder's default ACL, as for any
        // file a program creates.
        ReplacementFile file(target.folder.Get(), 0666, target.name);
        if (!file) ThrowSaveFailure(errno, fileName);
        Produce(file.Fd(), produce);
        if (!Sync(file.Fd())) throw EWriteError();
        ::fstat(file.Fd(), &made);
        if (file.Commit(target.name)) {
            FlushNewName(target, file.Fd(), made);
            return;
        }
        if (errno != EOPNOTSUPP) ThrowSaveFailure(errno, fileName);
    }
    CreateUnderItsName(target, produce, fileName);
}

bool ReplaceByRename(const SaveTarget& target, const ByteProducer& produce,
                     const std::string& fileName) {
    FileAttributes attributes;
    if (!attributes.ReadFrom(target.file.Get(), target.info)) return false;
    ReplacementFile file(target.folder.Get(), 0600, target.name);
    if (!file) {
        if (IsWriteFailure(errno)) throw EWriteError();
        return false;
    }
    if (!attributes.GiveOwnershipAndAttributes(file.Fd())) return false;
    Produce(file.Fd(), produce);
    if (!attributes.GiveModeAfterWriting(file.Fd())) return false;
    if (!Sync(file.Fd())) throw EWriteError();
    const int folder = target.folder.Get();
    if (!file.Replace(target.name, target.info, [&] {
            return SyncFolder(folder, file.Fd()) || SyncFolder(folder, file.Fd());
        })) {
        // Another program's version took the name meanwhile: it stays.
        if (errno == ESTALE) throw EFCreateError(fileName);
        if (IsWriteFailure(errno)) throw EWriteError();
        return false;
    }
    return true;
}

void RewriteInPlace(const SaveTarget& target, const ByteProducer& produce,
                    const std::string& fileName) {
    if (!target.readable) throw EFCreateError(fileName);
    // The new text's length, known before anything changes; a producer that fails here has
    // changed nothing.
    const std::uint64_t length = CountBytes(produce);
    BackupCopy backup(target, fileName);
    const int fd = target.file.Get();
    // Space first: on a copy-on-write disk the old blocks may be shared with a reflinked copy
    // or a snapshot, so emptying the file frees nothing and the new text needs room of its
    // own. Without that room the file is left as it is.
    const auto oldSize = static_cast<std::uint64_t>(target.info.st_size);
    if (const int error = ReserveSpace(fd, length); error != 0) {
        GiveBackReservation(fd, oldSize);
        backup.Remove();
        ThrowSaveFailure(error, fileName);
    }
    if (!NameStillNamesFile(target)) {
        GiveBackReservation(fd, oldSize);
        backup.Remove();
        throw EFCreateError(fileName);
    }
    // Overwritten from the start and cut to the new length last. Whatever stops the writing,
    // the file is torn by now: its old text goes back from the copy before any failure is
    // reported, and the producer's own failure is passed on as in every other way of saving.
    std::exception_ptr failure;
    try {
        if (!Rewind(fd)) throw EWriteError();
        const std::uint64_t written = Produce(fd, produce);
        if (!TruncateTo(fd, written)) throw EWriteError();
        KeepSetIdBits(fd, target.info);
        if (!Sync(fd)) throw EWriteError();
    } catch (const EWriteError&) {
        failure = std::make_exception_ptr(EWriteError());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // A check that merely failed undoes no complete save.
        if (!NameKnownToHaveLeft(target)) {
            backup.Remove();
            return;
        }
        // Written into a file the name left meanwhile, the text did not reach the page: that
        // file gets its old text back, and the save is refused.
        failure = std::make_exception_ptr(EFCreateError(fileName));
    }
    if (PutBackFrom(backup.Fd(), fd, oldSize)) {
        backup.Remove();
        std::rethrow_exception(failure);
    }
    throw EWriteError(backup.Path());
}

}  // namespace page::file
