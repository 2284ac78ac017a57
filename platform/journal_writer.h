// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "page/journal_store.h"

namespace platform {

// Keeps the recovery journal of an unsaved body on disk. A change arms two timers: the journal
// is written 2 s after the last change, and at least every 10 s while changes go on. The
// snapshot is taken on the GUI thread when a timer fires, never on a keystroke's path; turning
// it into the journal's bytes and writing them run on a worker thread of the writer's own, so
// neither a large body nor a slow disk holds up typing. A journal that cannot be written is
// said once on standard error, and typing goes on.
class JournalWriter : public QObject {
    Q_OBJECT

public:
    // What makes the journal's content from a snapshot; runs on the worker thread.
    using Content = std::function<page::JournalContent()>;
    // Takes a snapshot on the GUI thread: as little as the body allows (a shared copy of its
    // text), leaving the conversion to bytes to the Content it gives.
    using Snapshot = std::function<Content()>;

    static constexpr int kPauseMs = 2000;
    static constexpr int kLongestGapMs = 10000;

    JournalWriter(std::unique_ptr<page::OwnJournal> journal, Snapshot snapshot,
                  QObject* parent = nullptr);
    // Waits for a write under way, then removes the journal and the instance's lock.
    ~JournalWriter() override;

    // The body changed: from now on it differs from what was last kept.
    void BodyChanged();
    // The title or the colour changed: the journal follows while the body is unsaved.
    void DetailsChanged();
    // The body now holds what was loaded, saved or emptied: the journal goes.
    void BodyKept();

    const page::OwnJournal& Journal() const { return *journal_; }
    // For tests and benchmarks: how many journal writes have been finished or given up.
    int WritesFinished() const;
    // For tests: writes the snapshot now, and waits until the worker is idle.
    void FlushAndWait();

signals:
    // A write has finished (or failed), on the GUI thread.
    void Written();

private:
    struct Request {
        enum class Kind { Write, Remove } kind;
        Content content;
    };

    void TakeSnapshot();
    void Post(Request request);
    void Work();

    std::unique_ptr<page::OwnJournal> journal_;
    Snapshot snapshot_;
    QTimer pause_;
    QTimer longestGap_;
    bool unsaved_ = false;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Request> pending_;
    bool busy_ = false;
    bool stopping_ = false;
    bool failureSaid_ = false;
    int finished_ = 0;
    std::thread worker_;
};

}  // namespace platform
