// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

namespace page::file {

// Makes sure that rewriting the first `length` bytes of the file in place cannot run out of
// room: the blocks are allocated, and those shared with a reflinked copy or a snapshot
// unshared (fallocate with FALLOC_FL_UNSHARE_RANGE), all without changing a byte or the
// file's size. On a disk that copies every write (btrfs), where blocks cannot be reserved
// for overwriting, the free room must hold the new text. Returns 0, or the errno of the
// failing call: ENOSPC, EDQUOT, EFBIG, EIO. A file system without fallocate writes in place
// and needs no reservation.
int ReserveSpace(int fd, std::uint64_t length);

}  // namespace page::file
