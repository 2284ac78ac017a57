// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <string>

#include "tests/temp_folder.h"

namespace test_support {

// A copy of a program in a fresh folder under the system's temporary folder that every user
// may enter, removed with it. A program run as another user must be reached by that user
// along its whole path, and the build folder may lie inside one only its owner may enter
// (a home folder of mode 0700). The program must find what it loads by itself: the probes
// link the project's libraries statically.
class ReachableCopy {
public:
    explicit ReachableCopy(const std::filesystem::path& program)
        : path_(folder_.Path() / program.filename()) {
        namespace fs = std::filesystem;
        fs::permissions(folder_.Path(), fs::perms(0755));
        fs::copy_file(program, path_, fs::copy_options::overwrite_existing);
        fs::permissions(path_, fs::perms(0755));
    }

    std::string Path() const { return path_.string(); }
    const std::filesystem::path& Folder() const { return folder_.Path(); }

private:
    TempFolder folder_;
    std::filesystem::path path_;
};

}  // namespace test_support
