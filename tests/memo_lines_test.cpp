// SPDX-License-Identifier: GPL-3.0-or-later
#include <QSignalSpy>

#include "page/in_memory_body.h"
#include "platform/memo.h"
#include "tests/line_case_runner.h"
#include "tests/temp_folder.h"

namespace {

// Parameterised over the cases from line_cases::WithoutLoneBreaks, with each test named by
// line_cases::CaseName.
class MemoLineView : public testing::TestWithParam<line_cases::Case> {};

TEST_P(MemoLineView, MatchesTable) {
    TMemo memo(nullptr);
    // Each case starts from its before text in a fresh memo, and Check applies the case to Lines.
    memo.Lines.SetText(GetParam().before);
    line_cases::Check(GetParam(), memo.Lines);
}

INSTANTIATE_TEST_SUITE_P(Cases, MemoLineView, testing::ValuesIn(line_cases::WithoutLoneBreaks()),
                         line_cases::CaseName);

TEST(MemoLines, WrappedLongLineIsOneLine) {
    TMemo memo(nullptr);
    memo.resize(200, 200);
    memo.show();
    // At 200 pixels wide, the 5000-character line wraps over many screen lines but still counts as
    // one line of Lines.
    const std::string longLine(5000, 'x');
    memo.Lines.SetText("a\r\nb\r\n");
    memo.Lines.Insert(1, longLine);
    EXPECT_EQ(memo.Lines.Count(), 3);
    EXPECT_EQ(memo.Lines.Text(), "a\r\n" + longLine + "\r\nb\r\n");
    memo.Lines.Delete(1);
    EXPECT_EQ(memo.Lines.Text(), "a\r\nb\r\n");
}

TEST(MemoLines, KeepsNoBreakSpacesAndEveryByte) {
    TMemo memo(nullptr);
    std::string every;
    // All bytes from 1 to 255 except CR and LF, so every other byte value must come back unchanged
    // from the memo's text.
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n') every += static_cast<char>(byte);
    }
    memo.Lines.SetText(every + "\r\n\xA0\xA0\r\n");
    EXPECT_EQ(memo.Lines.Text(), every + "\r\n\xA0\xA0\r\n");
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(MemoLines, LoadEqualToBodyTouchesNothingAndOtherTextRepaintsOnce) {
    test_support::TempFolder folder;
    const std::string file = folder.File("same.html");
    // The file breaks its lines with LF and then CR LF, yet its lines equal the memo's, so loading
    // it must change nothing.
    test_support::WriteBytes(file, "one\ntwo\r\n");
    TMemo memo(nullptr);
    memo.resize(300, 200);
    memo.show();
    memo.Lines.SetText("one\r\ntwo\r\n");
    memo.SetCaret(5);
    QCoreApplication::processEvents();
    // Paints are counted only from here, after the paints of the first show have been processed.
    PaintCounter counter(memo.viewport());
    QSignalSpy changes(&memo, &TMemo::textChanged);

    memo.Lines.LoadFromFile(file);
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(memo.CaretPosition(), 5u);
    EXPECT_EQ(counter.paints, 0);

    test_support::WriteBytes(file, "other\r\n");
    memo.Lines.LoadFromFile(file);
    QCoreApplication::processEvents();
    EXPECT_EQ(memo.Lines.Text(), "other\r\n");
    // Different text replaces the body with exactly one repaint.
    EXPECT_EQ(counter.paints, 1);
}

TEST(MemoLines, AgreesWithByteModelOnLoadedFiles) {
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    // Lone CR, lone LF and CR LF, breaks alone, an embedded NUL, and a high byte before CR LF. The
    // memo and InMemoryBody must split and return each of these alike.
    for (const std::string& bytes : {std::string("a\rb\nc\r\nd"), std::string("\n\n\r\r"),
                                     std::string("x\0y", 3), std::string("\xC0\x98\r\n")}) {
        test_support::WriteBytes(file, bytes);
        TMemo memo(nullptr);
        page::InMemoryBody body;
        memo.Lines.LoadFromFile(file);
        body.LoadFromFile(file);
        EXPECT_EQ(memo.Lines.Text(), body.Text());
        EXPECT_EQ(memo.Lines.Count(), body.Count());
    }
}

}  // namespace
