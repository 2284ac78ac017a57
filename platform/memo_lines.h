#pragma once

#include <QTextCursor>
#include <QTextDocument>

#include "page/body_lines.h"

// The line list of a memo, working on the memo's own document: its blocks are the pieces of
// the body's text, so every operation gives exactly what the byte model gives.
class TMemoLines : public page::BodyLines {
public:
    explicit TMemoLines(QTextDocument& document) : document_(document) {}

    // Groups the operations made while it lives into one edit of the document, which is laid
    // out once at its end.
    class Update {
    public:
        explicit Update(TMemoLines& lines) : cursor_(&lines.document_) { cursor_.beginEditBlock(); }
        ~Update() { cursor_.endEditBlock(); }
        Update(const Update&) = delete;
        Update& operator=(const Update&) = delete;

    private:
        QTextCursor cursor_;
    };

    int Count() const override;
    void Insert(int index, std::string_view line) override;
    void Delete(int index) override;
    std::string Text() const override;
    void SetText(std::string_view text) override;

protected:
    void ApplyLoadedText(std::string_view text) override;

private:
    bool LastPieceEmpty() const;

    QTextDocument& document_;
};
