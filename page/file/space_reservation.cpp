// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/space_reservation.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/statfs.h>

#include <cerrno>

#include "page/file/fd_io.h"

namespace page::file {
namespace {

// EINVAL counts too, so a file system that rejects a mode flag falls through to the plainer
// attempt instead of failing the reservation.
bool NotSupported(int error) {
    return error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

// Reserves bytes 0 to length; gives 0, or the errno read right after the failing call.
int Allocate(int fd, int mode, std::uint64_t length) {
    return RetryOnInterrupt([&] { return ::fallocate(fd, mode, 0, static_cast<off_t>(length)); }) ==
                   0
               ? 0
               : errno;
}

// Whether the room left on the file's disk holds `length` more bytes, where the file system
// writes every block anew.
int RoomOnCopyingDisk(int fd, std::uint64_t length) {
    struct statfs disk {};
    if (::fstatfs(fd, &disk) != 0 || disk.f_type != BTRFS_SUPER_MAGIC) return 0;
    const auto room =
        static_cast<std::uint64_t>(disk.f_bavail) * static_cast<std::uint64_t>(disk.f_bsize);
    // For example, 10 free blocks of 4096 bytes give 40960: enough for a 40000-byte text, but not
    // for a 40960-byte one, since the room must exceed the length.
    return room > length ? 0 : ENOSPC;
}

}  // namespace

int ReserveSpace(int fd, std::uint64_t length) {
    if (length == 0) return 0;
    int error = Allocate(fd, FALLOC_FL_UNSHARE_RANGE | FALLOC_FL_KEEP_SIZE, length);
    if (error == 0 || !NotSupported(error)) return error;
    // Reached only where unsharing is unsupported; even where this succeeds, the free-room check
    // below still decides.
    error = Allocate(fd, FALLOC_FL_KEEP_SIZE, length);
    if (error != 0 && !NotSupported(error)) return error;
    return RoomOnCopyingDisk(fd, length);
}

}  // namespace page::file
