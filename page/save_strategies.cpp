// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/save_strategies.h"

#include "base/errors.h"
#include "page/backup_copy.h"
#include "page/fd_io.h"
#include "page/file_attributes.h"
#include "page/replacement_file.h"

namespace page::save {

void CreateNew(const SaveTarget& target, const ByteProducer& produce, const std::string& fileName) {
    // 0666, so that the kernel applies the umask and the folder's default ACL, as for any
    // file a program creates.
    ReplacementFile file(target.folder.Get(), 0666);
    if (!file) fd_io::ThrowFor(errno, fileName);
    fd_io::Produce(file.Fd(), produce);
    if (!fd_io::Sync(file.Fd())) throw EWriteError();
    if (!file.Commit(target.name, false)) fd_io::ThrowFor(errno, fileName);
    fd_io::Sync(target.folder.Get());
}

bool ReplaceByRename(const SaveTarget& target, const ByteProducer& produce) {
    FileAttributes attributes;
    if (!attributes.ReadFrom(target.file.Get(), target.info)) return false;
    ReplacementFile file(target.folder.Get(), 0600);
    if (!file) {
        if (fd_io::IsWriteFailure(errno)) throw EWriteError();
        return false;
    }
    if (!attributes.GiveOwnershipAndAttributes(file.Fd())) return false;
    fd_io::Produce(file.Fd(), produce);
    if (!attributes.GiveModeAfterWriting(file.Fd())) return false;
    if (!fd_io::Sync(file.Fd())) throw EWriteError();
    if (!file.Commit(target.name, true)) {
        if (fd_io::IsWriteFailure(errno)) throw EWriteError();
        return false;
    }
    // The new text is in place and flushed; a folder that fails to flush its entry cannot
    // bring the old text back, so the save stands.
    fd_io::Sync(target.folder.Get());
    return true;
}

void RewriteInPlace(const SaveTarget& target, const ByteProducer& produce,
                    const std::string& fileName) {
    if (!target.readable) throw EFCreateError(fileName);
    BackupCopy backup(target, fileName);
    const int fd = target.file.Get();
    bool written = false;
    try {
        if (fd_io::Truncate(fd)) {
            fd_io::Produce(fd, produce);
            written = fd_io::Sync(fd);
        }
    } catch (...) {
        written = false;
    }
    if (written) {
        backup.Remove();
        return;
    }
    if (fd_io::Truncate(fd) && fd_io::CopyWhole(backup.Fd(), fd) && fd_io::Sync(fd)) {
        backup.Remove();
        throw EWriteError();
    }
    throw EWriteError(backup.Path());
}

}  // namespace page::save
