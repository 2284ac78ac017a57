// SPDX-License-Identifier: GPL-3.0-or-later
// The caret and the selection, and the user's edits through the undo history.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMenu>
#include <QStyleHints>

#include "platform/text/store_text.h"
#include "platform/text/text_view.h"

namespace platform {

// Any composition is finished first, so its committed text is in the store before the new range is
// applied. Both ends are clamped to the size, and the anchor may lie after the caret. CloseStep
// keeps the next typing from joining the undo step before this move.
void TextView::SetSelection(std::size_t anchor, std::size_t caret) {
    FinishComposition();
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    anchor_ = std::min(anchor, store_.Size());
    caret_ = std::min(caret, store_.Size());
    history_.CloseStep();
    wantedX_ = -1;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

// With select the anchor stays put and the selection stretches to the new caret; without it the
// selection collapses onto the caret. Unlike SetSelection, wantedX_ is left as it is.
void TextView::MoveCaret(std::size_t position, bool select) {
    FinishComposition();
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    caret_ = std::min(position, store_.Size());
    if (!select) anchor_ = caret_;
    history_.CloseStep();
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

void TextView::CaretChanged(std::size_t oldCaret, std::size_t oldAnchor) {
    // Nothing changed: no repaint, no signal and no accessibility event.
    if (oldCaret == caret_ && oldAnchor == anchor_) return;
    RestartBlink();
    if (!viewport()->isVisible()) {
        // Nothing is on screen to repaint: the first paint lays out what it shows.
    } else if (oldCaret == oldAnchor && !HasSelection() && preedit_.isEmpty()) {
        // Only the caret moved: its old and new places are repainted.
        for (std::size_t position : {oldCaret, caret_}) {
            const QRect rect = CaretRect(std::min(position, store_.Size()));
            // The strip is widened by 4 pixels on each side of the one-pixel caret rect.
            if (!rect.isEmpty()) viewport()->update(rect.adjusted(-4, 0, 4, 0));
        }
    } else {
        viewport()->update();
    }
    emit caretMoved();
    // The input method only needs the new caret place while this view has the focus.
    if (hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (!QAccessible::isActive()) return;
    // As Qt's own text controls: a caret that moved is told, and a selection that is or was
    // there is told as well.
    if (oldCaret != caret_) {
        QAccessibleTextCursorEvent event(this, static_cast<int>(caret_));
        QAccessible::updateAccessibility(&event);
    }
    // A selection that was there and is now gone is still reported, as an empty range at the
    // caret, so that readers drop it.
    if (HasSelection() || oldCaret != oldAnchor) {
        QAccessibleTextSelectionEvent event(this, static_cast<int>(SelectionStart()),
                                            static_cast<int>(SelectionEnd()));
        event.setCursorPosition(static_cast<int>(caret_));
        QAccessible::updateAccessibility(&event);
    }
}

// An empty replacement with no text does nothing and records no step. The selection before the
// edit goes into the history so that undo can bring it back. The caret then lands after the
// inserted text: replacing [2, 5) with "xy" leaves the caret and the anchor at 4.
void TextView::ApplyEdit(std::size_t from, std::size_t to, std::u16string_view text, Join join) {
    if (from == to && text.empty()) return;
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    history_.Edit(from, to, text, {anchor_, caret_}, join);
    caret_ = anchor_ = from + text.size();
    wantedX_ = -1;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

void TextView::AfterHistoryStep(const std::optional<page::EditHistory::Selection>& selection) {
    // No selection back from the history means there was no step to undo or redo.
    if (!selection) return;
    const std::size_t oldCaret = caret_;
    const std::size_t oldAnchor = anchor_;
    // The stored selection is clamped because the text it belonged to may be longer than the
    // current one.
    caret_ = std::min(selection->caret, store_.Size());
    anchor_ = std::min(selection->anchor, store_.Size());
    wantedX_ = -1;
    CaretChanged(oldCaret, oldAnchor);
    EnsureVisible(caret_);
}

void TextView::ReplaceRange(std::size_t from, std::size_t to, const QString& text) {
    FinishComposition();
    // The end is clamped to the size and the start to the end, so (8, 3) on a text of 5 becomes an
    // insertion at 3. Join::Never makes each call its own undo step.
    to = std::min(to, store_.Size());
    from = std::min(from, to);
    ApplyEdit(from, to, AsStoreText(text), Join::Never);
}

void TextView::ResetText(const QString& text) {
    // The store is changed directly, bypassing history_, so this replacement is not an undoable
    // step.
    store_.Clear();
    store_.Insert(0, AsStoreText(text));
    SetCaret(0);
}

void TextView::Type(const QString& text) {
    const std::u16string characters = AsStoreText(text);
    // Empty text still goes on when there is a selection: typing nothing over it deletes it.
    if (characters.empty() && !HasSelection()) return;
    // Text with a line break gets Join::Never instead of joining the run of typing before it.
    const bool breaks = characters.find(page::LineStore::kSeparator) != std::u16string::npos;
    ApplyEdit(SelectionStart(), SelectionEnd(), characters, breaks ? Join::Never : Join::Typing);
}

void TextView::EraseBackward(bool word) {
    if (HasSelection()) {
        ApplyEdit(SelectionStart(), SelectionEnd(), {}, Join::Never);
        return;
    }
    if (caret_ == 0) return;
    std::size_t from = caret_ - 1;
    if (word) {
        from = PreviousWord(caret_);
    } else if (from > 0 && QChar::isLowSurrogate(store_.At(from)) &&
               QChar::isHighSurrogate(store_.At(from - 1))) {
        --from;
    }
    ApplyEdit(from, caret_, {}, word ? Join::Never : Join::Erasing);
}

void TextView::EraseForward(bool word) {
    if (HasSelection()) {
        ApplyEdit(SelectionStart(), SelectionEnd(), {}, Join::Never);
        return;
    }
    if (caret_ >= store_.Size()) return;
    const std::size_t to = word ? NextWord(caret_) : NextCharacter(caret_);
    ApplyEdit(caret_, to, {}, word ? Join::Never : Join::Erasing);
}

void TextView::MoveSelectionTo(std::size_t position) {
    const std::size_t start = SelectionStart();
    const std::size_t end = SelectionEnd();
    // An empty selection, or a target inside it, leaves the text as it is.
    if (start == end || (position >= start && position <= end)) return;
    const std::u16string text = store_.Copy(start, end);
    // Removing the text first shifts a later target left by its length: moving "abc" at [2, 5) to
    // 10 inserts it at 7, where the old position 10 now is.
    const std::size_t at = position > end ? position - text.size() : position;
    // The group makes the removal and the insertion a single undo step.
    history_.BeginGroup();
    ApplyEdit(start, end, {}, Join::Never);
    ApplyEdit(at, at, text, Join::Never);
    history_.EndGroup();
    SetSelection(at, at + text.size());
}

void TextView::Undo() {
    FinishComposition();
    AfterHistoryStep(history_.Undo());
}

void TextView::Redo() {
    FinishComposition();
    AfterHistoryStep(history_.Redo());
}

void TextView::KeepHistoryThrough(const std::function<void()>& change) {
    FinishComposition();
    history_.KeepThrough(change);
}

void TextView::Copy() {
    if (HasSelection()) QGuiApplication::clipboard()->setText(SelectedText());
}

void TextView::Cut() {
    if (!HasSelection()) return;
    Copy();
    ApplyEdit(SelectionStart(), SelectionEnd(), {}, Join::Never);
}

void TextView::Paste() {
    const std::u16string text = AsStoreText(QGuiApplication::clipboard()->text());
    if (!text.empty()) ApplyEdit(SelectionStart(), SelectionEnd(), text, Join::Never);
}

void TextView::DeleteSelection() {
    if (HasSelection()) ApplyEdit(SelectionStart(), SelectionEnd(), {}, Join::Never);
}

void TextView::SelectAll() {
    SetSelection(0, store_.Size());
    PutSelectionOnX();
}

void TextView::PutSelectionOnX() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Only platforms with a selection clipboard get it; elsewhere nothing is put anywhere.
    if (HasSelection() && clipboard->supportsSelection()) {
        clipboard->setText(SelectedText(), QClipboard::Selection);
    }
}

void TextView::RestartBlink() {
    // The caret is shown at once, so it stays visible right after a move.
    caretShown_ = true;
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (hasFocus() && flash > 0) {
        // The timer fires twice per flash period, once to hide the caret and once to show it; a
        // flash time of 0 or less stops blinking with the caret left shown.
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
}

QMenu* TextView::CreateStandardContextMenu(QWidget* parent) {
    // Qt's own entries, with the texts of its own text controls so that its translations apply.
    auto tr = [](const char* text) {
        return QCoreApplication::translate("QWidgetTextControl", text);
    };
    auto shortcut = [](QKeySequence::StandardKey key) {
        // The shortcut follows a tab, where menus show it right-aligned; nothing is added when the
        // application hides shortcuts in context menus or the key has no sequence on this
        // platform.
        if (QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus))
            return QString();
        const QString keys = QKeySequence(key).toString(QKeySequence::NativeText);
        return keys.isEmpty() ? QString() : u'\t' + keys;
    };
    // The menu has the given parent; the caller decides when it is deleted.
    auto* menu = new QMenu(parent);
    QAction* action =
        menu->addAction(tr("&Undo") + shortcut(QKeySequence::Undo), this, &TextView::Undo);
    action->setEnabled(IsUndoAvailable());
    action->setObjectName(QStringLiteral("edit-undo"));
    action = menu->addAction(tr("&Redo") + shortcut(QKeySequence::Redo), this, &TextView::Redo);
    action->setEnabled(IsRedoAvailable());
    action->setObjectName(QStringLiteral("edit-redo"));
    menu->addSeparator();
    action = menu->addAction(tr("Cu&t") + shortcut(QKeySequence::Cut), this, &TextView::Cut);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-cut"));
    action = menu->addAction(tr("&Copy") + shortcut(QKeySequence::Copy), this, &TextView::Copy);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-copy"));
    action = menu->addAction(tr("&Paste") + shortcut(QKeySequence::Paste), this, &TextView::Paste);
    // Paste is enabled only when the clipboard holds text right now.
    action->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    action->setObjectName(QStringLiteral("edit-paste"));
    action = menu->addAction(tr("Delete"), this, &TextView::DeleteSelection);
    action->setEnabled(HasSelection());
    action->setObjectName(QStringLiteral("edit-delete"));
    menu->addSeparator();
    action = menu->addAction(tr("Select All") + shortcut(QKeySequence::SelectAll), this,
                             &TextView::SelectAll);
    action->setEnabled(store_.Size() > 0);
    action->setObjectName(QStringLiteral("select-all"));
    return menu;
}

}  // namespace platform
