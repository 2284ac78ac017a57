// SPDX-License-Identifier: GPL-3.0-or-later
// Writes an instance's journal twice in the state folder given, and dies as a killed program
// would, leaving its journal: for the tests that fail or kill the second write at each of its
// system calls. getppid marks where the second write starts. Prints "first", then "second" or
// "failed: MESSAGE".
// Usage: journal_write_probe FOLDER
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "page/journal_store.h"
#include "tests/journal_write_contents.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const page::JournalStore store = page::JournalStore::Open(argv[1]);
    auto* own = new page::OwnJournal(store);
    own->Write(test_support::FirstJournal());
    std::printf("first\n");
    std::fflush(stdout);
    ::getppid();
    try {
        own->Write(test_support::SecondJournal());
        std::printf("second\n");
    } catch (const std::exception& failure) {
        std::printf("failed: %s\n", failure.what());
    }
    std::fflush(stdout);
    // Ends without the instance's own end, which would remove the journal.
    std::_Exit(0);
}
