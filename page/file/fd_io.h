// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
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
// Flushes the descriptor's file (or folder) to the disk.
bool Sync(int fd);
// Empties the file and puts its offset at the start.
bool Truncate(int fd);

// Runs the producer into the descriptor through a bounded buffer; throws EWriteError.
void Produce(int fd, const ByteProducer& produce);

}  // namespace page::file
