// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/memo_lines.h"

#include <QTextBlock>
#include <QTextCursor>
#include <algorithm>

#include "platform/ansi_codec.h"
#include "platform/document_runs.h"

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
    platform::AnsiEncoder encoder;
    std::string bytes;
    bytes.reserve(2 * kPieceBytes);
    platform::ForEachRun(document_, route_, [&](QStringView run) {
        for (qsizetype at = 0; at < run.size(); at += kPieceCharacters) {
            encoder.Encode(run.mid(at, std::min<qsizetype>(kPieceCharacters, run.size() - at)),
                           bytes);
            if (bytes.size() >= kPieceBytes) {
                sink.Write(bytes);
                bytes.clear();
            }
        }
        return true;
    });
    encoder.Finish(bytes);
    if (!bytes.empty()) sink.Write(bytes);
}

bool TMemoLines::Equals(std::string_view text) const {
    // Each byte is one character of the document, and each CR LF one separator, so the text
    // has as many bytes as the document has characters, or up to twice as many. Only a text in
    // that range is worth counting its breaks.
    const auto bytes = static_cast<qsizetype>(text.size());
    const qsizetype characters = document_.characterCount() - 1;
    if (bytes < characters || bytes > 2 * characters) return false;
    if (bytes - std::count(text.begin(), text.end(), '\n') != characters) return false;
    // The document's runs and the text's decoded pieces are compared as they come, whatever
    // their sizes.
    std::string_view rest = text;
    QString decoded;
    qsizetype at = 0;
    const bool same = platform::ForEachRun(document_, route_, [&](QStringView run) {
        while (!run.isEmpty()) {
            if (at == decoded.size()) {
                if (rest.empty()) return false;
                std::string_view piece = NextPiece(rest);
                rest.remove_prefix(piece.size());
                decoded = platform::DecodeAnsi(piece, platform::LineBreaks::AsParagraphs);
                at = 0;
            }
            const qsizetype size = std::min(run.size(), decoded.size() - at);
            if (run.first(size) != QStringView(decoded).mid(at, size)) return false;
            run = run.sliced(size);
            at += size;
        }
        return true;
    });
    return same && rest.empty() && at == decoded.size();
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
