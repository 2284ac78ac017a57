// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLabel>
#include <algorithm>

// A label that sizes itself to its text, keeping its left and top edges; it takes no focus.
class TLabel : public QLabel {
    Q_OBJECT

public:
    explicit TLabel(QWidget* parent) : QLabel(parent) {
        setFocusPolicy(Qt::NoFocus);
        setTextFormat(Qt::PlainText);
    }

    void SetCaption(const QString& caption) {
        setText(caption);
        AutoSize();
    }
    void SetWordWrap(bool wrap) {
        setWordWrap(wrap);
        AutoSize();
    }

private:
    void AutoSize() {
        if (wordWrap()) {
            // Wider where the face in use cannot fit the longest word, so that nothing is cut.
            int widest = width();
            for (const QString& word : text().split(u' ', Qt::SkipEmptyParts)) {
                widest = std::max(widest, fontMetrics().horizontalAdvance(word));
            }
            resize(widest, heightForWidth(widest));
        } else {
            resize(sizeHint());
        }
    }
};
