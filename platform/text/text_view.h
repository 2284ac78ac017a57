// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "page/edit_history.h"
#include "page/line_store.h"
#include "platform/text/line_layouts.h"

class QMenu;
class QTextLayout;

namespace platform {

// A multi-line text box over a line store: it lays out and paints only the lines in view, each
// wrapped at the box's width. The view and its vertical scroll bar move by rows, so a wrapped
// line can be partly out of view. Positions are the store's: one for every UTF-16 character
// and one for every line separator. What the user types reaches the store as edits of its
// undo history; any other change of the store is the program's own.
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
    void InsertText(const QString& text) { Type(text); }
    // Moves the selected text to `position` of the text as it stands, as a drag and drop within
    // the box does: one step of the history, the moved text selected.
    void MoveSelectionTo(std::size_t position);

    // Runs `change`, a change of the program's own that gives the text back as it was, at most
    // with a line break added at its end: the undo and redo history outlive it. When the text
    // does not come back, or `change` throws, the history is gone, as after any such change.
    void KeepHistoryThrough(const std::function<void()>& change);

    bool IsUndoAvailable() const { return history_.CanUndo(); }
    bool IsRedoAvailable() const { return history_.CanRedo(); }
    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    void SelectAll();
    QMenu* CreateStandardContextMenu(QWidget* parent);

    // Where the caret at `position` is drawn, in the viewport's coordinates; an empty rectangle
    // when it is out of view.
    QRect CaretRect(std::size_t position) const;
    // The position nearest to a point of the viewport; below the text, its end.
    std::size_t PositionAt(QPoint point) const;
    // Scrolls the least that brings the position into view.
    void EnsureVisible(std::size_t position);
    // The row that holds `position`, as start and end positions (the end before the row's last
    // character when that is the space it was wrapped at).
    std::pair<std::size_t, std::size_t> RowAround(std::size_t position) const;
    // The first line in view and the row of it at the view's top, counted in the line.
    int FirstLine() const { return top_.line; }
    int FirstRow() const;
    // What an input method is composing, shown at the caret.
    const QString& Preedit() const { return preedit_; }

    // Every way the view's state disagrees with itself or with the store, empty when none:
    // tests call it after every step.
    std::vector<std::string> CheckInvariants() const;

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
    using Join = page::EditHistory::Join;

    // page::LineStoreObserver
    void TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) override;
    void TextReplaced() override;

    // ---- places and geometry (text_view_geometry.cpp)
    int Margin() const { return 4; }
    void UpdateGeometry();
    int RowsInView() const;
    RowPlace PlaceOf(std::size_t position) const;
    // The place's row: its layout, held for as long as the row is used.
    struct Row {
        std::shared_ptr<const QTextLayout> layout;
        int index;
        std::size_t start;  // the position of the part's first character
    };
    Row RowAt(const RowPlace& place) const;
    qreal HeightOf(const RowPlace& place) const;
    std::size_t RowStart(const RowPlace& place) const;
    bool NextRow(RowPlace& place) const;
    bool PreviousRow(RowPlace& place) const;
    RowPlace LastRow() const;
    // The vertical offset of the top of a row from the top of the viewport, for rows from the
    // view's top down to a little below it; nullopt for rows above or further down.
    std::optional<qreal> TopOf(const RowPlace& place) const;
    // The column of a position in its row's layout, the preedit counted in.
    int ColumnInLayout(const RowPlace& place, std::size_t position) const;

    // ---- scrolling (text_view_scrolling.cpp)
    void SetTop(const RowPlace& place);
    void ScrollToRow(const RowPlace& place);
    void ScrollRows(int rows);
    void UpdateScrollRange();
    void ClampTop();
    void SyncScrollBar();
    void ScheduleScrollBarSync();
    void UpdateLine(int line);

    // ---- editing (text_view_editing.cpp)
    void ApplyEdit(std::size_t from, std::size_t to, std::u16string_view text, Join join);
    void AfterHistoryStep(const std::optional<page::EditHistory::Selection>& selection);
    void Type(const QString& text);
    void EraseBackward(bool word);
    void EraseForward(bool word);
    void MoveCaret(std::size_t position, bool select);
    void CaretChanged(std::size_t oldCaret, std::size_t oldAnchor);
    void PutSelectionOnX();
    void RestartBlink();

    // ---- caret movement (text_view_moves.cpp)
    bool HandleMovement(QKeyEvent* event);
    bool HandleEditing(QKeyEvent* event);
    std::size_t NextCharacter(std::size_t position) const;
    std::size_t PreviousCharacter(std::size_t position) const;
    std::size_t NextWord(std::size_t position) const;
    std::size_t PreviousWord(std::size_t position) const;
    std::size_t VerticalMove(std::size_t position, int rows);
    bool RightToLeft(std::size_t position) const;
    std::pair<std::size_t, std::size_t> WordAround(std::size_t position) const;
    // The line holding `position`, with its line break.
    std::pair<std::size_t, std::size_t> LineAround(std::size_t position) const;
    std::pair<std::size_t, std::size_t> UnitAround(std::size_t position) const;

    // ---- input (text_view_input.cpp)
    void DragSelect(QPoint point);
    bool IsInSelection(QPoint point) const;
    void FinishComposition();
    void SetPreedit(const QString& text, const QList<QInputMethodEvent::Attribute>& attributes);

    page::LineStore& store_;
    page::EditHistory history_;
    LineLayouts layouts_;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    qreal wantedX_ = -1;
    // The row at the view's top, and the position it starts at, which carries the top through
    // changes of the text.
    RowPlace top_;
    std::size_t topPosition_ = 0;
    // The last place the view may start at: from there on, the rest just fills the view.
    RowPlace lastStart_;
    // Whether lastStart_ holds for the text and size now: a hidden view leaves it until shown.
    bool scrollRangeKnown_ = false;
    bool settingScrollBar_ = false;
    bool scrollBarSyncPending_ = false;
    int linesSeen_ = 1;
    std::size_t reportedSize_ = 0;
    int wheelRemainder_ = 0;
    bool attached_ = true;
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
    // The selection a drag from this view carries, while the drag lasts.
    std::optional<std::pair<std::size_t, std::size_t>> dragged_;
};

}  // namespace platform
