// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>

#include "page/unique_fd.h"

namespace page {

// A new file in a folder that takes the place of a name only when committed. Where the file
// system allows it the file is anonymous until then (O_TMPFILE), so that a killed save leaves
// nothing behind; elsewhere it has a short hidden name, removed again unless committed. A
// replacing commit needs a hidden name for a moment too. The file is locked for writing while
// the object has it, so that a hidden name nobody holds locked is a dead save's leftover.
class ReplacementFile {
public:
    // `mode` as for open(2): the kernel applies the umask and the folder's default ACL.
    // Fails with errno set, leaving the object empty.
    ReplacementFile(int folder, mode_t mode);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    // Hands the descriptor over; a hidden name still goes with this object.
    UniqueFd TakeFd() { return std::move(fd_); }

    // Puts the file in place of `name`, replacing the file there, or only where there is
    // none when `replace` is false. Returns false with errno set when that fails; the name
    // then still holds what it held.
    bool Commit(const std::string& name, bool replace);

private:
    // Gives the anonymous file the name; false with errno set when that fails.
    bool LinkAnonymousAs(const std::string& name);
    bool LinkUnderHiddenName();

    int folder_;
    UniqueFd fd_;
    std::string hiddenName_;  // the file's name in the folder while it has one
};

// Removes the hidden files that saves killed before their commit left in the folder: those
// that belong to the saver or to `owner` and that no live save holds locked. A file system
// without locks keeps them.
void RemoveStaleReplacementFiles(int folder, uid_t owner);

}  // namespace page
