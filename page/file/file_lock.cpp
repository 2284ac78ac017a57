// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace page::file {

bool LockHeldElsewhere(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    // Only EAGAIN or EACCES means another lock refuses this one; any other failure, such as locks
    // the file system lacks, returns false.
    return ::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
}

}  // namespace page::file
