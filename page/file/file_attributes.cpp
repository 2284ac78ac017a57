// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/file/file_attributes.h"

#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "page/file/fd_io.h"

namespace page::file {
namespace {

// Writing to a file drops its file capabilities, as it drops the set-user-ID bit.
constexpr std::string_view kCapabilities = "security.capability";

// The file system keeps no such attribute: it does not implement the call.
bool NotKept(int error) {
    return error == ENOSYS || error == EOPNOTSUPP;
}

// The names of the file's extended attributes; false where they cannot be listed. A file
// system without extended attributes has none.
bool ListNames(int fd, std::vector<std::string>& names) {
    names.clear();
    for (;;) {
        ssize_t size = RetryOnInterrupt([&] { return ::flistxattr(fd, nullptr, 0); });
        if (size < 0) return NotKept(errno);
        std::string list(static_cast<std::size_t>(size), '\0');
        size = RetryOnInterrupt([&] { return ::flistxattr(fd, list.data(), list.size()); });
        if (size < 0 && errno == ERANGE) continue;  // grew meanwhile
        if (size < 0) return false;
        list.resize(static_cast<std::size_t>(size));
        for (std::size_t at = 0; at < list.size();) {
            std::size_t end = list.find('\0', at);
            if (end == std::string::npos) end = list.size();
            if (end > at) names.push_back(list.substr(at, end - at));
            at = end + 1;
        }
        return true;
    }
}

bool ReadValue(int fd, const std::string& name, std::string& value) {
    for (;;) {
        ssize_t size = RetryOnInterrupt([&] { return ::fgetxattr(fd, name.c_str(), nullptr, 0); });
        if (size < 0) return false;
        value.assign(static_cast<std::size_t>(size), '\0');
        size = RetryOnInterrupt(
            [&] { return ::fgetxattr(fd, name.c_str(), value.data(), value.size()); });
        if (size < 0 && errno == ERANGE) continue;
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        return true;
    }
}

}  // namespace

bool FileAttributes::ReadFrom(int fd, const struct stat& info) {
    info_ = info;
    mode_ = info.st_mode & 07777;
    std::vector<std::string> names;
    if (!ListNames(fd, names)) return false;
    attributes_.clear();
    for (const std::string& name : names) {
        Attribute attribute{name, {}};
        if (!ReadValue(fd, name, attribute.value)) {
            if (errno == ENODATA) continue;  // removed meanwhile
            return false;
        }
        attributes_.push_back(std::move(attribute));
    }
    return true;
}

bool FileAttributes::GiveOwnershipAndAttributes(int fd) {
    struct stat fresh {};
    if (::fstat(fd, &fresh) != 0) return false;
    if (fresh.st_uid != info_.st_uid || fresh.st_gid != info_.st_gid) {
        if (RetryOnInterrupt([&] { return ::fchown(fd, info_.st_uid, info_.st_gid); }) != 0) {
            // Only the superuser gives a file away; a file of someone else's is rewritten in
            // place. A group the saver is not in, or where the file system gives none, stays
            // the saver's, seen as others.
            if ((errno != EPERM && !NotKept(errno)) || fresh.st_uid != info_.st_uid) return false;
            mode_ = (mode_ & ~static_cast<mode_t>(S_ISGID | 070)) | ((mode_ & 07) << 3);
        }
    }
    return RemoveAttributesNotIn(fd) && SetAttributes(fd, false);
}

bool FileAttributes::GiveModeAfterWriting(int fd) const {
    return (RetryOnInterrupt([&] { return ::fchmod(fd, mode_); }) == 0 || NotKept(errno)) &&
           SetAttributes(fd, true);
}

void FileAttributes::LeaveOutPrivileges() {
    mode_ &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    std::erase_if(attributes_, [](const Attribute& a) { return a.name == kCapabilities; });
}

// A new file may come with attributes of its own, such as a default ACL of its folder.
bool FileAttributes::RemoveAttributesNotIn(int fd) const {
    std::vector<std::string> names;
    if (!ListNames(fd, names)) return false;
    for (const std::string& name : names) {
        bool kept = std::any_of(attributes_.begin(), attributes_.end(),
                                [&](const Attribute& a) { return a.name == name; });
        if (!kept && RetryOnInterrupt([&] { return ::fremovexattr(fd, name.c_str()); }) != 0 &&
            errno != ENODATA && !NotKept(errno)) {
            return false;
        }
    }
    return true;
}

bool FileAttributes::SetAttributes(int fd, bool onlyClearedByWriting) const {
    for (const Attribute& a : attributes_) {
        if (onlyClearedByWriting && a.name != kCapabilities) continue;
        if (RetryOnInterrupt([&] {
                return ::fsetxattr(fd, a.name.c_str(), a.value.data(), a.value.size(), 0);
            }) != 0 &&
            !NotKept(errno)) {
            return false;
        }
    }
    return true;
}

}  // namespace page::file
