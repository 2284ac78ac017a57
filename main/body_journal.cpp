// SPDX-License-Identifier: GPL-3.0-or-later
#include "main/body_journal.h"

#include <QDateTime>
#include <QFile>
#include <cstdio>
#include <ctime>
#include <exception>

#include "platform/ansi_codec.h"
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

// The document's text copied on the GUI thread, encoded as the memo's Lines.Text() encodes it
// on the worker.
TBodyJournal::TBodyJournal(TForm1& form)
    : TBodyJournal(form, [&form] {
          return
              [text = form.Heads->document()->toRawText()] { return platform::EncodeAnsi(text); };
      }) {}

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
    QObject::connect(form.Heads, &QPlainTextEdit::textChanged, writer,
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
