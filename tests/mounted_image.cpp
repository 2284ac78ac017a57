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

// Asks the shell's command -v for the tool, so a name counts as present whenever the shell can run
// it; only the exit status is read.
bool Have(const std::string& tool) {
    return RunProgram({"sh", "-c", "command -v " + tool + " >/dev/null"}).status == 0;
}

// The package text is what the skip reason names, and mount[0] is the program checked for. An
// empty make marks tmpfs and bindfs, which need no image, mkfs or loop device.
struct Tools {
    const char* package;
    std::vector<std::string> make;   // followed by the image; empty: no image
    std::vector<std::string> mount;  // followed by the device (or folder) and the mount point
};

// XFS is made with reflink=1 so that its files can share blocks as copy-on-write.
Tools ToolsFor(FileSystem system) {
    switch (system) {
        case FileSystem::Ext4:
            return {"e2fsprogs", {"mkfs.ext4", "-q", "-F"}, {"mount"}};
        case FileSystem::Xfs:
            return {"xfsprogs", {"mkfs.xfs", "-q", "-f", "-m", "reflink=1"}, {"mount"}};
        case FileSystem::Btrfs:
            return {"btrfs-progs", {"mkfs.btrfs", "-q", "-f"}, {"mount"}};
        case FileSystem::Tmpfs:
            return {"mount", {}, {"mount", "-t", "tmpfs"}};
        case FileSystem::ExfatFuse:
            return {"exfatprogs and exfat-fuse", {"mkfs.exfat"}, {"mount.exfat-fuse"}};
        case FileSystem::VfatFuse:
            return {"dosfstools and fusefat", {"mkfs.vfat"}, {"fusefat", "-o", "rw+"}};
        case FileSystem::Bindfs:
            // Without its attribute cache, so that another link of a saved page shows its new
            // size at once, as on the folder beneath.
            return {"bindfs", {}, {"bindfs", "-o", "attr_timeout=0,entry_timeout=0"}};
    }
    return {};
}

// These three need /dev/fuse open for writing; the others mount through the kernel.
bool NeedsFuse(FileSystem system) {
    return system == FileSystem::ExfatFuse || system == FileSystem::VfatFuse ||
           system == FileSystem::Bindfs;
}

// The command with what it prints sent away: fusefat talks about every volume it mounts.
std::vector<std::string> WithQuietOutput(const std::vector<std::string>& argv) {
    // The command's words follow "sh", which becomes $0, so "$@" hands them to exec one by one
    // without the shell splitting them. Because exec replaces the shell, the status is the
    // command's own.
    std::vector<std::string> quiet = {"sh", "-c", "exec \"$@\" >/dev/null 2>&1", "sh"};
    quiet.insert(quiet.end(), argv.begin(), argv.end());
    return quiet;
}

}  // namespace

const char* FileSystemName(FileSystem system) {
    switch (system) {
        case FileSystem::Ext4:
            return "ext4";
        case FileSystem::Xfs:
            return "XFS";
        case FileSystem::Btrfs:
            return "btrfs";
        case FileSystem::Tmpfs:
            return "tmpfs";
        case FileSystem::ExfatFuse:
            return "exFAT through FUSE";
        case FileSystem::VfatFuse:
            return "vfat through FUSE";
        case FileSystem::Bindfs:
            return "bindfs";
    }
    return "?";
}

// Everything but the two FAT systems.
bool HasHardLinks(FileSystem system) {
    return system != FileSystem::ExfatFuse && system != FileSystem::VfatFuse;
}

