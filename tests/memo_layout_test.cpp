/*
 * Compares a TMemo with a stock QPlainTextEdit that is given the same wrapping and scroll bar
 * settings, both shown at the same size. Each test fills both with the same text, then applies the
 * same edits or resizes to each. CompareLayouts then lists every paragraph of both documents with
 * its height and line count, plus each line's start, length and y, and requires the two lists and
 * the vertical scroll ranges to be equal. The texts and the edit lambdas come from QTest _data
 * tables.
 */
#include "tests/memo_layout_test.h"

#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <functional>
#include <memory>

#include "platform/memo.h"

namespace {

// A memo and a stock edit with the memo's wrapping and scroll bars, side by side.
struct Pair {
    // Both widgets are shown so their documents are laid out at the same 300x160 size. Only the
    // stock edit gets explicit settings, which are the ones the memo must already have.
    Pair() : memo(new TMemo(nullptr)), stock(new QPlainTextEdit) {
        stock->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        stock->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        stock->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        stock->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        for (QPlainTextEdit* edit : Both()) {
            edit->resize(300, 160);
            edit->show();
        }
    }
    std::vector<QPlainTextEdit*> Both() const { return {memo.get(), stock.get()}; }

    // Both widgets are parentless top-level windows owned here and deleted with the Pair.
    std::unique_ptr<TMemo> memo;
    std::unique_ptr<QPlainTextEdit> stock;
};

// Every line of every paragraph, with its place; each paragraph is laid out first.
QStringList LinesOf(QPlainTextEdit& edit) {
    QStringList lines;
    QAbstractTextDocumentLayout& layout = *edit.document()->documentLayout();
    for (QTextBlock block = edit.document()->firstBlock(); block.isValid(); block = block.next()) {
        // Asking for blockBoundingRect makes the layout lay the block out, so lineCount and lineAt
        // below read a finished layout.
        const QRectF bounds = layout.blockBoundingRect(block);
        lines << QString("paragraph %1: height %2, %3 lines")
                     .arg(block.blockNumber())
                     .arg(bounds.height())
                     .arg(block.lineCount());
        for (int i = 0; i < block.layout()->lineCount(); ++i) {
            const QTextLine line = block.layout()->lineAt(i);
            lines << QString("  from %1, %2 characters, at %3")
                         .arg(line.textStart())
                         .arg(line.textLength())
                         .arg(line.y());
        }
    }
    return lines;
}

void CompareLayouts(Pair& pair) {
    // Delivers pending layout and resize events before either layout is read.
    QCoreApplication::processEvents();
    QCOMPARE(LinesOf(*pair.memo), LinesOf(*pair.stock));
    QCOMPARE(pair.memo->document()->lineCount(), pair.stock->document()->lineCount());
    // The view hears of paragraphs laid out while it painted once that paint is over.
    QTRY_COMPARE(pair.memo->verticalScrollBar()->maximum(),
                 pair.stock->verticalScrollBar()->maximum());
}

// Long enough to wrap over several lines at every width the tests use.
const QString kLong =
    "Этот абзац достаточно длинный, чтобы занять несколько строк в узком окне, and it mixes "
    "Latin words with Cyrillic ones.";

}  // namespace

void MemoLayoutTest::linesAsInAStockEdit_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("short lines") << QString("one\ntwo\nthree");
    QTest::newRow("wrapped paragraphs") << kLong + "\n\n" + kLong + "\n" + kLong;
    // 200 x's offer no break point, so WrapAtWordBoundaryOrAnywhere has to split the word itself.
    QTest::newRow("word wider than the box") << QString("x").repeated(200) + "\nend";
    QTest::newRow("tabs and spaces") << QString("\tindented\t\ttext   with  gaps\n   ");
    // Forty wrapped paragraphs overflow the 160-pixel box, which gives a non-zero scroll range to
    // compare.
    QTest::newRow("more than a screenful") << (kLong + "\n").repeated(40);
}

void MemoLayoutTest::linesAsInAStockEdit() {
    QFETCH(QString, text);
    Pair pair;
    for (QPlainTextEdit* edit : pair.Both()) edit->setPlainText(text);
    CompareLayouts(pair);
}

void MemoLayoutTest::editsAsInAStockEdit_data() {
    using Edit = std::function<void(QPlainTextEdit*)>;
    QTest::addColumn<Edit>("edit");
    // Each lambda runs once on each edit, after both hold the same starting text and have the
    // focus.
    QTest::newRow("typing wraps the line") << Edit([](QPlainTextEdit* edit) {
        QTest::keyClicks(edit, "typing until the line no longer fits in the box");
    });
    QTest::newRow("backspace joins wrapped lines") << Edit([](QPlainTextEdit* edit) {
        edit->moveCursor(QTextCursor::End);
        // From the end, 60 backspaces remove the break of the trailing empty paragraph and the end
        // of the last long paragraph, so its wrapped lines shrink.
        for (int i = 0; i < 60; ++i) QTest::keyClick(edit, Qt::Key_Backspace);
    });
    QTest::newRow("return splits a paragraph") << Edit([](QPlainTextEdit* edit) {
        edit->moveCursor(QTextCursor::Down);
        for (int i = 0; i < 20; ++i) QTest::keyClick(edit, Qt::Key_Right);
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::newRow("typing in the first line") << Edit([](QPlainTextEdit* edit) {
        edit->moveCursor(QTextCursor::Start);
        QTest::keyClicks(edit, "ab");
        QTest::keyClick(edit, Qt::Key_Backspace);
    });
    QTest::newRow("undo after a paste") << Edit([](QPlainTextEdit* edit) {
        edit->moveCursor(QTextCursor::End);
        edit->insertPlainText(kLong + "\n" + kLong);
        // Undo takes the whole insertion back, so the layouts are compared after a large change
        // and its reversal.
        edit->undo();
    });
    QTest::newRow("everything deleted") << Edit([](QPlainTextEdit* edit) {
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
    });
}

void MemoLayoutTest::editsAsInAStockEdit() {
    using Edit = std::function<void(QPlainTextEdit*)>;
    QFETCH(Edit, edit);
    Pair pair;
    for (QPlainTextEdit* each : pair.Both()) {
        each->setPlainText("short\n" + kLong + "\n" + (kLong + "\n").repeated(12));
        each->setFocus();
    }
    CompareLayouts(pair);
    for (QPlainTextEdit* each : pair.Both()) edit(each);
    CompareLayouts(pair);
    // Apart from layout, the same keys must also leave both widgets with the same text.
    QCOMPARE(pair.memo->toPlainText(), pair.stock->toPlainText());
}

void MemoLayoutTest::resizingAsInAStockEdit() {
    Pair pair;
    for (QPlainTextEdit* edit : pair.Both()) edit->setPlainText((kLong + "\n").repeated(10));
    CompareLayouts(pair);
    // Narrow, wide and very narrow widths; at 90 pixels most lines hold a single word or a piece
    // of one.
    for (int width : {180, 520, 90}) {
        for (QPlainTextEdit* edit : pair.Both()) edit->resize(width, 200);
        CompareLayouts(pair);
    }
}
