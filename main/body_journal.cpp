// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/body_journal.h"

#include <QDateTime>
#include <QFile>
#include <QThreadPool>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include "page/char_array.h"
#include "page/store_lines.h"
#include "platform/accessibility.h"
#include "platform/ansi_codec.h"
#include "platform/ansi_text_codec.h"
#include "platform/application.h"
#include "platform/question_box.h"

namespace {

std::unique_ptr<page::JournalStore> OpenStore() {
    try {
        auto store = std::make_unique<page::JournalStore>(page::JournalStore::OpenDefault());
        store->ExpireDiscarded(std::time(nullptr));
        return store;
    } catch (const std::exception& refusal) {
        std::fprintf(stderr, "tessarin: %s\n", refusal.what());
        return nullptr;
    }
}

void SayMovedAside(const page::StaleJournal& journal, const char* why) {
    std::fprintf(stderr, "tessarin: the recovery journal %s is %s: moved to discarded/\n",
                 journal.Path().c_str(), why);
}

void Discard(page::StaleJournal& journal) {
    try {
        journal.Discard();
    } catch (const std::exception& fault) {
        std::fprintf(stderr, "tessarin: %s\n", fault.what());
    }
}

}  // namespace

QString RecoveryQuestion(std::int64_t writtenAt) {
    const QString when =
        QDateTime::fromSecsSinceEpoch(writtenAt).toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"));
    return QStringLiteral(
               "Текст страницы не был сохранён: программа завершилась аварийно (%1). "
               "Восстановить его?")
        .arg(when);
}

namespace {

// A copy of the line store's characters, for the journal's worker to encode.
struct CharacterCopy {
    explicit CharacterCopy(std::size_t capacity) : characters(capacity) {}
    page::CharArray characters;
    std::size_t size = 0;
};

// The arrays the memo's characters are copied into for the journal. Faulting in the pages of a
// fresh array for a large body costs far more than copying into it, so an array with room for
// the body is mapped and its pages touched ahead, on a thread of the pool, as soon as the body
// outgrows the arrays at hand; the snapshot on the GUI thread is then one memory copy. An array
// is used again once the worker is done with it.
class CharacterCopies : public std::enable_shared_from_this<CharacterCopies> {
public:
    explicit CharacterCopies(TMemo& memo) : memo_(memo) {}
    ~CharacterCopies() { QObject::disconnect(watch_); }

    static std::shared_ptr<CharacterCopies> Watching(TMemo& memo) {
        auto copies = std::make_shared<CharacterCopies>(memo);
        std::weak_ptr<CharacterCopies> watched = copies;
        copies->watch_ = QObject::connect(&memo, &TMemo::textChanged, &memo, [watched] {
            if (const std::shared_ptr<CharacterCopies> alive = watched.lock()) alive->Expect();
        });
        copies->Expect();
        return copies;
    }

    // A copy of the store's characters as they are now; on the GUI thread.
    std::shared_ptr<const CharacterCopy> Take() {
        const page::LineStore& store = memo_.Store();
        const std::size_t size = store.Size();
        if (!(last_ && last_.use_count() == 1 && last_->characters.Capacity() >= size)) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (ready_ && ready_->characters.Capacity() >= size) {
                last_ = std::move(ready_);
            } else {
                last_ = std::make_shared<CharacterCopy>(Room(size));
            }
        }
        char16_t* const out = last_->characters.Data();
        std::size_t copied = 0;
        store.ForEachRun(0, size, [&](std::u16string_view run) {
            std::memcpy(out + copied, run.data(), run.size() * sizeof(char16_t));
            copied += run.size();
        });
        last_->size = copied;
        return last_;
    }

private:
    static std::size_t Room(std::size_t size) { return size + size / 8 + 4096; }
    static bool Holds(const std::shared_ptr<CharacterCopy>& copy, std::size_t size) {
        return copy && copy->characters.Capacity() >= size;
    }

    // The body changed; costs a comparison unless it outgrew every array at hand.
    void Expect() {
        const std::size_t size = memo_.Store().Size();
        if (Holds(last_, size)) return;
        std::lock_guard<std::mutex> lock(mutex_);
        if (preparing_ || Holds(ready_, size)) return;
        preparing_ = true;
        QThreadPool::globalInstance()->start([self = shared_from_this(), size] {
            auto copy = std::make_shared<CharacterCopy>(Room(size));
            char16_t* const data = copy->characters.Data();
            for (std::size_t at = 0; at < copy->characters.Capacity(); at += 2048) data[at] = 0;
            std::lock_guard<std::mutex> done(self->mutex_);
            if (!Holds(self->ready_, size)) self->ready_ = std::move(copy);
            self->preparing_ = false;
        });
    }