// image_ and mountPoint_ are built from folder_, which the class declares before them. Each check
// that fails records its reason and returns with mounted_ false and device_ empty, so the
// destructor has nothing to undo.
MountedImage::MountedImage(FileSystem system, std::size_t mebibytes)
    : image_(folder_.Path() / "image"), mountPoint_(folder_.Path() / "mount") {
    const Tools tools = ToolsFor(system);
    if (::geteuid() != 0) {
        Fail("mounting a file system needs root");
        return;
    }
    // Debian's vfat through FUSE, fusefat 0.1a, writes only as an experiment: rewriting an
    // existing file fails with EPERM and removing one can leave its daemon spinning, so that
    // a test would hang on it.
    if (system == FileSystem::VfatFuse) {
        Fail("fusefat, Debian's vfat through FUSE, cannot rewrite existing files");
        return;
    }
    // Only systems with a make command need an image, their mkfs tool and losetup.
    const bool onImage = !tools.make.empty();
    if ((onImage && (!Have(tools.make[0]) || !Have("losetup"))) || !Have(tools.mount[0])) {
        Fail(std::string("needs ") + tools.package + (onImage ? " and losetup" : ""));
        return;
    }
    if (onImage && ::access("/dev/loop-control", W_OK) != 0) {
        Fail("no loop devices on this machine");
        return;
    }
    if (NeedsFuse(system) && ::access("/dev/fuse", W_OK) != 0) {
        Fail("no FUSE on this machine");
        return;
    }
    std::filesystem::create_directory(mountPoint_);
    std::vector<std::string> mount = tools.mount;
    if (system == FileSystem::Tmpfs) {
        // For 64 MiB the command becomes "mount -t tmpfs -o size=64m tmpfs", where "tmpfs" fills
        // the device slot, and the mount point is added below.
        mount.insert(mount.end(), {"-o", "size=" + std::to_string(mebibytes) + "m", "tmpfs"});
    } else if (system == FileSystem::Bindfs) {
        // The source folder lies inside the temporary folder, so bindfs shows a folder on that
        // folder's disk.
        mountSource_ = folder_.Path() / "source";
        std::filesystem::create_directory(mountSource_);
        mount.push_back(mountSource_.string());
    } else {
        // ftruncate sets the length without writing blocks. 64 MiB gives 64 << 20 = 67108864
        // bytes; the cast comes before the shift so that it is done in off_t's width.
        if (const int fd = ::open(image_.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
            fd < 0 || ::ftruncate(fd, static_cast<off_t>(mebibytes) << 20) != 0 ||
            ::close(fd) != 0) {
            Fail("cannot make a sparse image");
            return;
        }
        // The mkfs runs quietly in the same way as WithQuietOutput, with the image path as its
        // last argument.
        std::vector<std::string> make = {"sh", "-c", "exec \"$@\" >/dev/null 2>&1", "sh"};
        make.insert(make.end(), tools.make.begin(), tools.make.end());
        make.push_back(image_.string());
        if (RunProgram(make).status != 0) {
            Fail("cannot make the file system with " + tools.make[0]);
            return;
        }
        // losetup picks the first free loop device, attaches the image and prints the device's
        // path.
        ProgramRun attach = RunProgram({"losetup", "--find", "--show", image_.string()});
        if (attach.status != 0 || attach.output.empty()) {
            Fail("no free loop device");
            return;
        }
        // Keeps the first line, so "/dev/loop3\n" becomes "/dev/loop3". device_ is set only once
        // attached, and the destructor detaches it even if the mount below fails.
        device_ = attach.output.substr(0, attach.output.find('\n'));
        mount.push_back(device_);
    }
    mount.push_back(mountPoint_.string());
    if (RunProgram(WithQuietOutput(mount)).status != 0) {
        Fail("cannot mount with " + mount[0]);
        return;
    }
    // Set only after the mount succeeds, so the destructor unmounts only what was mounted. The
    // chmod's result is not checked.
    mounted_ = true;
    ::chmod(mountPoint_.c_str(), 0755);
}

// Always returns false; whyNot_ is what WhyNot hands to the test.
bool MountedImage::Fail(const std::string& why) {
    whyNot_ = why;
    return false;
}

// If a plain unmount fails, a lazy one detaches the mount point now and finishes once nothing uses
// it. Unmounting comes before the loop device is detached.
MountedImage::~MountedImage() {
    if (mounted_ && RunProgram({"umount", mountPoint_.string()}).status != 0) {
        RunProgram({"umount", "-l", mountPoint_.string()});
    }
    if (!device_.empty()) RunProgram({"losetup", "-d", device_});
}

// Counts the blocks free to unprivileged users times the fragment size; 1000 blocks of 4096 bytes
// give 4096000. If statvfs fails, it reports 0, as for a full disk.
unsigned long long MountedImage::FreeBytes() const {
    struct statvfs info {};
    if (::statvfs(mountPoint_.c_str(), &info) != 0) return 0;
    return static_cast<unsigned long long>(info.f_bavail) * info.f_frsize;
}

}  // namespace test_support
