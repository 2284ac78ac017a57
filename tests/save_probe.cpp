// SPDX-License-Identifier: GPL-3.0-or-later
// Saves or loads one file through the page model and prints the outcome, for tests that run a
// save under another user, under injected system-call failures, or kill it midway.
//   save_probe save TARGET SOURCE   writes the bytes of SOURCE to TARGET in 64 KiB pieces
//   save_probe save-failing TARGET SOURCE   the same, but the text's maker fails halfway
//   save_probe save-when-ready TARGET SOURCE   the same, first printing "ready" on a line of
//                                    its own right before the save starts
//   save_probe load FILE
// Prints "saved" or "loaded N", or "failed: " and the failure's message; exit code 0. Right
// before the save or load it calls getppid(), which a tracing test takes for the start, and
// it prints with writev, so that a test failing every write still reads the outcome.
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "base/errors.h"
#include "page/body_file.h"
#include "page/file/safe_write.h"
#include "tests/temp_folder.h"

namespace {

constexpr const char* kMakerFailure = "the page's text could not be made";

void SaveInPieces(const char* target, const std::string& bytes, bool failHalfway) {
    constexpr std::size_t kPiece = std::size_t{64} << 10;
    page::file::WriteFileSafely(target, [&](page::file::ByteSink& sink) {
        for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
            if (failHalfway && at >= bytes.size() / 2) throw EInvalidOperation(kMakerFailure);
            sink.Write(std::string_view(bytes).substr(at, kPiece));
        }
    });
}

bool PrintLine(std::string line) {
    line += '\n';
    iovec text{line.data(), line.size()};
    return ::writev(STDOUT_FILENO, &text, 1) == static_cast<ssize_t>(line.size());
}

}  // namespace

int main(int argc, char** argv) {
    const bool failing = argc == 4 && std::strcmp(argv[1], "save-failing") == 0;
    const bool sayReady = argc == 4 && std::strcmp(argv[1], "save-when-ready") == 0;
    const bool save = failing || sayReady || (argc == 4 && std::strcmp(argv[1], "save") == 0);
    const bool load = argc == 3 && std::strcmp(argv[1], "load") == 0;
    if (!save && !load) return 2;
    const std::string bytes = save ? test_support::ReadBytes(argv[3]) : std::string();
    std::string outcome;
    if (sayReady && !PrintLine("ready")) return 1;
    ::getppid();
    try {
        if (save) {
            SaveInPieces(argv[2], bytes, failing);
            outcome = "saved";
        } else {
            outcome = "loaded " + std::to_string(page::ReadBodyFile(argv[2]).Size());
        }
    } catch (const Exception& failure) {
        outcome = "failed: " + failure.Message();
    }
    return PrintLine(outcome) ? 0 : 1;
}
