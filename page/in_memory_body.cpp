// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/in_memory_body.h"

#include "page/line_view.h"

namespace page {

int InMemoryBody::Count() const {
    return line_view::Count(View());
}

void InMemoryBody::Insert(int index, std::string_view line) {
    // An index that WhereToInsert finds no place for inserts nothing.
    auto where = line_view::WhereToInsert(View(), index);
    if (!where) return;
    std::string bytes;
    bytes.reserve(line.size() + line_view::kLineBreak.size());
    // After a last line that has no break, the break goes in front of the new line and ends the
    // old last line: "a" plus "b" becomes "a", break, "b".
    if (where->atUnterminatedEnd) {
        bytes.append(line_view::kLineBreak).append(line);
    } else {
        bytes.append(line).append(line_view::kLineBreak);
    }
    InsertAt(where->offset, bytes);
}

void InMemoryBody::InsertAt(std::size_t offset, std::string_view bytes) {
    // Storage is rebuilt only when the spare room in front is too small; e.g. a 10-byte line
    // before 6400 bytes of text makes 10 + 256 + 100 = 366 bytes of room, and begin_ then falls to
    // 356.
    if (offset == 0 && begin_ < bytes.size()) {
        // Make room in front once, in proportion to the text, for the lines to come.
        std::size_t room = bytes.size() + kSpareBytes + View().size() / kSpareShare;
        std::string grown;
        grown.reserve(room + View().size() + kSpareBytes);
        grown.append(room, '\0').append(View());
        storage_ = std::move(grown);
        begin_ = room;
    }
    if (offset == 0) {
        // The line overwrites spare bytes just before the text, so nothing behind it moves.
        begin_ -= bytes.size();
        storage_.replace(begin_, bytes.size(), bytes);
    } else {
        storage_.insert(begin_ + offset, bytes);
    }
}

void InMemoryBody::Delete(int index) {
    auto range = line_view::WhatToDelete(View(), index);
    if (!range) return;
    if (range->offset == 0) {
        // The first line is dropped by moving begin_ past it; its bytes become spare room in
        // front.
        begin_ += range->length;
    } else {
        storage_.erase(begin_ + range->offset, range->length);
    }
}

void InMemoryBody::SetText(std::string_view text) {
    storage_ = text;
    begin_ = 0;
}

void InMemoryBody::ApplyLoadedText(std::string_view text) {
    // Identical text keeps the storage and its room in front.
    if (text != View()) {
        storage_ = text;
        begin_ = 0;
    }
}

}  // namespace page
