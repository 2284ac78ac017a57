// SPDX-License-Identifier: GPL-3.0-or-later
// The line list over the page model's line store, with the program's own code page.
#include <gtest/gtest.h>

#include <algorithm>

#include "page/file/safe_write.h"
#include "page/store_lines.h"
#include "platform/ansi_text_codec.h"
#include "tests/line_case_runner.h"
#include "tests/temp_folder.h"

namespace {

// A body as the memo holds it: a store and its line list.
struct StoreBody {
    StoreBody() = default;
    // The text goes in through the line list, so the store gets it as the line list converts it
    // from the code page.
    explicit StoreBody(std::string_view text) { lines.SetText(text); }
    // store is declared before lines because members are built in declaration order and lines
    // takes a reference to store in its initializer; the other order would bind it to a store not
    // yet built.
    page::LineStore store;
    page::StoreLines lines{store, platform::AnsiTextCodec::Instance()};
};

class StoreLineView : public testing::TestWithParam<line_cases::Case> {};

// Each row of the shared table starts from its `before` text, and Check applies the row's step to
// the line list and compares the result with the table.
TEST_P(StoreLineView, MatchesTable) {
    StoreBody body(GetParam().before);
    line_cases::Check(GetParam(), body.lines);
}

// Only the rows without lone breaks are run: this line list turns a lone CR or LF into a line
// break, as the test of lone breaks below checks.
INSTANTIATE_TEST_SUITE_P(Cases, StoreLineView, testing::ValuesIn(line_cases::WithoutLoneBreaks()),
                         line_cases::CaseName);

TEST(StoreLines, DeletingFromCountDownToZeroEmptiesEveryText) {
    for (const line_cases::Case& c : line_cases::WithoutLoneBreaks()) {
        StoreBody body(c.before);
        // The loop starts at Count(), one past the last line, and goes down to 0; for "a\r\nb" it
        // calls Delete(2), Delete(1), Delete(0), and every row must end with an empty text.
        for (int i = body.lines.Count(); i >= 0; --i) body.lines.Delete(i);
        EXPECT_EQ(body.lines.Text(), "") << c.name;
    }
}

TEST(StoreLines, KeepsEveryByteAndMakesLoneBreaksLineBreaks) {
    std::string every;
    // Every byte value from 1 to 255 except CR and LF, 253 bytes, all on one line.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n') every += static_cast<char>(byte);
    }
    // The second line holds two 0xA0 bytes, which the store keeps as two U+00A0 characters in
    // piece 1; reading the text back must give the same bytes.
    StoreBody body(every + "\r\n\xA0\xA0\r\n");
    EXPECT_EQ(body.lines.Text(), every + "\r\n\xA0\xA0\r\n");
    EXPECT_EQ(body.store.PieceText(1), u"\u00A0\u00A0");

    // Trace: "a" ends at a lone CR, "b" at a lone LF, "c" at a lone CR, then a CRLF ends an empty
    // line and "d" ends at a lone CR, so five lines, each written with CRLF.
    body.lines.SetText("a\rb\nc\r\r\nd\r");
    EXPECT_EQ(body.lines.Text(), "a\r\nb\r\nc\r\n\r\nd\r\n");
    EXPECT_EQ(body.lines.Count(), 5);
    // The lone CR inside "x\ry" splits it, so two lines are added and the count goes from 5 to 7.
    body.lines.Insert(0, "x\ry");
    EXPECT_EQ(body.lines.Count(), 7);
}

// Characters the code page cannot hold are written as decimal references: U+4E00 is 19968 and
// U+1F600 is 128512, while the store's \n is written as \r\n.
TEST(StoreLines, CharactersBeyondTheCodePageAreSavedAsReferences) {
    StoreBody body;
    body.store.Insert(0, u"\u4E00\n\U0001F600");
    EXPECT_EQ(body.lines.Text(), "&#19968;\r\n&#128512;");
}

// Keeps every piece it is given.
class RecordingSink : public page::file::ByteSink {
public:
    // Each call is kept as its own piece, so the test can check both the joined text and each
    // piece's size.
    void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
    std::vector<std::string> pieces;
};

// Raises the protected WriteText to public, so the test can stream the text into its own sink.
class StreamingBody : public page::StoreLines {
public:
    using StoreLines::StoreLines;
    using StoreLines::WriteText;
};

