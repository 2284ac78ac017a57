// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstdint>
#include <string_view>

#include "page/file/safe_write.h"

// Small POSIX helpers for saving: every call is retried when a signal interrupts it, and every
// result is checked by the caller.
namespace page::file {

// Calls `call` again for as long as it fails with EINTR.
template <class Call>
auto RetryOnInterrupt(Call call) {
    auto result = call();
    while (result == -1 && errno == EINTR) result = call();
    return result;
}

// Writes all the bytes at the descriptor's offset; false with errno set when that fails.
bool WriteAll(int fd, std::string_view bytes);
// Copies the whole of `from`, read from its start, to `to` at its offset.
bool CopyWhole(int from, int to);
// Whether `file` holds exactly the bytes of `copy`, which is `size` bytes long.
bool HoldsSameBytes(int file, int copy, std::uint64_t size);
// Flushes the descriptor's file (or folder) to the disk.
bool Sync(int fd);
// Flushes a folder, which may be open with O_PATH only. Where the saver may not read the
// folder, the whole file system of `fileOnSameDisk` is flushed instead (-1: none).
bool SyncFolder(int folder, int fileOnSameDisk = -1);
// Puts the descriptor's offset at the start.
bool Rewind(int fd);
// Cuts or extends the file to `size` bytes.
bool TruncateTo(int fd, std::uint64_t size);

// Runs the producer into the descriptor through a bounded buffer and returns how many bytes
// it gave; throws EWriteError.
std::uint64_t Produce(int fd, const ByteProducer& produce);
// How many bytes the producer gives, writing none.
std::uint64_t CountBytes(const ByteProducer& produce);

}  // namespace page::file
