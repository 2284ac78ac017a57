#include "platform/memo_layout.h"

#include <QFontMetrics>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <climits>

namespace {

// The area every view repaints when a change moves the paragraphs below it.
QRectF WholeDocument(const QTextDocument& document) {
    return QRectF(0., -document.documentMargin(), 1000000000., 1000000000.);
}

}  // namespace

bool TMemoLayout::LayOut(const QTextBlock& block) const {
    const QTextDocument& document = *this->document();
    const qreal margin = document.documentMargin();
    const QTextOption option = document.defaultTextOption();
    QTextLayout& layout = *block.layout();
    layout.setTextOption(option);

    qreal separatorSpace = 0;
    if (option.flags() & QTextOption::AddSpaceForLineAndParagraphSeparators) {
        separatorSpace = QFontMetrics(block.charFormat().font()).horizontalAdvance(QChar(0x21B5));
    }
    // The frame is exactly as wide as the text width the view set, as no paragraph widens it.
    const qreal textWidth = frameBoundingRect(nullptr).width();
    qreal lineWidth = textWidth > 0 ? textWidth : qreal(INT_MAX);
    lineWidth -= 2 * margin + separatorSpace;

    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(margin, height));
        height += line.height();
        if (line.leading() < 0) height += qCeil(line.leading());
    }
    layout.endLayout();

    const int lines = block.isVisible() ? layout.lineCount() : 0;
    if (lines == block.lineCount()) return false;
    const_cast<QTextBlock&>(block).setLineCount(lines);
    return true;
}

void TMemoLayout::ReportSizeLater() const {
    if (sizeReportPending_) return;
    sizeReportPending_ = true;
    auto* self = const_cast<TMemoLayout*>(this);
    QMetaObject::invokeMethod(
        self,
        [self] {
            self->sizeReportPending_ = false;
            emit self->documentSizeChanged(self->documentSize());
        },
        Qt::QueuedConnection);
}

QRectF TMemoLayout::blockBoundingRect(const QTextBlock& block) const {
    if (block.isValid() && block.layout()->lineCount() == 0 && LayOut(block)) ReportSizeLater();
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void TMemoLayout::documentChanged(int from, int charsRemoved, int charsAdded) {
    QTextDocument& document = *this->document();
    const QTextBlock first = document.findBlock(from);
    const QTextBlock last = document.findBlock(qMax(0, from + charsRemoved + charsAdded - 1));
    // A change inside one paragraph lays out that paragraph alone; any other change clears the
    // layouts it touched, and the paragraphs are laid out again as they are shown.
    if (first == last && document.blockCount() == blockCount_ && first.isValid() &&
        first.length() > 0) {
        const qreal oldHeight = blockBoundingRect(first).height();
        if (LayOut(first)) emit documentSizeChanged(documentSize());
        if (blockBoundingRect(first).height() == oldHeight) {
            emit updateBlock(first);
        } else {
            emit update(WholeDocument(document));
        }
        return;
    }
    QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
    blockCount_ = document.blockCount();
}
