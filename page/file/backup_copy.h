// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "page/file/save_target.h"

namespace page::file {

// A whole copy of a file's old text under a visible, predictable name, kept while the file is
// rewritten in place: NAME~ beside the file (NAME.~N~ where that is taken), or the same in the
// user's cache folder, ${XDG_CACHE_HOME:-~/.cache}/tessarin, where the file's folder takes no
// new file, lets no name go (append-only) or has every such name taken. The copy gets its
// name only once it is whole and flushed with its folder, so it is either there whole or not
// at all.
class BackupCopy {
public:
    // Throws EWriteError when the copy cannot be written, EFCreateError when no folder takes it.
    BackupCopy(const SaveTarget& target, const std::string& fileName);
    BackupCopy(const BackupCopy&) = delete;
    BackupCopy& operator=(const BackupCopy&) = delete;

    int Fd() const { return file_.Get(); }
    const std::string& Path() const { return path_; }
    // Removes the copy once the file holds its new text, or its old text again.
    void Remove();

private:
    int MakeIn(int folder, const std::string& folderPath, const SaveTarget& target);

    UniqueFd cacheFolder_;
    int folder_ = -1;
    UniqueFd file_;
    std::string name_;
    std::string path_;
};

}  // namespace page::file
