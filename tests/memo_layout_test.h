#pragma once

#include <QObject>

// The memo lays its paragraphs out itself; it must place every line where a stock
// QPlainTextEdit with the same settings places it, and keep the scroll range right as the
// text changes.
class MemoLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void linesAsInAStockEdit_data();
    void linesAsInAStockEdit();
    void editsAsInAStockEdit_data();
    void editsAsInAStockEdit();
    void resizingAsInAStockEdit();
};
