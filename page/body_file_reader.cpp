#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "page/body_capacity.h"
#include "page/body_file.h"
#include "page/load_normalisation.h"
#include "page/unique_fd.h"
#include "platform/errors.h"

namespace page {
namespace {

// Reads to the end of the file, whatever size it claimed, and stops at the first NUL, since
// nothing after it belongs to the body. Never holds more than the capacity and one byte.
std::string ReadUpToNul(int fd, std::size_t sizeHint, const std::string& fileName) {
    std::string raw;
    raw.resize(std::min(sizeHint, kBodyCapacity) + 1);
    std::size_t got = 0;
    for (;;) {
        if (got == raw.size()) {
            if (got > kBodyCapacity) throw EInvalidOperation(kCapacityMessage);
            raw.resize(std::min(raw.size() * 2, kBodyCapacity + 1));
        }
        ssize_t n = ::read(fd, raw.data() + got, raw.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EFOpenError(fileName);
        }
        if (n == 0) break;
        std::size_t count = static_cast<std::size_t>(n);
        if (auto* nul = static_cast<char*>(std::memchr(raw.data() + got, '\0', count))) {
            got = static_cast<std::size_t>(nul - raw.data());
            break;
        }
        got += count;
    }
    if (got > kBodyCapacity) throw EInvalidOperation(kCapacityMessage);
    raw.resize(got);
    return raw;
}

}  // namespace

std::string ReadBodyFile(const std::string& fileName) {
    // O_NONBLOCK so that a FIFO without a writer cannot hang the open; only regular files go on.
    UniqueFd fd(::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) throw EFOpenError(fileName);
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode)) throw EFOpenError(fileName);
    if (!TryLockWholeFile(fd.Get(), F_RDLCK)) throw EFOpenError(fileName);

    std::string text = NormaliseLoadedText(
        ReadUpToNul(fd.Get(), static_cast<std::size_t>(info.st_size), fileName));
    if (text.size() > kBodyCapacity) throw EInvalidOperation(kCapacityMessage);
    return text;
}

}  // namespace page
