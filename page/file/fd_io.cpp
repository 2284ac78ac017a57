// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/fd_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <utility>

#include "base/errors.h"
#include "page/file/unique_fd.h"

namespace page::file {
namespace {

// Writes what it is given through a bounded buffer; large pieces go straight through, as do
// pieces of more than a quarter of the buffer that find it empty, as a streamed text's do.
class FdSink final : public ByteSink {
public:
    // The 256 KiB buffer (1 << 18 bytes) is left uninitialised; only bytes up to buffered_ are
    // ever written out.
    explicit FdSink(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<char[]>(kSize)) {}

    void Write(std::string_view bytes) override {
        // Total counts every byte given, whether it is buffered or written straight through.
        total_ += bytes.size();
        // Flushing first keeps the bytes in order: with 200 KiB buffered, a 100 KiB piece flushes
        // them, then goes straight through, since it is over 64 KiB and finds the buffer empty.
        if (buffered_ + bytes.size() > kSize) Flush();
        if (bytes.size() >= kSize || (buffered_ == 0 && bytes.size() > kSize / 4)) {
            if (!WriteAll(fd_, bytes)) throw EWriteError();
            return;
        }
        std::memcpy(buffer_.get() + buffered_, bytes.data(), bytes.size());
        buffered_ += bytes.size();
    }

    void Flush() {
        if (buffered_ == 0) return;
        // buffered_ is zeroed before the write, so after a failed write a later Flush does not
        // send those bytes again.
        const std::size_t size = std::exchange(buffered_, 0);
        if (!WriteAll(fd_, {buffer_.get(), size})) throw EWriteError();
    }

    std::uint64_t Total() const { return total_; }

private:
    static constexpr std::size_t kSize = std::size_t{1} << 18;

    int fd_;
    std::unique_ptr<char[]> buffer_;
    std::size_t buffered_ = 0;
    std::uint64_t total_ = 0;
};

// Counts what it is given and writes nothing.
class CountingSink final : public ByteSink {
public:
    void Write(std::string_view bytes) override { total_ += bytes.size(); }
    std::uint64_t Total() const { return total_; }

private:
    std::uint64_t total_ = 0;
};

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = RetryOnInterrupt([&] { return ::write(fd, bytes.data(), bytes.size()); });
        if (n < 0) return false;
        // A write that takes no bytes while data is left would loop forever, so it fails as EIO.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool CopyWhole(int from, int to) {
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    auto buffer = std::make_unique_for_overwrite<char[]>(kPiece);
    // pread from offset 0 copies from the file's start whatever its position is, and leaves that
    // position alone; the bytes go to `to` at its current position.
    for (off_t offset = 0;;) {
        ssize_t n = RetryOnInterrupt([&] { return ::pread(from, buffer.get(), kPiece, offset); });
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, {buffer.get(), static_cast<std::size_t>(n)})) return false;
        offset += n;
    }
}

bool HoldsSameBytes(int file, int copy, std::uint64_t size) {
    struct stat info {};
    // A size other than the expected one fails before any byte is read.
    if (::fstat(file, &info) != 0 || static_cast<std::uint64_t>(info.st_size) != size) return false;
    constexpr std::size_t kPiece = std::size_t{1} << 18;
    auto mine = std::make_unique_for_overwrite<char[]>(kPiece);
    auto theirs = std::make_unique_for_overwrite<char[]>(kPiece);
    for (off_t offset = 0;;) {
        const ssize_t n =
            RetryOnInterrupt([&] { return ::pread(file, mine.get(), kPiece, offset); });
        if (n < 0) return false;
        // An end before `size` bytes, as when the file shrank after fstat, also fails.
        if (n == 0) return static_cast<std::uint64_t>(offset) == size;
        // The copy is read until it covers the file's piece, since pread may return fewer bytes
        // than asked; an early end of the copy fails.
        for (ssize_t got = 0; got < n;) {
            const ssize_t m = RetryOnInterrupt([&] {
                return ::pread(copy, theirs.get() + got, static_cast<std::size_t>(n - got),
                               offset + got);
            });
            if (m <= 0) return false;
            got += m;
        }
        if (std::memcmp(mine.get(), theirs.get(), static_cast<std::size_t>(n)) != 0) return false;
        offset += n;
    }
}

bool Sync(int fd) {
    return RetryOnInterrupt([&] { return ::fsync(fd); }) == 0;
}

bool SyncFolder(int folder, int fileOnSameDisk) {
    const UniqueFd readable(RetryOnInterrupt(
        [&] { return ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    // The folder is reopened read-only because an O_PATH descriptor cannot be flushed; if that
    // fails, the whole file system holding fileOnSameDisk is flushed instead.
    if (readable) return Sync(readable.Get());
    return fileOnSameDisk >= 0 && ::syncfs(fileOnSameDisk) == 0;
}

bool Rewind(int fd) {
    // Any other resulting offset, or -1 on failure, counts as failure.
    return ::lseek(fd, 0, SEEK_SET) == 0;
}

bool TruncateTo(int fd, std::uint64_t size) {
    return RetryOnInterrupt([&] { return ::ftruncate(fd, static_cast<off_t>(size)); }) == 0;
}

std::uint64_t Produce(int fd, const ByteProducer& produce) {
    FdSink sink(fd);
    produce(sink);
    // The producer's last bytes may still be in the buffer; if the producer throws, they are never
    // written.
    sink.Flush();
    return sink.Total();
}

std::uint64_t CountBytes(const ByteProducer& produce) {
    CountingSink sink;
    // The producer runs once in full and nothing is written; only its byte count comes back.
    produce(sink);
    return sink.Total();
}

}  // namespace page::file
