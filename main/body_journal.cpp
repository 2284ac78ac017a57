// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/body_journal.h"

#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>

#include "page/char_array.h"
#include "page/store_lines.h"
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
    page::CharArray characters;
    std::size_t size = 0;
};

// The memo's characters copied on the GUI thread, which is one memory copy, and encoded as
// Lines.Text() encodes them on the worker. The copy's array is used again for the next
// snapshot once the worker is done with it, so that a large body's snapshot finds its pages
// already mapped instead of faulting in fresh ones every time.
TBodyJournal::BodyBytes MemoCharacters(TForm1& form) {
    auto kept = std::make_shared<std::shared_ptr<CharacterCopy>>();
    return [&form, kept] {
        const page::LineStore& store = form.Heads->Store();
        std::shared_ptr<CharacterCopy>& copy = *kept;
        if (!copy || copy.use_count() > 1 || copy->characters.Capacity() < store.Size()) {
            copy = std::make_shared<CharacterCopy>();
            copy->characters = page::CharArray(store.Size() + store.Size() / 8 + 4096);
        }
        char16_t* const out = copy->characters.Data();
        std::size_t size = 0;
        store.ForEachRun(0, store.Size(), [&](std::u16string_view run) {
            std::memcpy(out + size, run.data(), run.size() * sizeof(char16_t));
            size += run.size();
        });
        copy->size = size;
        return std::function<std::string()>([copy] {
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
    form_.Heads->setEnabled(true);
    form_.TitleKeyUp();
    form_.activateWindow();
}
