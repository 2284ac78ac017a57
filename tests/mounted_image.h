// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "tests/temp_folder.h"

namespace test_support {

// The file systems a desktop mounts that a save meets in its own ways: copy-on-write disks
// (XFS with reflinks, btrfs), and exFAT through FUSE, with neither hard links, RENAME_NOREPLACE
// nor O_TMPFILE.
enum class FileSystem { Xfs, Btrfs, ExfatFuse };
const char* FileSystemName(FileSystem system);

// A file system made in a sparse image in a temporary folder, on a loop device, and mounted
// for the object's lifetime; unmounted and detached on every path, so that tests repeat.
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
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    std::string device_;
    bool mounted_ = false;
    std::string whyNot_;
};

}  // namespace test_support
