#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "base/errors.h"
#include "page/body_file.h"
#include "page/unique_fd.h"

namespace page {
namespace {

namespace fs = std::filesystem;

// Past a file-size limit the kernel would kill the process; with the signal ignored the write
// fails instead and the save can report it.
void IgnoreFileSizeSignal() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGXFSZ, SIG_IGN); });
}

// Follows symbolic links to the file they finally name, so that the link itself stays.
std::string ResolveLinks(const std::string& fileName) {
    fs::path path = fileName;
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error))) return path.string();
        fs::path target = fs::read_symlink(path, error);
        if (error) throw EFCreateError(fileName);
        path = target.is_absolute() ? target : path.parent_path() / target;
    }
    throw EFCreateError(fileName);
}

bool WriteAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Writes what it is given to a descriptor through a bounded buffer; large pieces go straight
// through.
class FdSink final : public ByteSink {
public:
    explicit FdSink(int fd) : fd_(fd) {}

    void Write(std::string_view bytes) override {
        if (buffered_ + bytes.size() > sizeof buffer_) Flush();
        if (bytes.size() >= sizeof buffer_) {
            if (!WriteAll(fd_, bytes)) throw EWriteError();
            return;
        }
        std::memcpy(buffer_ + buffered_, bytes.data(), bytes.size());
        buffered_ += bytes.size();
    }
    void Flush() {
        if (buffered_ == 0) return;
        std::size_t size = std::exchange(buffered_, 0);
        if (!WriteAll(fd_, {buffer_, size})) throw EWriteError();
    }

private:
    int fd_;
    std::size_t buffered_ = 0;
    char buffer_[std::size_t{1} << 18];
};

void Produce(int fd, const ByteProducer& produce) {
    auto sink = std::make_unique<FdSink>(fd);
    produce(*sink);
    sink->Flush();
}

bool CopyAll(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0) return false;
    char buffer[1 << 16];
    for (;;) {
        ssize_t n = ::read(from, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!WriteAll(to, {buffer, static_cast<std::size_t>(n)})) return false;
    }
}

mode_t NewFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void SyncFolder(const fs::path& folder) {
    UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) ::fsync(dir.Get());
}

// A hidden file beside the target, removed again unless Keep() is called.
class TempFileBeside {
public:
    explicit TempFileBeside(const fs::path& target) {
        std::string name = target.filename().string();
        name.insert(0, 1, '.');
        name.append(".XXXXXX");
        path_ = (target.parent_path() / name).string();
        fd_.Reset(::mkostemp(path_.data(), O_CLOEXEC));
        created_ = static_cast<bool>(fd_);
    }
    ~TempFileBeside() {
        fd_.Reset();
        if (created_ && !kept_) ::unlink(path_.c_str());
    }
    TempFileBeside(const TempFileBeside&) = delete;
    TempFileBeside& operator=(const TempFileBeside&) = delete;

    explicit operator bool() const { return static_cast<bool>(fd_); }
    int Fd() const { return fd_.Get(); }
    const std::string& Path() const { return path_; }
    bool Close() { return fd_.Close(); }
    void Keep() { kept_ = true; }

private:
    std::string path_;
    UniqueFd fd_;
    bool created_ = false;
    bool kept_ = false;
};

// The usual case: a new file written beside the target and renamed over it.
void ReplaceByRename(const fs::path& target, const ByteProducer& produce,
                     const std::optional<struct stat>& old, const std::string& fileName) {
    TempFileBeside temp(target);
    if (!temp) throw EFCreateError(fileName);
    Produce(temp.Fd(), produce);
    if (old) {
        ::fchmod(temp.Fd(), old->st_mode & 07777);
        // Keeps owner and group where the user may set them; elsewhere the file becomes ours.
        if (::fchown(temp.Fd(), old->st_uid, old->st_gid) != 0) {
            ::fchown(temp.Fd(), static_cast<uid_t>(-1), old->st_gid);
        }
    } else {
        ::fchmod(temp.Fd(), NewFileMode());
    }
    if (::fsync(temp.Fd()) != 0 || !temp.Close()) throw EWriteError();
    if (::rename(temp.Path().c_str(), target.c_str()) != 0) throw EFCreateError(fileName);
    temp.Keep();
    SyncFolder(target.parent_path());
}

// A file with several hard links is written in place, so that every link sees the new text;
// a backup beside it restores the old text if the write fails.
void WriteInPlace(int fd, const fs::path& target, const ByteProducer& produce,
                  const std::string& fileName) {
    UniqueFd reader(::open(target.c_str(), O_RDONLY | O_CLOEXEC));
    TempFileBeside backup(target);
    if (!reader || !backup || !CopyAll(reader.Get(), backup.Fd()) || ::fsync(backup.Fd()) != 0) {
        throw EFCreateError(fileName);
    }
    bool written = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    if (written) {
        try {
            Produce(fd, produce);
        } catch (const EWriteError&) {
            written = false;
        }
    }
    written = written && ::fsync(fd) == 0;
    if (!written) {
        if (::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && CopyAll(backup.Fd(), fd)) {
            ::fsync(fd);
        } else {
            backup.Keep();  // the old text survives only in the backup: leave it there
        }
        throw EWriteError();
    }
}

}  // namespace

void WriteFileSafely(const std::string& fileName, std::string_view bytes) {
    WriteFileSafely(fileName, [bytes](ByteSink& sink) { sink.Write(bytes); });
}

void WriteFileSafely(const std::string& fileName, const ByteProducer& produce) {
    IgnoreFileSizeSignal();
    const fs::path target = ResolveLinks(fileName);

    // Opening for writing checks the user's right to change the file without touching it;
    // a file with no write permission at all stays read-only even for the superuser.
    UniqueFd existing(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    std::optional<struct stat> old;
    if (existing) {
        struct stat info {};
        if (::fstat(existing.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            (info.st_mode & 0222) == 0 || !TryLockWholeFile(existing.Get(), F_WRLCK)) {
            throw EFCreateError(fileName);
        }
        old = info;
    } else if (errno != ENOENT) {
        throw EFCreateError(fileName);
    }

    if (old && old->st_nlink > 1) {
        WriteInPlace(existing.Get(), target, produce, fileName);
    } else {
        ReplaceByRename(target, produce, old, fileName);
    }
}

}  // namespace page
