// SPDX-License-Identifier: GPL-3.0-or-later
// The undo history over the line store: how edits join into steps, a group undone as one, and
// the program's own changes that the history outlives or does not.
#include <gtest/gtest.h>

#include <stdexcept>

#include "page/edit_history.h"

namespace {

using Join = page::EditHistory::Join;
using Selection = page::EditHistory::Selection;

struct History {
    explicit History(std::u16string_view text) {
        store.Insert(0, text);
        history.Clear();
    }
    std::u16string Text() const { return store.Copy(0, store.Size()); }
    void Type(std::size_t at, std::u16string_view text) {
        history.Edit(at, at, text, {at, at}, Join::Typing);
    }
    page::LineStore store;
    page::EditHistory history{store};
};

TEST(EditHistory, TypingAndErasingJoinWhileEachFollowsTheLast) {
    History h(u"abc");
    h.Type(3, u"d");
    h.Type(4, u"e");
    h.history.CloseStep();
    h.Type(5, u"f");
    h.Type(0, u">");
    EXPECT_EQ(h.Text(), u">abcdef");
    // Delete forward and BackSpace, each run one step.
    h.history.Edit(1, 2, {}, {1, 1}, Join::Erasing);
    h.history.Edit(1, 2, {}, {1, 1}, Join::Erasing);
    EXPECT_EQ(h.Text(), u">cdef");
    h.history.CloseStep();
    h.history.Edit(4, 5, {}, {5, 5}, Join::Erasing);
    h.history.Edit(3, 4, {}, {4, 4}, Join::Erasing);
    EXPECT_EQ(h.Text(), u">cd");

    EXPECT_EQ(h.history.Undo(), (Selection{5, 5}));
    EXPECT_EQ(h.Text(), u">cdef");
    EXPECT_EQ(h.history.Undo(), (Selection{1, 1}));
    EXPECT_EQ(h.Text(), u">abcdef");
    EXPECT_EQ(h.history.Undo(), (Selection{0, 0}));
    EXPECT_EQ(h.history.Undo(), (Selection{5, 5}));
    EXPECT_EQ(h.Text(), u"abcde");
    EXPECT_EQ(h.history.Undo(), (Selection{3, 3}));
    EXPECT_EQ(h.Text(), u"abc");
    EXPECT_FALSE(h.history.CanUndo());
    EXPECT_EQ(h.history.Undo(), std::nullopt);

    EXPECT_EQ(h.history.Redo(), (Selection{5, 5}));
    EXPECT_EQ(h.Text(), u"abcde");
    // A new edit ends what could be redone.
    h.Type(0, u"x");
    EXPECT_FALSE(h.history.CanRedo());
}

TEST(EditHistory, AGroupIsUndoneAndRedoneAsOneStep) {
    History h(u"alpha beta gamma\nsecond line");
    // "beta" moved to the end of the second line, as a drop does it.
    h.history.BeginGroup();
    h.history.Edit(6, 10, {}, {6, 10}, Join::Never);
    h.history.Edit(24, 24, u"beta", {6, 10}, Join::Never);
    h.history.EndGroup();
    EXPECT_EQ(h.Text(), u"alpha  gamma\nsecond linebeta");
    EXPECT_EQ(h.history.Undo(), (Selection{6, 10}));
    EXPECT_EQ(h.Text(), u"alpha beta gamma\nsecond line");
    EXPECT_FALSE(h.history.CanUndo());
    EXPECT_EQ(h.history.Redo(), (Selection{28, 28}));
    EXPECT_EQ(h.Text(), u"alpha  gamma\nsecond linebeta");
}

TEST(EditHistory, TheProgramsOwnChangesEndItUnlessTheyGiveTheTextBack) {
    struct Case {
        const char* name;
        std::u16string body;
        std::function<void(page::LineStore&)> change;
        bool kept;
    };
    const Case cases[] = {
        {"lines around and away", u"abc\n",
         [](page::LineStore& s) {
             s.Insert(0, u"<HTML>\n");
             s.Insert(s.Size(), u"</HTML>");
             s.Erase(s.Size() - 7, s.Size());
             s.Erase(0, 7);
         },
         true},
        {"a break added at the end", u"abc",
         [](page::LineStore& s) {
             s.Insert(s.Size(), u"\n</HTML>");
             s.Erase(s.Size() - 7, s.Size());
         },
         true},
        {"lines left in", u"abc", [](page::LineStore& s) { s.Insert(0, u"<HTML>\n"); }, false},
        {"text replaced", u"abc",
         [](page::LineStore& s) {
             s.Clear();
             s.Insert(0, u"abc");
         },
         false},
        {"a failure midway", u"abc",
         [](page::LineStore& s) {
             s.Insert(0, u"<HTML>\n");
             throw std::runtime_error("write failed");
         },
         false},
    };
    for (const Case& c : cases) {
        History h(u"");
        h.Type(0, c.body);
        try {
            h.history.KeepThrough([&] { c.change(h.store); });
        } catch (const std::runtime_error&) {
        }
        EXPECT_EQ(h.history.CanUndo(), c.kept) << c.name;
        EXPECT_TRUE(h.history.NextUndoStands()) << c.name;
    }
    // Outside KeepThrough any change of the program's own ends the history.
    History h(u"");
    h.Type(0, u"abc");
    h.store.Insert(3, u"!");
    EXPECT_FALSE(h.history.CanUndo());
}

// A change kept through that gave back other characters of the same length: the step no
// longer finds its text, and an undo changes nothing rather than write into the wrong place.
TEST(EditHistory, AStepThatNoLongerStandsIsDroppedWithTheTextUntouched) {
    History h(u"hello");
    h.history.BeginGroup();
    h.history.Edit(0, 0, u"ab", {0, 0}, Join::Never);
    h.history.Edit(7, 7, u"cd", {0, 0}, Join::Never);
    h.history.EndGroup();
    h.history.KeepThrough([&] { h.store.Replace(0, 1, u"X"); });
    ASSERT_TRUE(h.history.CanUndo());
    // The group's last change stands and is undone first; the first one does not, so the
    // last one is put back.
    EXPECT_TRUE(h.history.NextUndoStands());
    EXPECT_EQ(h.history.Undo(), std::nullopt);
    EXPECT_EQ(h.Text(), u"Xbhellocd");
    EXPECT_FALSE(h.history.CanUndo());
    EXPECT_FALSE(h.history.CanRedo());
}

}  // namespace
