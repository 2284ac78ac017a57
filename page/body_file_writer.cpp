// SPDX-License-Identifier: GPL-3.0-or-later
#include <unistd.h>

#include <csignal>
#include <mutex>

#include "page/body_file.h"
#include "page/replacement_file.h"
#include "page/save_strategies.h"
#include "page/save_target.h"

namespace page {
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
    // A save killed between naming its new file and renaming it left that name behind.
    if (target.folder) {
        RemoveStaleReplacementFiles(target.folder.Get(),
                                    target.Exists() ? target.info.st_uid : ::geteuid());
    }
    if (!target.Exists()) {
        save::CreateNew(target, produce, fileName);
        return;
    }
    // Renaming a new file over the old one would part hard links from the text, and needs a
    // folder that takes new files.
    try {
        if (target.info.st_nlink == 1 && target.folder && save::ReplaceByRename(target, produce)) {
            return;
        }
        save::RewriteInPlace(target, produce, fileName);
    } catch (...) {
        RemoveIfMadeHere(target);
        throw;
    }
}

}  // namespace page
