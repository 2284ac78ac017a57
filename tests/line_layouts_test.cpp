// SPDX-License-Identifier: GPL-3.0-or-later
// The view's layouts of the line store: a layout a caller holds outlives the cache's trimming,
// lines in view stay laid out, and long lines are cut where their text says.
#include <gtest/gtest.h>

#include <QFont>

#include "platform/text/line_cuts.h"
#include "platform/text/line_layouts.h"

namespace {

TEST(LineLayouts, TrimmingNeverTakesALayoutInUseOrALineInView) {
    page::LineStore store;
    std::u16string text;
    for (int line = 0; line < 6000; ++line)
        text += u"line " + std::u16string(1, static_cast<char16_t>(u'a' + line % 26)) + u"\n";
    store.Insert(0, text);
    platform::LineLayouts layouts(store);
    layouts.SetGeometry(200, QFont(), nullptr);
    const std::shared_ptr<const QTextLayout> held = layouts.Layout(10, 0);
    for (int line = 0; line < store.Pieces(); ++line) layouts.Layout(line, 0);
    layouts.Trim(5000, 5050);
    EXPECT_EQ(held->text(), QStringLiteral("line k"));
    EXPECT_EQ(held->lineCount(), 1);
    EXPECT_TRUE(layouts.CachedRows(5000));
    EXPECT_TRUE(layouts.CachedRows(5050));
    EXPECT_FALSE(layouts.CachedRows(10));
    std::vector<std::string> faults;
    layouts.Check(faults);
    // GoogleTest evaluates the streamed message only when the expectation fails, so front() is
    // called only on a non-empty vector.
    EXPECT_TRUE(faults.empty()) << faults.front();
}

TEST(LineCuts, ALongLineIsCutAfterSpacesOrAtGraphemeBoundaries) {
    struct Case {
        const char* name;
        std::u16string unit;
    };
    const Case cases[] = {
        {"words", u"abc def "},
        {"one long word of letters and marks", u"e\u0301"},
        {"surrogate pairs", u"\U0001F600"},
        {"spaces only", u" "},
    };
    // Each unit is repeated until the line reaches at least 100000 code units; "abc def ", for
    // example, is 8 units, giving 12500 copies.
    for (const Case& c : cases) {
        std::u16string line;
        while (line.size() < 100000) line += c.unit;
        page::LineStore store;
        store.Insert(0, line);
        const std::vector<std::size_t> cuts = platform::CutLine(store, 0, line.size());
        ASSERT_GT(cuts.size(), 10u) << c.name;
        // The first cut is always 0, the line's start. Every later part must be at least
        // kPartLength long and may exceed it by at most kPartSlack plus two units.
        EXPECT_EQ(cuts.front(), 0u);
        for (std::size_t i = 1; i < cuts.size(); ++i) {
            const std::size_t length = cuts[i] - cuts[i - 1];
            EXPECT_GE(length, platform::kPartLength) << c.name;
            EXPECT_LE(length, platform::kPartLength + platform::kPartSlack + 2) << c.name;
            // Never inside a grapheme.
            EXPECT_NE(line[cuts[i]], u'\u0301') << c.name;
            EXPECT_FALSE(QChar::isLowSurrogate(line[cuts[i]])) << c.name;
        }
    }
    // A line of exactly kWholeLineLimit units is not cut: the only cut returned is its start.
    page::LineStore shortLine;
    shortLine.Insert(0, std::u16string(platform::kWholeLineLimit, u'x'));
    EXPECT_EQ(platform::CutLine(shortLine, 0, platform::kWholeLineLimit).size(), 1u);
}

}  // namespace
