// SPDX-License-Identifier: GPL-3.0-or-later
// The line store's gap buffer and piece index against a plain string under random edits.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "page/line_store.h"

namespace {

using page::LineStore;

// The piece starts of a plain text, the way the store must index it.
std::vector<std::size_t> StartsOf(const std::u16string& text) {
    // Every text has a piece starting at 0, plus one after each separator, so n separators give n
    // + 1 pieces. For example, "ab\ncd\n" gives {0, 3, 6}.
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == LineStore::kSeparator) starts.push_back(i + 1);
    }
    return starts;
}

void ExpectSame(const LineStore& store, const std::u16string& text) {
    ASSERT_EQ(store.Size(), text.size());
    ASSERT_EQ(store.Copy(0, store.Size()), text);
    const std::vector<std::size_t> starts = StartsOf(text);
    ASSERT_EQ(store.Pieces(), static_cast<int>(starts.size()));
    for (int i = 0; i < store.Pieces(); ++i) {
        ASSERT_EQ(store.PieceStart(i), starts[static_cast<std::size_t>(i)]) << i;
    }
    // Positions are sampled every 7 units, from 0 up to the text's size. Each sampled position
    // must lie within the bounds of the piece PieceAt names for it.
    for (std::size_t at = 0; at <= text.size(); at += 7) {
        const int piece = store.PieceAt(at);
        ASSERT_LE(store.PieceStart(piece), at);
        ASSERT_LE(at, store.PieceEnd(piece));
    }
}

// Keeps every TextChanged call in order and counts TextReplaced calls, so a test can check exactly
// which notifications arrived.
class Recorder : public page::LineStoreObserver {
public:
    void TextChanged(std::size_t at, std::size_t removed, std::size_t inserted) override {
        changes.push_back({at, removed, inserted});
    }
    void TextReplaced() override { ++replaced; }
    struct Change {
        std::size_t at, removed, inserted;
    };
    std::vector<Change> changes;
    int replaced = 0;
};

TEST(LineStore, RandomEditsKeepTextAndIndexExact) {
    // A fixed seed makes the same 4000 edits on every run, so a failure can be reproduced.
    std::mt19937 random(29);
    LineStore store;
    std::u16string model;
    // Two of the five units are separators, so pieces are split and joined often. The non-ASCII
    // unit checks that the store handles more than ASCII.
    const std::u16string alphabet = u"ab\n\u0436\n";
    for (int step = 0; step < 4000; ++step) {
        const std::size_t at = random() % (model.size() + 1);
        if (random() % 3 != 0) {
            std::u16string text;
            // Now and then a run large enough to outgrow the gap.
            const std::size_t length = random() % 50 == 0 ? 9000 : random() % 6;
            for (std::size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
            store.Insert(at, text);
            model.insert(at, text);
        } else {
            // Erases up to 11 units, clipped at the end of the model. When `at` equals the size,
            // nothing is erased.
            const std::size_t to = std::min(model.size(), at + random() % 12);
            store.Erase(at, to);
            model.erase(at, to - at);
        }
        // The full comparison is costly, so it runs every 23 steps and once more at the end.
        if (step % 23 == 0) ExpectSame(store, model);
    }
    ExpectSame(store, model);
}

TEST(LineStore, SeparatorBelongsToThePieceItEnds) {
    LineStore store;
    store.Insert(0, u"ab\ncd\n");
    EXPECT_EQ(store.Pieces(), 3);
    // The separator at position 2 belongs to piece 0, position 3 starts piece 1, and position 6,
    // the end, is the empty piece 2. PieceText excludes the separator.
    EXPECT_EQ(store.PieceAt(2), 0);
    EXPECT_EQ(store.PieceAt(3), 1);
    EXPECT_EQ(store.PieceAt(6), 2);
    EXPECT_EQ(store.PieceText(1), u"cd");
    EXPECT_EQ(store.PieceLength(2), 0u);
    // Inserted at a piece's start, text joins that piece.
    store.Insert(3, u"x");
    EXPECT_EQ(store.PieceStart(1), 3u);
    EXPECT_EQ(store.PieceText(1), u"xcd");
}

TEST(LineStore, TellsItsObserversOfEveryChangeAndNothingElse) {
    LineStore store;
    Recorder recorder;
    Recorder gone;
    store.AddObserver(&gone);
    store.AddObserver(&recorder);
    store.RemoveObserver(&gone);
    store.Insert(0, u"abc");
    store.Erase(1, 2);
    store.Replace(0, 1, u"xy");
    store.Erase(5, 9);      // past the end: nothing
    store.Insert(9, u"z");  // past the end: nothing
    store.Insert(0, u"");
    // The three recorded changes are {0,0,3} for the insert, {1,1,0} for the erase ("abc" to
    // "ac"), and {0,1,2} for the replace ("ac" to "xyc"). Out-of-range edits and the empty insert
    // send nothing.
    ASSERT_EQ(recorder.changes.size(), 3u);
    EXPECT_EQ(recorder.changes[2].at, 0u);
    EXPECT_EQ(recorder.changes[2].removed, 1u);
    EXPECT_EQ(recorder.changes[2].inserted, 2u);
    EXPECT_EQ(store.Copy(0, store.Size()), u"xyc");
    // Clear is counted as one replacement and leaves a single empty piece.
    store.Clear();
    EXPECT_EQ(recorder.replaced, 1);
    EXPECT_TRUE(gone.changes.empty());
    EXPECT_EQ(store.Size(), 0u);
    EXPECT_EQ(store.Pieces(), 1);
}

TEST(LineStore, TakesALargeArrayWholeAndEditsIt) {
    // Large enough to be mapped on its own.
    const std::size_t size = std::size_t{3} << 20;
    page::CharArray characters(size + 100);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < size; ++i) {
        const bool separator = i % 1000 == 999;
        characters.Data()[i] = separator ? LineStore::kSeparator : u'q';
        if (separator) starts.push_back(i + 1);
    }
    LineStore store;
    store.Assign(std::move(characters), size, std::move(starts));
    EXPECT_EQ(store.Pieces(), static_cast<int>(size / 1000) + 1);
    // Piece 1 spans 1000 to 1999, so a break at 1500 splits it. Piece 2 now starts at 1501, and
    // the old piece 2 moves from 2000 to 2001 as piece 3.
    store.Insert(1500, u"\n");
    EXPECT_EQ(store.PieceAt(1501), 2);
    EXPECT_EQ(store.PieceStart(3), 2001u);
    // Erasing 0 to 1001 removes all of piece 0 and the first 'q' of piece 1. That leaves 499 'q'
    // before the inserted break as the new piece 0.
    store.Erase(0, 1001);
    EXPECT_EQ(store.PieceText(0), std::u16string(499, u'q'));
    EXPECT_EQ(store.Size(), size + 1 - 1001);
}

}  // namespace
