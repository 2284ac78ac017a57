#pragma once

#include <QPlainTextDocumentLayout>
#include <QTextBlock>

// The document layout of a memo that wraps its lines at its width. It lays each paragraph out
// as the plain-text layout does, but keeps no record of the widest paragraph: that record only
// sizes a sideways scroll bar, which a wrapping memo never has, and the plain-text layout
// renews it by visiting every paragraph of the document whenever the widest one shrinks, so a
// key typed in a long page would cost time in proportion to the page.
class TMemoLayout : public QPlainTextDocumentLayout {
public:
    explicit TMemoLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

    QRectF blockBoundingRect(const QTextBlock& block) const override;

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;

private:
    // Lays the paragraph out at the text width; says whether its number of lines changed.
    bool LayOut(const QTextBlock& block) const;
    // A paragraph laid out for the first time is asked for while the view measures or paints
    // itself; the view learns of its new height once that work is over.
    void ReportSizeLater() const;

    int blockCount_ = 1;
    mutable bool sizeReportPending_ = false;
};
