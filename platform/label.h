#pragma once

#include <QLabel>

// A label that sizes itself to its text, keeping its left and top edges; it takes no focus.
class TLabel : public QLabel {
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
            resize(width(), heightForWidth(width()));
        } else {
            resize(sizeHint());
        }
    }
};
