// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/edit_history.h"

#include <utility>

namespace page {

EditHistory::EditHistory(LineStore& store) : store_(store) {
    // Once registered, every store change reaches TextChanged or TextReplaced, which clear the
    // history unless the history made the change; the destructor unregisters.
    store_.AddObserver(this);
}

EditHistory::~EditHistory() {
    store_.RemoveObserver(this);
}

bool EditHistory::JoinsTop(std::size_t from, std::size_t to, std::u16string_view text,
                           Join join) const {
    // Only a top step holding one change, made with the same join kind as the last edit, can grow.
    if (join == Join::Never || join != lastJoin_ || undo_.empty()) return false;
    const Step& top = undo_.back();
    if (top.changes.size() != 1) return false;
    const Change& last = top.changes.front();
    // Typing joins an insert that removes nothing and sits at the end of what the last change
    // inserted: a change at 5 that inserted "ab" takes text typed at 7.
    if (join == Join::Typing) return from == to && last.at + last.inserted.size() == from;
    // Erasing joins a pure removal that touches an earlier pure removal, either just before it
    // (backspace) or at the same place (forward delete).
    return text.empty() && last.inserted.empty() && (to == last.at || from == last.at);
}

void EditHistory::Edit(std::size_t from, std::size_t to, std::u16string_view text, Selection before,
                       Join join) {
    // The end is clamped to the text; a reversed range, or an empty one with no text, records and
    // changes nothing.
    to = std::min(to, store_.Size());
    if (from > to || (from == to && text.empty())) return;
    std::u16string removed = store_.Copy(from, to);
    // A group's step is made at its first edit, so an empty group leaves none and the step keeps
    // that edit's selection.
    if (groupDepth_ > 0 && !groupStarted_) {
        undo_.push_back({{}, before});
        groupStarted_ = true;
    }
    if (groupDepth_ > 0) {
        undo_.back().changes.push_back({from, std::move(removed), std::u16string(text)});
    } else if (JoinsTop(from, to, text, join)) {
        Change& last = undo_.back().changes.front();
        if (join == Join::Typing) {
            last.inserted += text;
        } else if (to == last.at) {
            last.removed.insert(0, removed);
            last.at = from;
        } else {
            last.removed += removed;
        }
    } else {
        undo_.push_back({{{from, std::move(removed), std::u16string(text)}}, before});
    }
    redo_.clear();
    // Edits inside a group never join, and EndGroup resets lastJoin_, so the first edit after the
    // group does not join either.
    lastJoin_ = groupDepth_ > 0 ? Join::Never : join;
    // With recording_ set, the store's report of this change does not clear the history.
    recording_ = true;
    store_.Replace(from, to, text);
    recording_ = false;
}

void EditHistory::BeginGroup() {
    // Only the outermost BeginGroup starts a new step; nested ones just deepen the count.
    if (groupDepth_++ == 0) groupStarted_ = false;
}

void EditHistory::EndGroup() {
    if (groupDepth_ > 0 && --groupDepth_ == 0) lastJoin_ = Join::Never;
}

bool EditHistory::Holds(std::size_t at, const std::u16string& text) const {
    if (at + text.size() > store_.Size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (store_.At(at + i) != text[i]) return false;
    }
    return true;
}

void EditHistory::Put(std::size_t at, const std::u16string& present, const std::u16string& wanted) {
    recording_ = true;
    store_.Replace(at, at + present.size(), wanted);
    recording_ = false;
}

bool EditHistory::Replay(const Step& step, bool back) {
    const std::size_t count = step.changes.size();
    for (std::size_t done = 0; done < count; ++done) {
        // Going back walks the changes last to first, so each finds the text as it was right after
        // that change was made.
        const Change& change = step.changes[back ? count - 1 - done : done];
        const std::u16string& present = back ? change.inserted : change.removed;
        const std::u16string& wanted = back ? change.removed : change.inserted;
        if (Holds(change.at, present)) {
            Put(change.at, present, wanted);
            continue;
        }
        // Puts back what this replay changed already, the last first.
        while (done-- > 0) {
            const Change& made = step.changes[back ? count - 1 - done : done];
            Put(made.at, back ? made.removed : made.inserted, back ? made.inserted : made.removed);
        }
        return false;
    }
    return true;
}

std::optional<EditHistory::Selection> EditHistory::Undo() {
    lastJoin_ = Join::Never;
    if (undo_.empty()) return std::nullopt;
    Step step = std::move(undo_.back());
    undo_.pop_back();
    if (!Replay(step, true)) {
        Clear();
        return std::nullopt;
    }
    const Selection before = step.before;
    redo_.push_back(std::move(step));
    return before;
}

std::optional<EditHistory::Selection> EditHistory::Redo() {
    lastJoin_ = Join::Never;
    if (redo_.empty()) return std::nullopt;
    Step step = std::move(redo_.back());
    redo_.pop_back();
    if (!Replay(step, false)) {
        Clear();
        return std::nullopt;
    }
    // The caret goes after the last change's inserted text: a change at 4 that inserted "xy" gives
    // 6.
    const Change& last = step.changes.back();
    const std::size_t after = last.at + last.inserted.size();
    undo_.push_back(std::move(step));
    return Selection{after, after};
}

void EditHistory::Clear() {
    undo_.clear();
    redo_.clear();
    lastJoin_ = Join::Never;
    groupStarted_ = false;
}

void EditHistory::KeepThrough(const std::function<void()>& change) {
    const std::size_t size = store_.Size();
    // Recorded first, so that a separator added at the end still counts as giving the text back.
    const bool endsWithBreak = size > 0 && store_.At(size - 1) == LineStore::kSeparator;
    // The steps are held in locals, so if change throws they are destroyed and the history is
    // gone.
    std::vector<Step> undo = std::move(undo_);
    std::vector<Step> redo = std::move(redo_);
    Clear();
    ++keeping_;
    replacedWhileKept_ = false;
    struct Leave {
        int& keeping;
        ~Leave() { --keeping; }
    } leave{keeping_};
    change();
    const bool breakAdded =
        !endsWithBreak && store_.Size() == size + 1 && store_.At(size) == LineStore::kSeparator;
    // Only the size is compared: 100 characters not ending in a separator may come back as 101,
    // with a separator at index 100.
    if (replacedWhileKept_ || (store_.Size() != size && !breakAdded)) return;
    undo_ = std::move(undo);
    redo_ = std::move(redo);
}

void EditHistory::TextChanged(std::size_t, std::size_t, std::size_t) {
    // While keeping_ is set, KeepThrough judges the change itself after it returns.
    if (!recording_ && keeping_ == 0) Clear();
}

void EditHistory::TextReplaced() {
    // A whole replacement is remembered, so KeepThrough drops its saved history even if the size
    // comes back.
    if (keeping_ > 0) replacedWhileKept_ = true;
    if (!recording_) Clear();
}

bool EditHistory::NextUndoStands() const {
    if (undo_.empty()) return true;
    // The top step's last change is the one an undo replays first.
    const Change& last = undo_.back().changes.back();
    return Holds(last.at, last.inserted);
}

bool EditHistory::NextRedoStands() const {
    if (redo_.empty()) return true;
    const Change& first = redo_.back().changes.front();
    return Holds(first.at, first.removed);
}

}  // namespace page
