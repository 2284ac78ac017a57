// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page/line_store.h"

namespace page {

// The user's edits of a line store, undone and redone step by step. The user's edits reach the
// store through the history, which records them; every other change of the store is the
// program's own and is not recorded. Such a change ends the history, since an undo replayed
// over other text would write into the wrong place, unless it is made inside KeepThrough and
// gives the text back.
class EditHistory : private LineStoreObserver {
public:
    // Where the selection's two ends were, or are to be put.
    struct Selection {
        std::size_t anchor = 0;
        std::size_t caret = 0;
        bool operator==(const Selection&) const = default;
    };
    // How an edit joins the step before it: characters typed, or erased one by one, go on the
    // same step while each follows the one before.
    enum class Join { Never, Typing, Erasing };

    explicit EditHistory(LineStore& store);
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Replaces [from, to) with `text` as the user's edit; `before` is the selection an undo of
    // it puts back.
    void Edit(std::size_t from, std::size_t to, std::u16string_view text, Selection before,
              Join join);
    // The edits made until EndGroup are one step, undone and redone as one.
    void BeginGroup();
    void EndGroup();
    // The next edit starts a step of its own: the caret has moved.
    void CloseStep() { lastJoin_ = Join::Never; }

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    // Takes back the last step and gives the selection to put back; nullopt when there is none,
    // or when the text no longer holds what the step left, and then the whole history is gone.
    std::optional<Selection> Undo();
    // Makes the last step undone again; the caret goes after what it inserted.
    std::optional<Selection> Redo();
    void Clear();

    // Runs `change`, a change of the program's own that gives the text back as it was, at most
    // with a line break added at its end: the history outlives it. When the text does not come
    // back, or `change` throws, the history is gone, as after any such change.
    void KeepThrough(const std::function<void()>& change);

    // Whether the store's change being told now was made by the history (an edit, an undo or a
    // redo) rather than by the program.
    bool Recording() const { return recording_; }
    // Whether the text holds what the step an undo, or a redo, would take back.
    bool NextUndoStands() const;
    bool NextRedoStands() const;

private:
    struct Change {
        std::size_t at;
        std::u16string removed;
        std::u16string inserted;
    };
    struct Step {
        std::vector<Change> changes;
        Selection before;
    };

    void TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) override;
    void TextReplaced() override;
    bool Holds(std::size_t at, const std::u16string& text) const;
    void Put(std::size_t at, const std::u16string& present, const std::u16string& wanted);
    // Replays the step's changes, forward or back; false, with the text as it was, when one of
    // them does not find what it takes away.
    bool Replay(const Step& step, bool back);
    bool JoinsTop(std::size_t from, std::size_t to, std::u16string_view text, Join join) const;

    LineStore& store_;
    std::vector<Step> undo_;
    std::vector<Step> redo_;
    Join lastJoin_ = Join::Never;
    int groupDepth_ = 0;
    bool groupStarted_ = false;
    bool recording_ = false;
    int keeping_ = 0;
    bool replacedWhileKept_ = false;
};

}  // namespace page
