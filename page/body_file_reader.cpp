// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/body_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/errors.h"
#include "page/body_capacity.h"
#include "page/file/fd_io.h"
#include "page/file/file_lock.h"
#include "page/file/unique_fd.h"
#include "page/load_normalisation.h"

namespace page {
namespace {

// Each piece is checked for line breaks and NULs while it is still in the cache.
constexpr std::size_t kChunk = std::size_t{2} << 20;

struct RawText {
    TextBuffer bytes;
    std::size_t firstIrregular = std::string::npos;  // where normalising has to start
};

// Reads to the end of the file, whatever size it claimed, and stops at the first NUL, since
// nothing after it belongs to the body. Never holds more than the capacity and one byte.
//
// What holds at the top of each round, `got` bytes read so far:
// - the bytes read hold no NUL: a round that reads one cuts the text there and ends;
// - holding capacity + 1 bytes means the file is over capacity, found before reading more;
// - until the first irregular byte is found, bytes [0, scanned) are known to need no work and
//   the byte before `scanned` is not a CR, as FindIrregular requires of where it starts; a CR
//   that ends what was read stays unscanned, since its LF may come with the next read;
// - once it is found, normalising starts there, and only NULs are looked for, in the new bytes.
RawText ReadUpToNul(int fd, std::size_t sizeHint, const std::string& fileName) {
    RawText raw{TextBuffer(std::min(sizeHint, kBodyCapacity) + 1)};
    TextBuffer& bytes = raw.bytes;
    std::size_t scanned = 0;  // bytes known to need no work; the byte before is not a CR
    for (;;) {
        std::size_t got = bytes.Size();
        if (got > kBodyCapacity) throw EInvalidOperation(kCapacityMessage);
        if (got == bytes.Capacity()) bytes.Reserve(std::min(2 * got, kBodyCapacity + 1));
        std::size_t want = std::min(kChunk, bytes.Capacity() - got);
        ssize_t n = file::RetryOnInterrupt([&] { return ::read(fd, bytes.Data() + got, want); });
        if (n < 0) throw EFOpenError(fileName);
        if (n == 0) break;
        std::size_t end = got + static_cast<std::size_t>(n);
        bytes.Resize(end);

        std::size_t nulFrom = got;
        if (raw.firstIrregular == std::string::npos) {
            std::size_t found = FindIrregular(bytes.View(), scanned);
            bool pendingCr = found == end - 1 && bytes.Data()[found] == '\r';
            if (found < end && !pendingCr) {
                raw.firstIrregular = found;
                nulFrom = found;
            } else {
                scanned = pendingCr ? end - 1 : end;
                continue;
            }
        }
        if (auto* nul =
                static_cast<char*>(std::memchr(bytes.Data() + nulFrom, '\0', end - nulFrom))) {
            bytes.Resize(static_cast<std::size_t>(nul - bytes.Data()));
            break;
        }
    }
    if (bytes.Size() > kBodyCapacity) throw EInvalidOperation(kCapacityMessage);
    if (raw.firstIrregular == std::string::npos) {
        raw.firstIrregular = FindIrregular(bytes.View(), scanned);
    }
    return raw;
}

}  // namespace

TextBuffer ReadBodyFile(const std::string& fileName) {
    // O_NONBLOCK so that a FIFO without a writer cannot hang the open; only regular files go on.
    file::UniqueFd fd(file::RetryOnInterrupt(
        [&] { return ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); }));
    if (!fd) throw EFOpenError(fileName);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) throw EFOpenError(fileName);
    if (file::LockHeldElsewhere(fd.Get(), F_RDLCK)) {
        throw EFOpenError(fileName);
    }

    RawText raw = ReadUpToNul(fd.Get(), static_cast<std::size_t>(info.st_size), fileName);
    TextBuffer text = NormaliseFrom(std::move(raw.bytes), raw.firstIrregular);
    if (text.Size() > kBodyCapacity) throw EInvalidOperation(kCapacityMessage);
    return text;
}

}  // namespace page
