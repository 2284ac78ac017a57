// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTextDocument>

#include "page/body_lines.h"
#include "platform/document_runs.h"

// The line list of a memo, working on the memo's own document: its blocks are the pieces of
// the body's text, so every operation gives exactly what the byte model gives.
class TMemoLines : public page::BodyLines {
public:
    // `route` is how the text is read for saving and comparing; tests try both.
    explicit TMemoLines(QTextDocument& document,
                        platform::DocumentRoute route = platform::DocumentRouteForThisQt())
        : document_(document), route_(route) {}

    int Count() const override;
    void Insert(int index, std::string_view line) override;
    void Delete(int index) override;
    std::string Text() const override;
    void SetText(std::string_view text) override;
    // Empties the body in one operation and forgets the undo history with it, so that nothing
    // of the old text stays in memory.
    void Clear();
    // Streams the text piece by piece, with no copy of the whole text. Public, so that the
    // streaming tests can watch the pieces.
    void WriteText(page::file::ByteSink& sink) const override;

protected:
    void ApplyLoadedText(std::string_view text) override;

private:
    bool LastPieceEmpty() const;
    // Whether the document's text is the normalised text.
    bool Equals(std::string_view text) const;

    QTextDocument& document_;
    platform::DocumentRoute route_;
};
