// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "page/char_array.h"

namespace page {

// Told of every change of a line store, after it is made.
class LineStoreObserver {
public:
    // `removed` characters at `at` were replaced by `inserted` others.
    virtual void TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) = 0;
    // The whole text was replaced.
    virtual void TextReplaced() = 0;

protected:
    ~LineStoreObserver() = default;
};

// The body's text as UTF-16 characters in one gap buffer, its lines separated by '\n', with the
// start of every piece (the text between two separators) in an index. A position counts the
// separators as one character each. Edits move the gap to where they happen, so that typing
// in one place moves no text after the first key; the index is kept in step with every edit.
class LineStore {
public:
    static constexpr char16_t kSeparator = u'\n';

    LineStore();

    std::size_t Size() const { return size_; }
    int Pieces() const { return static_cast<int>(starts_.size()); }
    std::size_t PieceStart(int piece) const { return Start(static_cast<std::size_t>(piece)); }
    // The position of the separator that ends the piece, or the size for the last piece.
    std::size_t PieceEnd(int piece) const;
    std::size_t PieceLength(int piece) const { return PieceEnd(piece) - PieceStart(piece); }
    // The piece that holds `position`; a separator belongs to the piece it ends.
    int PieceAt(std::size_t position) const;

    char16_t At(std::size_t position) const {
        return Base()[position < gapStart_ ? position : position + gapLength_];
    }
    // Calls `read` with the characters [from, to) in one or two runs.
    template <typename Read>
    void ForEachRun(std::size_t from, std::size_t to, Read&& read) const {
        const char16_t* data = Base();
        if (from < gapStart_) {
            const std::size_t end = to < gapStart_ ? to : gapStart_;
            if (end > from) read(std::u16string_view(data + from, end - from));
            from = end;
        }
        if (to > from) read(std::u16string_view(data + from + gapLength_, to - from));
    }
    std::u16string Copy(std::size_t from, std::size_t to) const;
    std::u16string PieceText(int piece) const { return Copy(PieceStart(piece), PieceEnd(piece)); }

    // Both keep the text's separators as separators.
    void Insert(std::size_t at, std::u16string_view text);
    void Erase(std::size_t from, std::size_t to);
    void Replace(std::size_t from, std::size_t to, std::u16string_view text);

    // Takes a whole new text: `size` characters at `front` in `characters`, with the piece
    // starts `starts` (the first one 0). The room in front is kept for lines put before the
    // text; the array's spare capacity after it becomes the gap.
    void Assign(CharArray characters, std::size_t size, std::vector<std::size_t> starts,
                std::size_t front = 0);
    // Empties the store and gives its memory back.
    void Clear();

    // Observers are told of changes in the order they were added.
    void AddObserver(LineStoreObserver* observer) { observers_.push_back(observer); }
    void RemoveObserver(LineStoreObserver* observer);

private:
    char16_t* Base() { return data_.Data() + front_; }
    const char16_t* Base() const { return data_.Data() + front_; }
    void MoveGap(std::size_t to);
    void MakeRoom(std::size_t characters);
    void InsertRaw(std::size_t at, std::u16string_view text);
    std::size_t Start(std::size_t index) const {
        return index > stepIndex_ ? starts_[index] + stepLength_ : starts_[index];
    }
    // The index of the first start above `position`.
    std::size_t FirstStartAbove(std::size_t position) const;
    // Moves every start after index `after` by `delta` (modulo the size type's range).
    void ShiftStartsAfter(std::size_t after, std::size_t delta);
    // Makes the starts up to index `index` hold their true values.
    void ApplyStep(std::size_t index);
    void EraseRaw(std::size_t from, std::size_t to);

    // The text starts `front_` characters into the array, so that lines put in front of it and
    // taken away again, as the page assembly does, move nothing.
    CharArray data_;
    std::size_t front_ = 0;
    std::size_t size_ = 0;
    std::size_t gapStart_ = 0;
    std::size_t gapLength_ = 0;
    // The starts after index stepIndex_ are all stepLength_ short of their true values: an edit
    // moves the starts after it by moving that step, so that typing in one place costs
    // nothing for the lines after it, as in Scintilla's partitioning.
    std::vector<std::size_t> starts_;
    std::size_t stepIndex_ = 0;
    std::size_t stepLength_ = 0;
    void TellChanged(std::size_t at, std::size_t removed, std::size_t inserted);
    void TellReplaced();
    std::vector<LineStoreObserver*> observers_;
};

}  // namespace page
