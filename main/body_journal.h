// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "main/main.h"
#include "platform/journal_writer.h"

// The main window's recovery journal: keeps the unsaved body, title and colour on disk while
// the program runs, and at start offers back what an instance that died left. Without a usable
// state folder it says so once on standard error and the program runs without a journal.
class TBodyJournal {
public:
    // The body's bytes as the page model holds them: a snapshot taken on the GUI thread gives
    // the function that makes the bytes from it on the journal's worker thread. The memo's
    // snapshot is a copy of its document's text, whose encoding is left to the worker; a body
    // held in shared line blocks needs to copy no text at all.
    using BodyBytes = std::function<std::function<std::string()>()>;

    explicit TBodyJournal(TForm1& form);
    TBodyJournal(TForm1& form, BodyBytes bodyBytes);
    // Removes the journal: the program ends through its own commands.
    ~TBodyJournal();

    // Asks about each journal that an instance which died left, newest first, until one is
    // taken back. One that cannot be read, or is declined, goes to discarded/.
    void OfferStale();

    // Null when the program runs without a journal.
    platform::JournalWriter* Writer() const { return writer_.get(); }

private:
    platform::JournalWriter::Content Snapshot() const;
    void Restore(const page::JournalContent& content);

    TForm1& form_;
    BodyBytes bodyBytes_;
    QString fileName_;
    std::unique_ptr<page::JournalStore> store_;
    std::unique_ptr<platform::JournalWriter> writer_;
};

// The question the start asks about a journal written at `writtenAt` (seconds since 1970).
QString RecoveryQuestion(std::int64_t writtenAt);
