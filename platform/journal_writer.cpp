// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/journal_writer.h"

#include <cstdio>
#include <ctime>
#include <exception>

namespace platform {

JournalWriter::JournalWriter(std::unique_ptr<page::OwnJournal> journal, Snapshot snapshot,
                             QObject* parent)
    : QObject(parent), journal_(std::move(journal)), snapshot_(std::move(snapshot)) {
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    longestGap_.setSingleShot(true);
    longestGap_.setInterval(kLongestGapMs);
    // Both timers lead to TakeSnapshot, which stops both of them, so a single write answers them.
    connect(&pause_, &QTimer::timeout, this, &JournalWriter::TakeSnapshot);
    connect(&longestGap_, &QTimer::timeout, this, &JournalWriter::TakeSnapshot);
    // The worker starts last, after every member it reads has been constructed.
    worker_ = std::thread([this] { Work(); });
}

JournalWriter::~JournalWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // A request still waiting is dropped, so destruction waits only for a write already under
        // way.
        pending_.reset();
    }
    wake_.notify_all();
    // Joined before the journal is reset, so the worker never touches a destroyed journal.
    worker_.join();
    // The journal's own end removes it and the lock file.
    journal_.reset();
}

void JournalWriter::BodyChanged() {
    unsaved_ = true;
    // Each change restarts the 2 s pause, but the 10 s timer starts only when idle: with a change
    // every second from 0 s, a write still comes at 10 s.
    pause_.start();
    if (!longestGap_.isActive()) longestGap_.start();
}

void JournalWriter::DetailsChanged() {
    // Details alone never start a journal for a body that is kept.
    if (unsaved_) BodyChanged();
}

void JournalWriter::BodyKept() {
    unsaved_ = false;
    pause_.stop();
    longestGap_.stop();
    Post({Request::Kind::Remove, {}});
}

int JournalWriter::WritesFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void JournalWriter::FlushAndWait() {
    // The write is posted first; the wait then lasts until the worker has taken it and finished.
    if (unsaved_) TakeSnapshot();
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return !pending_ && !busy_; });
}

void JournalWriter::TakeSnapshot() {
    pause_.stop();
    longestGap_.stop();
    Post({Request::Kind::Write, snapshot_()});
}

void JournalWriter::Post(Request request) {
    {
        std::lock_guard lock(mutex_);
        // Only the newest request matters: a write or a removal replaces the one still waiting.
        pending_ = std::move(request);
    }
    wake_.notify_all();
}

void JournalWriter::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_.has_value(); });
        // Stopping takes precedence even over a request that is waiting.
        if (stopping_) return;
        Request request = std::move(*pending_);
        pending_.reset();
        busy_ = true;
        // The lock is released during disk work, so the GUI thread can post a newer request
        // meanwhile.
        lock.unlock();
        std::string failure;
        try {
            if (request.kind == Request::Kind::Write) {
                page::JournalContent content = request.content();
                content.savedAt = static_cast<std::int64_t>(std::time(nullptr));
                journal_->Write(content);
            } else {
                journal_->Remove();
            }
        } catch (const std::exception& fault) {
            failure = fault.what();
        }
        // The snapshot's text is released here, outside the lock, rather than at the end of the
        // iteration while the lock is held.
        request.content = nullptr;
        lock.lock();
        busy_ = false;
        // A failed write counts too; removals are not counted.
        if (request.kind == Request::Kind::Write) ++finished_;
        if (!failure.empty() && !failureSaid_) {
            failureSaid_ = true;
            std::fprintf(stderr, "tessarin: the recovery journal %s cannot be written: %s\n",
                         journal_->Path().c_str(), failure.c_str());
        }
        // Wakes FlushAndWait, which waits for no pending request and an idle worker.
        wake_.notify_all();
        // Queued, so Written is emitted on the GUI thread that owns this object.
        QMetaObject::invokeMethod(this, &JournalWriter::Written, Qt::QueuedConnection);
    }
}

}  // namespace platform
