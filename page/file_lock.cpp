// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>

#include <cerrno>

#include "page/unique_fd.h"

namespace page {

// Tries an open-file-description lock over the whole file (l_len 0) without waiting; true only
// where a conflicting holder refuses it, not for other errors.
bool LockHeldElsewhere(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return ::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
}

}  // namespace page
