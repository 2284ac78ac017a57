// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/safe_write.h"

#include <unistd.h>

#include <csignal>
#include <mutex>

#include "page/file/replacement_file.h"
#include "page/file/save_strategies.h"
#include "page/file/save_target.h"

namespace page::file {
namespace {

// Past a file-size limit the kernel would kill the process; with the signal ignored the write
// fails instead and the save can report it.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

}  // namespace

void WriteFileSafely(const std::string& fileName, std::string_view bytes) {
    WriteFileSafely(fileName, [bytes](ByteSink& sink) { sink.Write(bytes); });
}

// Files are written with POSIX calls and every result checked, rather than through QSaveFile:
// Qt 6.4's commit can put a truncated file in place after a failed flush, and its rename
// breaks hard links and drops ACLs and extended attributes.
void WriteFileSafely(const std::string& fileName, const ByteProducer& produce) {
    IgnoreFileSizeSignal();
    SaveTarget target = OpenSaveTarget(fileName);
    if (RemoveStaleHiddenFile(target.folder.Get(), target.name,
                              target.Exists() ? target.info.st_uid : ::geteuid()) &&
        target.Exists()) {
        // It may have been a second link of the page.
        FreshLinkCount(target);
    }
    if (!target.Exists()) {
        CreateNew(target, produce, fileName);
        return;
    }
    // Renaming a new file over the old one would part hard links from the text, and needs a
    // folder that takes new files and lets the old name go.
    try {
        if (target.info.st_nlink == 1 && !target.appendOnly &&
            ReplaceByRename(target, produce, fileName)) {
            return;
        }
        RewriteInPlace(target, produce, fileName);
    } catch (...) {
        RemoveIfMadeHere(target);
        throw;
    }
}

}  // namespace page::file
