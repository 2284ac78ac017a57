// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>

#include "page/file/unique_fd.h"

namespace page::file {

// A new file in a folder that takes the place of a name only when committed. Where the file
// system allows it the file is anonymous until then (O_TMPFILE), so that a killed save leaves
// nothing behind; elsewhere it has a short hidden name made from the page's name, removed
// again unless committed, and which the next save of that page recognises if a kill left it.
// The file is locked for writing while this object has it, so that a hidden file nobody holds
// is known to be left over.
class ReplacementFile {
public:
    // `mode` as for open(2): the kernel applies the umask and the folder's default ACL.
    // `page` is the name of the file this one replaces or is made for. Fails with errno set,
    // leaving the object empty.
    ReplacementFile(int folder, mode_t mode, const std::string& page);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    // Hands the descriptor over; a hidden name still goes with this object.
    UniqueFd TakeFd() { return std::move(fd_); }

    // Gives the file the name `name`, where there is none yet. Returns false with errno set
    // when that fails; the name then still holds what it held. EOPNOTSUPP for a new name means that
    // the file system can neither rename without replacing nor make a second link (exFAT, vfat, zip
    // through FUSE) and the file is anonymous; a named file is then renamed over an empty
    // placeholder.
    bool Commit(const std::string& name);

    // Puts the file in place of `name` where that still names the file `old`, and only then:
    // the two are exchanged and the one taken out checked, so that another program's file
    // renamed there meanwhile is never replaced unseen, and the old file goes only once
    // `flushFolder` has made the exchange last. Returns false with errno set when that fails,
    // ESTALE where the name held another file, EIO where the folder could not be flushed; the
    // name then holds that file, or the old one, again.
    bool Replace(const std::string& name, const struct stat& old,
                 const std::function<bool()>& flushFolder);

private:
    // Gives the anonymous file the name; false with errno set when that fails.
    bool LinkAnonymousAs(const std::string& name);
    bool LinkUnderHiddenName();
    bool RenameOverPlaceholder(const std::string& name);

    int folder_;
    std::string page_;
    UniqueFd fd_;
    std::string hiddenName_;  // the file's name in the folder while it has one
};

// Removes the file a killed save of `page` left under its hidden name in the folder: only a
// regular file of the saver's or of the page's owner (the superuser gives the new file the
// page's owner) that no running save holds locked, or a second link of the page itself.
// Returns whether it removed one.
bool RemoveStaleHiddenFile(int folder, const std::string& page, uid_t pageOwner);

}  // namespace page::file
