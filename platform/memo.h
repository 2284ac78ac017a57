// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <memory>

#include "page/line_store.h"
#include "page/store_lines.h"
#include "platform/ansi_text_codec.h"
#include "platform/text/text_view.h"

// A multi-line text box holding the page body, which lives in the page model's line store.
// Lines wrap at the box's width and never scroll sideways; Return inserts a line break and Tab
// moves the focus on. Alt with a letter types nothing.
class TMemo : public platform::TextView {
    Q_OBJECT

public:
    explicit TMemo(QWidget* parent) : TMemo(std::make_unique<page::LineStore>(), parent) {}
    // The store goes before the view's own destruction.
    ~TMemo() override { DetachStore(); }

private:
    // The store is made before the view that shows it.
    TMemo(std::unique_ptr<page::LineStore> store, QWidget* parent)
        : TextView(*store, parent),
          store_(std::move(store)),
          Lines(*store_, platform::AnsiTextCodec::Instance()) {
        // A disabled memo's text stays readable: darker than the style's faint grey.
        QPalette colours = palette();
        colours.setColor(QPalette::Disabled, QPalette::Text, QColor(0x60, 0x60, 0x60));
        setPalette(colours);
    }

    std::unique_ptr<page::LineStore> store_;

public:
    page::StoreLines Lines;

    // The text as the box shows it, each line break a '\n'.
    QString toPlainText() const { return Text(0, Store().Size()); }
    void setPlainText(const QString& text) { ResetText(text); }
    void clear() { Lines.Clear(); }
    // The number of pieces of the text: its line breaks and one.
    int blockCount() const { return Store().Pieces(); }

signals:
    void EnabledChanged();

protected:
    void changeEvent(QEvent* event) override {
        TextView::changeEvent(event);
        if (event->type() == QEvent::EnabledChange) emit EnabledChanged();
    }
};
