// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QTextLayout>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "page/line_store.h"

class QMenu;

namespace platform {

// A multi-line text box over a line store: it lays out and paints only the lines in view, one
// QTextLayout a line, wrapped at the box's width. The vertical scroll bar counts lines; the
// view itself scrolls by rows, so a wrapped line can be partly out of view. Positions are the
// store's: one for every UTF-16 character and one for every line separator.
class TextView : public QAbstractScrollArea, private page::LineStoreObserver {
    Q_OBJECT

public:
    TextView(page::LineStore& store, QWidget* parent);
    ~TextView() override;

    // Stops watching the store, for an owner that destroys the store before the view.
    void DetachStore();

    page::LineStore& Store() { return store_; }
    const page::LineStore& Store() const { return store_; }

    std::size_t CaretPosition() const { return caret_; }
    std::size_t AnchorPosition() const { return anchor_; }
    bool HasSelection() const { return caret_ != anchor_; }
    std::size_t SelectionStart() const { return std::min(caret_, anchor_); }
    std::size_t SelectionEnd() const { return std::max(caret_, anchor_); }
    // Puts the caret at `caret` with the selection reaching back to `anchor`.
    void SetSelection(std::size_t anchor, std::size_t caret);
    void SetCaret(std::size_t position) { SetSelection(position, position); }

    QString Text(std::size_t from, std::size_t to) const;
    QString SelectedText() const { return Text(SelectionStart(), SelectionEnd()); }
    // Replaces the characters [from, to) as the user's edit: undoable, the caret after it.
    void ReplaceRange(std::size_t from, std::size_t to, const QString& text);
    // Replaces the whole text, not as an edit: no undo leads back, the caret goes to the start.
    void ResetText(const QString& text);
    // Replaces the selection with the text, as typing does.
    void InsertText(const QString& text) { Type(text, false); }

    // Runs `change`, a change of the program's own that gives the text back as it was, at most
    // with a line break added at its end: the undo and redo history outlive it. When the text
    // does not come back, or `change` throws, the history is gone, as after any such change.
    void KeepHistoryThrough(const std::function<void()>& change);

    bool IsUndoAvailable() const { return !undo_.empty(); }
    bool IsRedoAvailable() const { return !redo_.empty(); }
    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void SelectAll();
    QMenu* CreateStandardContextMenu(QWidget* parent);

    // Where the characters at `position` are drawn, in the viewport's coordinates; an empty
    // rectangle when they are out of view.
    QRect CaretRect(std::size_t position) const;
    // The position nearest to a point of the viewport.
    std::size_t PositionAt(QPoint point) const;
    // Scrolls the least that brings the position into view.
    void EnsureVisible(std::size_t position);
    // The row of `position`'s line that holds it, as start and end positions (the end before
    // the row's last character when that is the line's separator).
    std::pair<std::size_t, std::size_t> RowAround(std::size_t position) const;
    // The first line in view and how many of its rows are above the view.
    int FirstLine() const { return firstLine_; }
    int FirstRow() const { return firstRow_; }

signals:
    void textChanged();
    void caretMoved();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    struct Edit {
        std::size_t at;
        std::u16string removed;
        std::u16string inserted;
        std::size_t caretBefore;
        std::size_t anchorBefore;
    };
    enum class Grouping { None, Typing, Erasing };

    // page::LineStoreObserver
    void TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) override;
    void TextReplaced() override;
    // Where the view's top row is to start after a change, as a position, when the change
    // reached its line; otherwise nullopt, with the top line renumbered past added lines.
    std::optional<std::size_t> TopAfterChange(std::size_t at, std::size_t removed,
                                              std::size_t inserted);

    std::shared_ptr<QTextLayout> LayoutOf(int line) const;
    QTextLayout* MakeLayout(int line) const;
    void ForgetLayouts() const;
    int TextWidth() const;
    int Margin() const { return 4; }
    qreal RowHeight() const;
    // The row that holds the column, in the line's layout.
    static int RowOf(const QTextLayout& layout, int column);
    // The vertical offset of the top of a line's row from the top of the viewport, for lines in
    // or just below the view; nullopt when it lies outside what the view could show.
    std::optional<qreal> TopOf(int line, int row) const;
    // Repaints the line where it is in view.
    void UpdateLine(int line);
    void ScrollToRow(int line, int row);
    void ScrollRows(int rows);
    // Steps to the next or the previous row of the text; false at its end or start.
    bool NextRow(int& line, int& row) const;
    bool PreviousRow(int& line, int& row) const;
    void UpdateScrollRange();
    void ClampScroll();
    int RowsInView() const;

    void ApplyEdit(std::size_t from, std::size_t to, std::u16string_view text, Grouping grouping);
    // Undoes or redoes an edit: `present` is what stands at its place now, `wanted` what goes
    // there; the caret and anchor end where given, within the text.
    // False, with the whole history dropped, when `present` no longer stands there.
    bool Replay(const Edit& edit, const std::u16string& present, const std::u16string& wanted,
                std::size_t caret, std::size_t anchor);
    void Type(const QString& text, bool overwrite);
    void EraseBackward(bool word);
    void EraseForward(bool word);
    void MoveCaret(std::size_t position, bool select);
    bool HandleMovement(QKeyEvent* event);
    bool HandleEditing(QKeyEvent* event);
    std::size_t NextCharacter(std::size_t position) const;
    std::size_t PreviousCharacter(std::size_t position) const;
    std::size_t NextWord(std::size_t position) const;
    std::size_t PreviousWord(std::size_t position) const;
    std::size_t VerticalMove(std::size_t position, int rows);
    std::pair<std::size_t, std::size_t> WordAround(std::size_t position) const;
    // The line holding `position`, with its line break.
    std::pair<std::size_t, std::size_t> LineAround(std::size_t position) const;
    std::pair<std::size_t, std::size_t> UnitAround(std::size_t position) const;
    void CaretChanged(std::size_t oldCaret, std::size_t oldAnchor);
    void PutSelectionOnX();
    void RestartBlink();
    void DragSelect(QPoint point);
    bool IsInSelection(QPoint point) const;

    page::LineStore& store_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    qreal wantedX_ = -1;
    int firstLine_ = 0;
    int firstRow_ = 0;
    int lastLine_ = 0;
    int lastRow_ = 0;
    // Whether lastLine_ and lastRow_ hold for the text and size now: a hidden view leaves them
    // until it is shown.
    bool scrollRangeKnown_ = false;
    std::size_t reportedSize_ = 0;
    int piecesSeen_ = 1;
    int wheelRemainder_ = 0;
    mutable std::unordered_map<int, std::shared_ptr<QTextLayout>> layouts_;
    std::vector<Edit> undo_;
    std::vector<Edit> redo_;
    Grouping grouping_ = Grouping::None;
    bool ownEdit_ = false;
    bool attached_ = true;
    bool settingScrollBar_ = false;
    bool caretShown_ = false;
    QBasicTimer blink_;
    QBasicTimer dragScroll_;
    QPoint dragPoint_;
    bool selecting_ = false;
    // What a drag selects after a double or triple click, and the word or line clicked.
    enum class Unit { Character, Word, Line };
    Unit dragUnit_ = Unit::Character;
    std::pair<std::size_t, std::size_t> unitAnchor_;
    QElapsedTimer sinceDoubleClick_;
    QPoint doubleClickPoint_;
    bool maybeDrag_ = false;
    QPoint pressPoint_;
    QString preedit_;
    QList<QInputMethodEvent::Attribute> preeditAttributes_;
    int preeditCaret_ = 0;
    std::optional<std::size_t> dropCaret_;
};

}  // namespace platform
