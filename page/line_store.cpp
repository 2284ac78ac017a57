// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/line_store.h"

#include <algorithm>
#include <cstring>

namespace page {
namespace {

// The gap a grown array keeps: a share of the text and never less than a few pages.
std::size_t SpareFor(std::size_t size) {
    return 4096 + size / 16;
}

}  // namespace

LineStore::LineStore() : starts_{0} {}

std::size_t LineStore::PieceEnd(int piece) const {
    const auto next = static_cast<std::size_t>(piece) + 1;
    return next < starts_.size() ? Start(next) - 1 : size_;
}

int LineStore::PieceAt(std::size_t position) const {
    // The last piece starting at or before the position; a separator sits just before the
    // start of the next piece, so it counts with the piece it ends.
    return static_cast<int>(FirstStartAbove(position)) - 1;
}

std::size_t LineStore::FirstStartAbove(std::size_t position) const {
    std::size_t low = 0;
    std::size_t high = starts_.size();
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (Start(middle) <= position) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

void LineStore::ApplyStep(std::size_t index) {
    index = std::min(index, starts_.size() - 1);
    if (stepLength_ != 0) {
        for (std::size_t i = stepIndex_ + 1; i <= index; ++i) starts_[i] += stepLength_;
    }
    if (index > stepIndex_) stepIndex_ = index;
    if (stepIndex_ >= starts_.size() - 1) {
        stepIndex_ = starts_.size() - 1;
        stepLength_ = 0;
    }
}

void LineStore::ShiftStartsAfter(std::size_t after, std::size_t delta) {
    if (stepLength_ == 0 || after >= stepIndex_) {
        // The step moves forward to the edit and takes the new delta along.
        ApplyStep(after);
        stepIndex_ = std::min(after, starts_.size() - 1);
    } else if (stepIndex_ - after <= starts_.size() / 10) {
        // A little back: the starts between take off the step.
        for (std::size_t i = after + 1; i <= stepIndex_; ++i) starts_[i] -= stepLength_;
        stepIndex_ = after;
    } else {
        ApplyStep(starts_.size() - 1);
        stepIndex_ = after;
    }
    stepLength_ += delta;
    if (stepIndex_ >= starts_.size() - 1) {
        stepIndex_ = starts_.size() - 1;
        stepLength_ = 0;
    }
}

std::u16string LineStore::Copy(std::size_t from, std::size_t to) const {
    std::u16string text;
    text.reserve(to - from);
    ForEachRun(from, to, [&](std::u16string_view run) { text.append(run); });
    return text;
}

void LineStore::MoveGap(std::size_t to) {
    char16_t* data = Base();
    if (to < gapStart_) {
        std::memmove(data + to + gapLength_, data + to, (gapStart_ - to) * sizeof(char16_t));
    } else if (to > gapStart_) {
        std::memmove(data + gapStart_, data + gapStart_ + gapLength_,
                     (to - gapStart_) * sizeof(char16_t));
    }
    gapStart_ = to;
}

void LineStore::MakeRoom(std::size_t characters) {
    if (gapLength_ >= characters) return;
    const std::size_t grownSize = size_ + characters;
    CharArray grown(front_ + grownSize + SpareFor(grownSize));
    const char16_t* data = Base();
    char16_t* to = grown.Data() + front_;
    const std::size_t after = size_ - gapStart_;
    const std::size_t newGap = grown.Capacity() - front_ - size_;
    if (gapStart_ > 0) std::memcpy(to, data, gapStart_ * sizeof(char16_t));
    if (after > 0) {
        std::memcpy(to + gapStart_ + newGap, data + gapStart_ + gapLength_,
                    after * sizeof(char16_t));
    }
    data_ = std::move(grown);
    gapLength_ = newGap;
}

void LineStore::InsertRaw(std::size_t at, std::u16string_view text) {
    if (text.empty()) return;
    if (at == 0 && gapStart_ > 0 && front_ >= text.size()) {
        // Into the room in front, with no move of the text.
        front_ -= text.size();
        std::memcpy(Base(), text.data(), text.size() * sizeof(char16_t));
        gapStart_ += text.size();
    } else {
        MakeRoom(text.size());
        MoveGap(at);
        std::memcpy(Base() + gapStart_, text.data(), text.size() * sizeof(char16_t));
        gapStart_ += text.size();
        gapLength_ -= text.size();
    }
    size_ += text.size();

    // Inserted at the start of a piece, the text joins that piece: only later starts move.
    const auto piece = static_cast<std::size_t>(PieceAt(at));
    ShiftStartsAfter(piece, text.size());
    std::vector<std::size_t> added;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == kSeparator) added.push_back(at + i + 1);
    }
    if (!added.empty()) {
        // The new starts go in with their true values, before the step.
        ApplyStep(piece + 1);
        if (stepIndex_ < piece) stepIndex_ = piece;
        starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(piece) + 1, added.begin(),
                       added.end());
        stepIndex_ += added.size();
        if (stepIndex_ >= starts_.size() - 1) {
            ApplyStep(starts_.size() - 1);
        }
    }
}

