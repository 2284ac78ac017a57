// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <string>

#include "page/file/unique_fd.h"

namespace page::file {

// The file a save writes, as the kernel resolves the name: symbolic links are followed by the
// kernel itself, so that its protections apply, and the real file and folder are learnt from
// the open descriptor.
struct SaveTarget {
    UniqueFd file;          // the existing file, open for writing; empty for a new file
    bool readable = false;  // `file` is open for reading too
    bool madeHere = false;  // created empty by this save through a dangling link
    struct stat info {};    // of `file`

    UniqueFd folder;  // the real folder, open with O_PATH
    std::string folderPath;
    std::string name;  // the real file's name in `folder`
    struct stat folderInfo {};
    // Names can be added to the folder but not removed (chattr +a): a hidden file or a backup
    // made there would stay for good.
    bool appendOnly = false;

    bool Exists() const { return static_cast<bool>(file); }
};

// Opens what `fileName` names for a save and locks it for writing. Throws EFCreateError when
// the name cannot be saved: a file without write permission (even for the superuser), not a
// regular file, locked by another process, a missing folder, or another user's file in a
// sticky world-writable folder, which the kernel would refuse to create there too. Refuses
// too where the real folder cannot be learnt or the name leaves the file while it is opened.
SaveTarget OpenSaveTarget(const std::string& fileName);

// Asks the file system itself how many links the open file has.
void FreshLinkCount(SaveTarget& target);

// Whether the file's name in its folder still names the open file.
bool NameStillNamesFile(const SaveTarget& target);

// Whether the name is known to name another file now, or none: a check that fails for another
// reason (EIO, ENOMEM, EACCES) is made once more, and tells nothing where it fails again.
bool NameKnownToHaveLeft(const SaveTarget& target);

// Removes the empty file that OpenSaveTarget made through a dangling link, if it did.
void RemoveIfMadeHere(const SaveTarget& target);

}  // namespace page::file
