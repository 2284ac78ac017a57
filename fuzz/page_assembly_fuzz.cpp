// SPDX-License-Identifier: GPL-3.0-or-later
// The page assembly on arbitrary title, colour and body: the file is always 71 bytes longer
// than the three texts, and the body's lines come back.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "page/in_memory_body.h"
#include "page/page_assembly.h"

namespace {

// Single-line fields: CR and LF become spaces.
std::string Field(std::string text) {
    for (char& c : text) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return text;
}

// One page file for the whole run, removed when the run ends; a run that aborts keeps it.
const std::string& PageFile() {
    static const std::string path = (std::filesystem::temp_directory_path() /
                                     ("tessarin-fuzz-" + std::to_string(::getpid()) + ".html"))
                                        .string();
    // Registered once the path exists, so it runs before the path is destroyed.
    static const bool removedAtExit = std::atexit([] {
                                          std::error_code ignored;
                                          std::filesystem::remove(path, ignored);
                                      }) == 0;
    (void)removedAtExit;
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Title, colour and body, separated by the first two NUL bytes.
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::size_t first = input.find('\0');
    std::size_t second =
        first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
    const std::string title = Field(input.substr(0, first));
    const std::string colour =
        first == std::string::npos ? "" : Field(input.substr(first + 1, second - first - 1));
    const std::string body = second == std::string::npos ? "" : input.substr(second + 1);

    page::InMemoryBody lines(body);
    const int count = lines.Count();
    page::AssemblePage(lines, title, colour, PageFile());
    if (std::filesystem::file_size(PageFile()) != title.size() + colour.size() + body.size() + 71)
        std::abort();
    const bool unterminated = !body.empty() && !body.ends_with("\r\n");
    if (lines.Text() != (unterminated ? body + "\r\n" : body) || lines.Count() != count)
        std::abort();
    return 0;
}
