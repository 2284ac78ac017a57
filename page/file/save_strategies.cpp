// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/save_strategies.h"

#include "base/errors.h"
#include "page/file/backup_copy.h"
#include "page/file/fd_io.h"
#include "page/file/file_attributes.h"
#include "page/file/replacement_file.h"
#include "page/file/save_failure.h"

namespace page::file {

void CreateNew(const SaveTarget& target, const ByteProducer& produce, const std::string& fileName) {
    // 0666, so that the kernel applies the umask and the folder's default ACL, as for any
    // file a program creates.
    ReplacementFile file(target.folder.Get(), 0666);
    if (!file) ThrowSaveFailure(errno, fileName);
    Produce(file.Fd(), produce);
    if (!Sync(file.Fd())) throw EWriteError();
    if (!file.Commit(target.name, false)) ThrowSaveFailure(errno, fileName);
    Sync(target.folder.Get());
}

bool ReplaceByRename(const SaveTarget& target, const ByteProducer& produce) {
    FileAttributes attributes;
    if (!attributes.ReadFrom(target.file.Get(), target.info)) return false;
    ReplacementFile file(target.folder.Get(), 0600);
    if (!file) {
        if (IsWriteFailure(errno)) throw EWriteError();
        return false;
    }
    if (!attributes.GiveOwnershipAndAttributes(file.Fd())) return false;
    Produce(file.Fd(), produce);
    if (!attributes.GiveModeAfterWriting(file.Fd())) return false;
    if (!Sync(file.Fd())) throw EWriteError();
    if (!file.Commit(target.name, true)) {
        if (IsWriteFailure(errno)) throw EWriteError();
        return false;
    }
    // The new text is in place and flushed; a folder that fails to flush its entry cannot
    // bring the old text back, so the save stands.
    Sync(target.folder.Get());
    return true;
}

void RewriteInPlace(const SaveTarget& target, const ByteProducer& produce,
                    const std::string& fileName) {
    if (!target.readable) throw EFCreateError(fileName);
    BackupCopy backup(target, fileName);
    const int fd = target.file.Get();
    bool written = false;
    // Whatever stopped the writing, the file is torn by now: its old text goes back from the
    // copy before any failure is reported.
    try {
        if (Truncate(fd)) {
            Produce(fd, produce);
            written = Sync(fd);
        }
    } catch (...) {
        written = false;
    }
    if (written) {
        backup.Remove();
        return;
    }
    if (Truncate(fd) && CopyWhole(backup.Fd(), fd) && Sync(fd)) {
        backup.Remove();
        throw EWriteError();
    }
    throw EWriteError(backup.Path());
}

}  // namespace page::file