    TMemo& memo_;
    QMetaObject::Connection watch_;
    std::shared_ptr<CharacterCopy> last_;  // the GUI thread's alone
    std::mutex mutex_;
    std::shared_ptr<CharacterCopy> ready_;
    bool preparing_ = false;
};

// The memo's characters copied on the GUI thread and encoded as Lines.Text() encodes them on
// the worker.
TBodyJournal::BodyBytes MemoCharacters(TForm1& form) {
    std::shared_ptr<CharacterCopies> copies = CharacterCopies::Watching(*form.Heads);
    return [copies] {
        return std::function<std::string()>([copy = copies->Take()] {
            return page::StoreLines::Encode({copy->characters.Data(), copy->size},
                                            platform::AnsiTextCodec::Instance());
        });
    };
}

}  // namespace

TBodyJournal::TBodyJournal(TForm1& form) : TBodyJournal(form, MemoCharacters(form)) {}

TBodyJournal::TBodyJournal(TForm1& form, BodyBytes bodyBytes)
    : form_(form), bodyBytes_(std::move(bodyBytes)), store_(OpenStore()) {
    if (!store_) return;
    std::unique_ptr<page::OwnJournal> own;
    try {
        own = std::make_unique<page::OwnJournal>(*store_);
    } catch (const std::exception& refusal) {
        std::fprintf(stderr, "tessarin: %s\n", refusal.what());
        store_.reset();
        return;
    }
    writer_ =
        std::make_unique<platform::JournalWriter>(std::move(own), [this] { return Snapshot(); });
    platform::JournalWriter* writer = writer_.get();
    // Found by tests among the window's children; the journal ends before the window does.
    writer->setObjectName(QStringLiteral("JournalWriter"));
    writer->setParent(&form);
    QObject::connect(form.Heads, &TMemo::textChanged, writer,
                     &platform::JournalWriter::BodyChanged);
    QObject::connect(form.Title, &QLineEdit::textChanged, writer,
                     &platform::JournalWriter::DetailsChanged);
    QObject::connect(form.Colors, &QComboBox::currentTextChanged, writer,
                     &platform::JournalWriter::DetailsChanged);
    QObject::connect(&form, &TForm1::BodyKept, writer, [this](const QString& fileName) {
        fileName_ = fileName;
        writer_->BodyKept();
    });
}

TBodyJournal::~TBodyJournal() = default;

platform::JournalWriter::Content TBodyJournal::Snapshot() const {
    page::JournalContent details;
    details.title = platform::EncodeAnsi(form_.Title->Text());
    details.colour = platform::EncodeAnsi(form_.Colors->Text());
    details.fileName = QFile::encodeName(fileName_).toStdString();
    return [details = std::move(details), body = bodyBytes_()]() mutable {
        details.body = body();
        return details;
    };
}

void TBodyJournal::OfferStale() {
    if (!writer_) return;
    std::vector<page::StaleJournal> stale = store_->TakeStale();
    for (page::StaleJournal& journal : stale) {
        page::JournalContent content;
        try {
            content = journal.Load();
        } catch (const page::EJournalUnreadable& fault) {
            SayMovedAside(journal, fault.what());
            Discard(journal);
            continue;
        }
        const bool restore =
            platform::AskYesNo(Application->Title(), RecoveryQuestion(journal.WrittenAt()),
                               QStringLiteral("RecoveryBox"), &form_);
        if (!restore) {
            Discard(journal);
            continue;
        }
        try {
            journal.Adopt(writer_->Journal());
        } catch (const std::exception& fault) {
            std::fprintf(stderr, "tessarin: %s\n", fault.what());
        }
        Restore(content);
        // The others stay for a later start.
        return;
    }
}

void TBodyJournal::Restore(const page::JournalContent& content) {
    form_.Heads->Lines.SetText(content.body);
    form_.Title->setText(platform::DecodeAnsi(content.title));
    form_.Colors->setEditText(platform::DecodeAnsi(content.colour));
    fileName_ = QFile::decodeName(QByteArray::fromStdString(content.fileName));
    // A screen reader is told what came back, with the control that has the focus once the
    // box is gone, in place of the start-up instructions; told before the body is enabled, so
    // that the description changes once.
    QWidget* focus = form_.focusWidget();
    platform::TellOnce(focus != nullptr ? *focus : form_,
                       QStringLiteral("Текст страницы восстановлен."));
    form_.Heads->setEnabled(true);
    form_.TitleKeyUp();
    form_.activateWindow();
}
