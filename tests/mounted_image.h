// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/temp_folder.h"

namespace test_support {

// The file systems a desktop mounts that a save meets in its own ways: ext4, copy-on-write
// disks (XFS with reflinks, btrfs), tmpfs, exFAT and vfat through FUSE, with neither hard
// links, RENAME_NOREPLACE nor O_TMPFILE, and vfat's without modes either, and bindfs, a FUSE
// view of another folder.
enum class FileSystem { Ext4, Xfs, Btrfs, Tmpfs, ExfatFuse, VfatFuse, Bindfs };
const char* FileSystemName(FileSystem system);
// Every one of them, in that order.
inline constexpr FileSystem kEveryFileSystem[] = {
    FileSystem::Ext4,      FileSystem::Xfs,      FileSystem::Btrfs, FileSystem::Tmpfs,
    FileSystem::ExfatFuse, FileSystem::VfatFuse, FileSystem::Bindfs};
// Whether a file may have a second hard link there.
bool HasHardLinks(FileSystem system);

// A file system made in a sparse image in a temporary folder, on a loop device, and mounted
// for the object's lifetime (a tmpfs of that size; bindfs over a folder of the temporary
// folder's disk); unmounted and detached on every path, so that tests repeat.
class MountedImage {
public:
    MountedImage(FileSystem system, std::size_t mebibytes);
    ~MountedImage();
    MountedImage(const MountedImage&) = delete;
    MountedImage& operator=(const MountedImage&) = delete;

    // Empty once mounted; otherwise why the machine cannot, for GTEST_SKIP.
    const std::string& WhyNot() const { return whyNot_; }
    const std::filesystem::path& Root() const { return mountPoint_; }
    // Bytes that a file may still take.
    unsigned long long FreeBytes() const;

private:
    bool Fail(const std::string& why);

    TempFolder folder_;
    std::filesystem::path mountSource_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string device_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace test_support
