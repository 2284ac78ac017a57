// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace page::file {

// What a new file must carry over from the file it replaces: owner, group, mode and every
// extended attribute (POSIX ACLs and security labels are extended attributes too). A call the
// file system does not implement (ENOSYS, EOPNOTSUPP) means that it keeps no such attribute,
// for the old file either, so there is nothing to carry over.
class FileAttributes {
public:
    // Reads them from the open file; false where they cannot all be read.
    bool ReadFrom(int fd, const struct stat& info);

    // Gives them, all but the mode, to the new file. False where one cannot be reproduced, so
    // the old file must be rewritten in place instead. A group the saver may not give is left
    // as it comes, and the mode then gives that group only what it gives everyone.
    bool GiveOwnershipAndAttributes(int fd);
    // Gives the mode, and what writing the bytes has cleared, once the bytes are written.
    bool GiveModeAfterWriting(int fd) const;
    // Leaves out the set-user-ID and set-group-ID bits and file capabilities, for a copy that
    // is kept, not run.
    void LeaveOutPrivileges();

private:
    struct Attribute {
        std::string name;
        std::string value;
    };

    bool RemoveAttributesNotIn(int fd) const;
    bool SetAttributes(int fd, bool onlyClearedByWriting) const;

    struct stat info_ {};
    mode_t mode_ = 0;
    std::vector<Attribute> attributes_;
};

}  // namespace page::file