TEST(StoreLines, StreamsTheTextInBoundedPiecesAcrossTheGap) {
    page::LineStore store;
    StreamingBody lines(store, platform::AnsiTextCodec::Instance());
    std::string expected;
    // 60000 lines make a text far larger than one piece may be, so the writer has to split it.
    for (int i = 0; i < 60000; ++i) expected += "line " + std::to_string(i) + "\r\n";
    lines.SetText(expected);
    // A surrogate pair split by the gap still becomes one reference: an edit between its
    // halves leaves the gap there.
    const std::size_t middle = store.PieceStart(30000);
    // The emoji takes two UTF-16 units, at middle and middle + 1.
    store.Insert(middle, u"\U0001F600");
    // Typing between the two halves moves the store's gap there, and erasing it again leaves the
    // gap splitting the pair.
    store.Insert(middle + 1, u"z");
    store.Erase(middle + 1, middle + 2);
    expected.insert(static_cast<std::size_t>(expected.find("line 30000\r\n")), "&#128512;");
    RecordingSink sink;
    lines.WriteText(sink);
    std::string joined;
    std::size_t largest = 0;
    for (const std::string& piece : sink.pieces) {
        joined += piece;
        largest = std::max(largest, piece.size());
    }
    EXPECT_EQ(joined, expected);
    // More than three pieces, none longer than 1 << 17 = 131072 bytes.
    EXPECT_GT(sink.pieces.size(), 3u);
    EXPECT_LE(largest, std::size_t{1} << 17);
}

class ChangeCounter : public page::LineStoreObserver {
public:
    // Counts edit notifications and whole-text replacements separately, so a test can tell one
    // kind from the other.
    void TextChanged(std::size_t, std::size_t, std::size_t) override { ++changes; }
    void TextReplaced() override { ++replaced; }
    int changes = 0;
    int replaced = 0;
};

TEST(StoreLines, LoadEqualToBodyTouchesNothingAndOtherTextReplacesOnce) {
    test_support::TempFolder folder;
    const std::string same = folder.File("same.html");
    const std::string other = folder.File("other.html");
    // This file differs from the body only by a lone LF where the body has CRLF; read through the
    // line list it is the body's own text.
    test_support::WriteBytes(same, "one\ntwo\r\n");
    test_support::WriteBytes(other, "one\r\ntwo\r\nthree");
    StoreBody body("one\r\ntwo\r\n");
    ChangeCounter counter;
    body.store.AddObserver(&counter);

    // Loading text equal to the body must send no notification at all.
    body.lines.LoadFromFile(same);
    EXPECT_EQ(counter.changes + counter.replaced, 0);
    // A different text must replace the body once as a whole, with no edit notification.
    body.lines.LoadFromFile(other);
    EXPECT_EQ(counter.replaced, 1);
    EXPECT_EQ(counter.changes, 0);
    EXPECT_EQ(body.lines.Text(), "one\r\ntwo\r\nthree");
}

TEST(StoreLines, ALoadedTextThatOnlyDiffersAtItsEndIsNotEqual) {
    // Each text equals the body except at its end, the empty one included; the body must then take
    // each exactly.
    for (const char* loaded : {"one\r\ntwo", "one\r\ntwo\r\n\r\n", "one\r\ntwx\r\n", ""}) {
        test_support::TempFolder folder;
        const std::string file = folder.File("page.html");
        test_support::WriteBytes(file, loaded);
        StoreBody body("one\r\ntwo\r\n");
        body.lines.LoadFromFile(file);
        EXPECT_EQ(body.lines.Text(), loaded);
    }
}

// An emoji and its reference save alike, but the body that shows the one takes a file that
// holds the other.
TEST(StoreLines, TextThatOnlySavesAlikeIsLoaded) {
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    test_support::WriteBytes(file, "smile &#128512;\r\nend");
    StoreBody body;
    body.store.Insert(0, u"smile \U0001F600\nend");
    ASSERT_EQ(body.lines.Text(), "smile &#128512;\r\nend");
    body.lines.LoadFromFile(file);
    // The body shows the reference's characters as written in the file, not the emoji, although
    // both save to the same bytes.
    EXPECT_EQ(body.store.Copy(0, body.store.Size()), u"smile &#128512;\nend");
}

}  // namespace
