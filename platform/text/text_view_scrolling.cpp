// SPDX-License-Identifier: GPL-3.0-or-later
// The view's top row, the range it may take, and the vertical scroll bar, which counts rows.
#include <QGuiApplication>
#include <QInputMethod>
#include <QScrollBar>
#include <QTextLayout>

#include "platform/text/text_view.h"

namespace platform {

void TextView::SetTop(const RowPlace& place) {
    top_ = place;
    topPosition_ = RowStart(place);
}

void TextView::ClampTop() {
    if (scrollRangeKnown_ && top_ > lastStart_) SetTop(lastStart_);
}

void TextView::ScrollToRow(const RowPlace& place) {
    const RowPlace old = top_;
    SetTop(place);
    ClampTop();
    if (top_ == old) return;
    SyncScrollBar();
    viewport()->update();
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

void TextView::ScrollRows(int rows) {
    RowPlace place = top_;
    for (; rows > 0; --rows) {
        if (scrollRangeKnown_ && place >= lastStart_) break;
        if (!NextRow(place)) break;
    }
    for (; rows < 0 && PreviousRow(place); ++rows) {
    }
    ScrollToRow(place);
}

void TextView::UpdateScrollRange() {
    // A hidden view lays out nothing: it takes its range when shown, at the size it shows at.
    scrollRangeKnown_ = isVisible();
    if (!scrollRangeKnown_) return;
    // The last place the view may start at: from there on, the rest just fills the view.
    const qreal room = viewport()->height() - 2 * Margin();
    RowPlace place = LastRow();
    lastStart_ = place;
    qreal height = 0;
    do {
        height += HeightOf(place);
        if (height > room) break;
        lastStart_ = place;
    } while (PreviousRow(place));
    ClampTop();
    SyncScrollBar();
}

void TextView::SyncScrollBar() {
    scrollBarSyncPending_ = false;
    if (!scrollRangeKnown_) return;
    QScrollBar* bar = verticalScrollBar();
    settingScrollBar_ = true;
    bar->setRange(0, static_cast<int>(layouts_.IndexOf(lastStart_)));
    bar->setPageStep(RowsInView());
    if (!bar->isSliderDown()) bar->setValue(static_cast<int>(layouts_.IndexOf(top_)));
    settingScrollBar_ = false;
}

void TextView::ScheduleScrollBarSync() {
    if (scrollBarSyncPending_) return;
    scrollBarSyncPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (scrollBarSyncPending_) SyncScrollBar();
        },
        Qt::QueuedConnection);
}

void TextView::scrollContentsBy(int, int) {
    if (settingScrollBar_) return;
    // The bar was moved by the user, by its arrows, its trough or its slider.
    SetTop(layouts_.PlaceAtRow(verticalScrollBar()->value()));
    ClampTop();
    if (layouts_.IndexOf(top_) != verticalScrollBar()->value()) SyncScrollBar();
    viewport()->update();
}

void TextView::UpdateLine(int line) {
    if (line < top_.line) return;
    const int parts = layouts_.Parts(line);
    std::optional<qreal> top =
        line == top_.line ? std::optional<qreal>(Margin()) : TopOf({line, 0, 0});
    if (!top) return;
    if (line == top_.line) {
        *top -= RowAt(top_).layout->lineAt(top_.row).y();
    }
    qreal height = 0;
    for (int part = 0; part < parts; ++part) {
        const auto layout = layouts_.Layout(line, part);
        const QTextLine last = layout->lineAt(layout->lineCount() - 1);
        height += last.y() + last.height();
    }
    viewport()->update(QRectF(0, *top, viewport()->width(), height).toAlignedRect());
}

}  // namespace platform
