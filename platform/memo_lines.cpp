#include "platform/memo_lines.h"

#include <QTextBlock>
#include <QTextCursor>

#include "platform/ansi_codec.h"

namespace {

QString LineText(std::string_view line) {
    return platform::DecodeAnsi(line);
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

void TMemoLines::ApplyLoadedText(std::string_view text) {
    QString loaded = platform::DecodeAnsi(text, platform::LineBreaks::AsParagraphs);
    // The document's text is as long as its characters and separators, less the final one.
    if (loaded.size() == document_.characterCount() - 1 && loaded == document_.toRawText()) {
        return;
    }
    document_.setPlainText(loaded);
}
