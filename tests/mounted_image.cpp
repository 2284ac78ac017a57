// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/mounted_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <vector>

#include "tests/child_process.h"

namespace test_support {
namespace {

bool Have(const std::string& tool) {
    return RunProgram({"sh", "-c", "command -v " + tool + " >/dev/null"}).status == 0;
}

struct Tools {
    const char* package;
    std::vector<std::string> make;   // followed by the image
    std::vector<std::string> mount;  // followed by the device and the mount point
};

Tools ToolsFor(FileSystem system) {
    switch (system) {
        case FileSystem::Xfs:
            return {"xfsprogs", {"mkfs.xfs", "-q", "-f", "-m", "reflink=1"}, {"mount"}};
        case FileSystem::Btrfs:
            return {"btrfs-progs", {"mkfs.btrfs", "-q", "-f"}, {"mount"}};
        case FileSystem::ExfatFuse:
            return {"exfatprogs and exfat-fuse", {"mkfs.exfat"}, {"mount.exfat-fuse"}};
    }
    return {};
}

}  // namespace

const char* FileSystemName(FileSystem system) {
    switch (system) {
        case FileSystem::Xfs:
            return "XFS";
        case FileSystem::Btrfs:
            return "btrfs";
        case FileSystem::ExfatFuse:
            return "exFAT through FUSE";
    }
    return "?";
}

MountedImage::MountedImage(FileSystem system, std::size_t mebibytes)
    : image_(folder_.Path() / "image"), mountPoint_(folder_.Path() / "mount") {
    const Tools tools = ToolsFor(system);
    if (::geteuid() != 0) {
        Fail("mounting a disk image needs root");
        return;
    }
    if (!Have(tools.make[0]) || !Have(tools.mount[0]) || !Have("losetup")) {
        Fail(std::string("needs ") + tools.package + " and losetup");
        return;
    }
    if (::access("/dev/loop-control", W_OK) != 0) {
        Fail("no loop devices on this machine");
        return;
    }
    if (system == FileSystem::ExfatFuse && ::access("/dev/fuse", W_OK) != 0) {
        Fail("no FUSE on this machine");
        return;
    }
    std::filesystem::create_directory(mountPoint_);
    if (const int fd = ::open(image_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        fd < 0 || ::ftruncate(fd, static_cast<off_t>(mebibytes) << 20) != 0 || ::close(fd) != 0) {
        Fail("cannot make a sparse image");
        return;
    }
    std::vector<std::string> make = {"sh", "-c", "exec \"$@\" >/dev/null 2>&1", "sh"};
    make.insert(make.end(), tools.make.begin(), tools.make.end());
    make.push_back(image_.string());
    if (RunProgram(make).status != 0) {
        Fail("cannot make the file system with " + tools.make[0]);
        return;
    }
    ProgramRun attach = RunProgram({"losetup", "--find", "--show", image_.string()});
    if (attach.status != 0 || attach.output.empty()) {
        Fail("no free loop device");
        return;
    }
    device_ = attach.output.substr(0, attach.output.find('\n'));
    std::vector<std::string> mount = tools.mount;
    mount.push_back(device_);
    mount.push_back(mountPoint_.string());
    if (RunProgram(mount).status != 0) {
        Fail("cannot mount " + device_ + " with " + mount[0]);
        return;
    }
    mounted_ = true;
    ::chmod(mountPoint_.c_str(), 0755);
}

bool MountedImage::Fail(const std::string& why) {
    whyNot_ = why;
    return false;
}

MountedImage::~MountedImage() {
    if (mounted_ && RunProgram({"umount", mountPoint_.string()}).status != 0) {
        RunProgram({"umount", "-l", mountPoint_.string()});
    }
    if (!device_.empty()) RunProgram({"losetup", "-d", device_});
}

unsigned long long MountedImage::FreeBytes() const {
    struct statvfs info {};
    if (::statvfs(mountPoint_.c_str(), &info) != 0) return 0;
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
}

}  // namespace test_support