void LineStore::EraseRaw(std::size_t from, std::size_t to) {
    if (to <= from) return;
    const std::size_t count = to - from;
    // The gap grows over the erased characters wherever it is closest.
    if (from <= gapStart_ && gapStart_ <= to) {
        gapLength_ += count;
        gapStart_ = from;
    } else if (from == 0 && to < gapStart_) {
        // The start of the text is given to the room in front.
        front_ += count;
        gapStart_ -= count;
    } else {
        MoveGap(from);
        gapLength_ += count;
    }
    size_ -= count;
    // Starts in (from, to] follow an erased separator and go; later ones move back.
    const std::size_t first = FirstStartAbove(from);
    const std::size_t last = FirstStartAbove(to);
    if (last > first) {
        ApplyStep(last);
        starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first),
                      starts_.begin() + static_cast<std::ptrdiff_t>(last));
        stepIndex_ = std::min(stepIndex_ >= last ? stepIndex_ - (last - first) : first - 1,
                              starts_.size() - 1);
    }
    ShiftStartsAfter(first - 1, std::size_t{0} - count);
}

void LineStore::Insert(std::size_t at, std::u16string_view text) {
    if (text.empty() || at > size_) return;
    InsertRaw(at, text);
    TellChanged(at, 0, text.size());
}

void LineStore::Erase(std::size_t from, std::size_t to) {
    to = std::min(to, size_);
    if (from >= to) return;
    EraseRaw(from, to);
    TellChanged(from, to - from, 0);
}

void LineStore::Replace(std::size_t from, std::size_t to, std::u16string_view text) {
    to = std::min(to, size_);
    if (from > to) return;
    if (from == to && text.empty()) return;
    EraseRaw(from, to);
    InsertRaw(from, text);
    TellChanged(from, to - from, text.size());
}

void LineStore::Assign(CharArray characters, std::size_t size, std::vector<std::size_t> starts,
                       std::size_t front) {
    data_ = std::move(characters);
    front_ = front;
    size_ = size;
    gapStart_ = size;
    gapLength_ = data_.Capacity() - front - size;
    starts_ = std::move(starts);
    if (starts_.empty()) starts_.push_back(0);
    stepIndex_ = starts_.size() - 1;
    stepLength_ = 0;
    TellReplaced();
}

void LineStore::Clear() {
    std::vector<std::size_t> starts{0};
    starts_.swap(starts);
    stepIndex_ = 0;
    stepLength_ = 0;
    data_ = CharArray();
    front_ = size_ = gapStart_ = gapLength_ = 0;
    TellReplaced();
}

void LineStore::RemoveObserver(LineStoreObserver* observer) {
    std::erase(observers_, observer);
}

void LineStore::TellChanged(std::size_t at, std::size_t removed, std::size_t inserted) {
    for (LineStoreObserver* observer : observers_) observer->TextChanged(at, removed, inserted);
}

void LineStore::TellReplaced() {
    for (LineStoreObserver* observer : observers_) observer->TextReplaced();
}

}  // namespace page
