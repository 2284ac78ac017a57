// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memo_lines.h"

#include <QtGui/private/qtextdocument_p.h>
#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "platform/ansi_codec.h"

namespace {

// Text goes between the document and bytes in pieces of about this many characters, so that
// no copy of the whole text is ever made.
constexpr int kPieceCharacters = 1 << 16;
constexpr std::size_t kPieceBytes = 1 << 16;

QString LineText(std::string_view line) {
    return platform::DecodeAnsi(line);
}

// The next piece of a normalised text: up to the last line break within the piece size, or,
// inside a longer line, a cut that never falls between the CR and the LF of a break.
std::string_view NextPiece(std::string_view rest) {
    if (rest.size() <= kPieceBytes) return rest;
    std::size_t lf = rest.rfind('\n', kPieceBytes - 1);
    if (lf != std::string_view::npos) return rest.substr(0, lf + 1);
    std::size_t cut = kPieceBytes;
    if (rest[cut - 1] == '\r') --cut;
    return rest.substr(0, cut);
}

}  // namespace

bool TMemoLines::LastPieceEmpty() const {
    return document_.lastBlock().length() <= 1;
}

int TMemoLines::Count() const {
    int breaks = document_.blockCount() - 1;
    return LastPieceEmpty() ? breaks : breaks + 1;
}

void TMemoLines::Insert(int index, std::string_view line) {
    if (index < 0) return;
    const int breaks = document_.blockCount() - 1;
    if (index <= breaks) {
        QTextCursor cursor(document_.findBlockByNumber(index));
        cursor.beginEditBlock();
        cursor.insertText(LineText(line));
        cursor.insertBlock();
        cursor.endEditBlock();
    } else if (index == breaks + 1 && !LastPieceEmpty()) {
        QTextCursor cursor(&document_);
        cursor.movePosition(QTextCursor::End);
        cursor.beginEditBlock();
        cursor.insertBlock();
        cursor.insertText(LineText(line));
        cursor.endEditBlock();
    }
}

void TMemoLines::Delete(int index) {
    const int breaks = document_.blockCount() - 1;
    if (index < 0 || index > breaks) return;
    QTextBlock block = document_.findBlockByNumber(index);
    QTextCursor cursor(&document_);
    cursor.setPosition(block.position());
    if (index < breaks) {
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else {
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    }
    if (cursor.hasSelection()) cursor.removeSelectedText();
}

std::string TMemoLines::Text() const {
    return platform::EncodeAnsi(document_.toRawText());
}

void TMemoLines::SetText(std::string_view text) {
    document_.setPlainText(platform::DecodeAnsi(text, platform::LineBreaks::AsNewlines));
}

void TMemoLines::Clear() {
    // Setting a text turns the undo history off and on again, which forgets it.
    document_.setPlainText(QString());
}

void TMemoLines::WriteText(page::file::ByteSink& sink) const {
    // The characters come straight from the document's own buffer, fragment after fragment, as
    // QTextDocument::toRawText() gathers them, but without a copy of the whole text. The public
    // calls that give a part of the text look every fragment up from the top of the document's
    // tree, which costs ten times the encoding on a large body. Fragments that follow each
    // other in the buffer, as a loaded text's do, are encoded as one run.
    const QTextDocumentPrivate* text = QTextDocumentPrivate::get(&document_);
    const QString buffer = text->buffer();
    platform::AnsiEncoder encoder;
    std::string bytes;
    bytes.reserve(2 * kPieceBytes);
    auto encodeRun = [&](qsizetype start, qsizetype size) {
        const QStringView run(buffer.constData() + start, size);
        for (qsizetype at = 0; at < size; at += kPieceCharacters) {
            encoder.Encode(run.mid(at, std::min<qsizetype>(kPieceCharacters, size - at)), bytes);
            if (bytes.size() >= kPieceBytes) {
                sink.Write(bytes);
                bytes.clear();
            }
        }
    };
    // Every fragment but the document's final paragraph separator.
    qsizetype left = document_.characterCount() - 1;
    qsizetype runStart = 0;
    qsizetype runSize = 0;
    for (auto fragment = text->begin(); fragment != text->end() && left > 0; ++fragment) {
        const qsizetype size = std::min<qsizetype>(fragment.value()->size_array[0], left);
        const qsizetype start = fragment.value()->stringPosition;
        if (start != runStart + runSize) {
            encodeRun(runStart, runSize);
            runStart = start;
            runSize = 0;
        }
        runSize += size;
        left -= size;
    }
    encodeRun(runStart, runSize);
    encoder.Finish(bytes);
    if (!bytes.empty()) sink.Write(bytes);
}

bool TMemoLines::Equals(std::string_view text) const {
    // Each CR LF is one separator in the document.
    const auto breaks = std::count(text.begin(), text.end(), '\n');
    if (static_cast<qsizetype>(text.size()) - breaks != document_.characterCount() - 1) {
        return false;
    }
    QTextCursor range(&document_);
    int at = 0;
    for (std::string_view rest = text; !rest.empty();) {
        std::string_view piece = NextPiece(rest);
        rest.remove_prefix(piece.size());
        QString decoded = platform::DecodeAnsi(piece, platform::LineBreaks::AsParagraphs);
        range.setPosition(at);
        range.setPosition(at + static_cast<int>(decoded.size()), QTextCursor::KeepAnchor);
        if (range.selectedText() != decoded) return false;
        at += static_cast<int>(decoded.size());
    }
    return true;
}

void TMemoLines::ApplyLoadedText(std::string_view text) {
    if (Equals(text)) return;
    // The text goes in piece by piece, as one edit with the undo history off, so that the
    // decoded text never exists beside the document's own copy and the memo is laid out once.
    const bool undo = document_.isUndoRedoEnabled();
    document_.setUndoRedoEnabled(false);
    {
        QTextCursor cursor(&document_);
        cursor.beginEditBlock();
        document_.clear();
        for (std::string_view rest = text; !rest.empty();) {
            std::string_view piece = NextPiece(rest);
            rest.remove_prefix(piece.size());
            cursor.insertText(platform::DecodeAnsi(piece, platform::LineBreaks::AsParagraphs));
        }
        cursor.endEditBlock();
    }
    document_.setUndoRedoEnabled(undo);
}
