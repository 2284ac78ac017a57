// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
public:
    // Without a parent the folder goes under the system's temporary folder.
    TempFolder() : TempFolder(std::filesystem::temp_directory_path()) {}
    // The same inside `parent`, such as a mounted disk image.
    explicit TempFolder(const std::filesystem::path& parent) {
        // mkdtemp replaces the trailing XXXXXX in place with a unique name and creates the folder
        // with access for its owner only.
        std::string pattern = (parent / "tessarin-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        // Owner permissions are added back to the folder itself first, so a folder a test made
        // unreadable can still be removed; errors are ignored here.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    // Not copyable: two copies would both remove the same folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Builds a path inside the folder; it creates no file.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The names in the folder, sorted.
inline std::vector<std::string> NamesIn(const std::filesystem::path& folder) {
    // Holds bare names, not full paths, sorted so that tests can compare them as a list.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string ReadBytes(const std::string& path) {
    // Binary mode, so the bytes come back exactly as stored.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

inline void WriteBytes(const std::string& path, const std::string& bytes) {
    // The temporary stream writes in binary, replaces any earlier contents and is closed at the
    // end of this statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace test_support
