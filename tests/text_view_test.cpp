// SPDX-License-Identifier: GPL-3.0-or-later
// The memo's text view as a user and a screen reader meet it: caret movement, editing with
// undo, the clipboard, and the text interfaces.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <functional>
#include <string>

#include "platform/accessibility.h"
#include "platform/memo.h"

namespace {

// The whole text of the memo's store, as UTF-16.
std::u16string Whole(const TMemo& memo) {
    return memo.Store().Copy(0, memo.Store().Size());
}

// A memo of a fixed size, shown and enabled, holding the text.
class ShownMemo {
public:
    // A memo with no parent, sized before it is shown, so line wrapping and row positions are the
    // same on every run; the text is set after showing.
    explicit ShownMemo(const QString& text) : memo(nullptr) {
        memo.resize(300, 200);
        memo.show();
        memo.setPlainText(text);
    }
    // Sends the key's press and release to the memo.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&memo, key, modifiers);
    }
    TMemo memo;
};

// Positions count UTF-16 units: the caret before the key, then the anchor and caret after it;
// plain moves leave the anchor at the caret and shift moves keep it where the caret began.
struct MoveCase {
    const char* name;
    const char16_t* text;
    std::size_t caret;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::size_t anchorAfter;
    std::size_t caretAfter;
};

class TextViewMoves : public testing::TestWithParam<MoveCase> {};

TEST_P(TextViewMoves, PutTheCaretWhereUsersExpect) {
    const MoveCase& c = GetParam();
    ShownMemo shown(QString::fromUtf16(c.text));
    shown.memo.SetCaret(c.caret);
    shown.Press(c.key, c.modifiers);
    EXPECT_EQ(shown.memo.AnchorPosition(), c.anchorAfter);
    EXPECT_EQ(shown.memo.CaretPosition(), c.caretAfter);
}

// For example down_to_shorter_line_end: caret 4 is column 4 of "abcdef"; the next line "ab" runs
// from 7 to 9, so the caret stops at its end, 9.
const MoveCase kMoves[] = {
    {"right_over_surrogate_pair", u"a\U0001F600b", 1, Qt::Key_Right, Qt::NoModifier, 3, 3},
    {"left_over_combining_mark", u"ae\u0301b", 3, Qt::Key_Left, Qt::NoModifier, 1, 1},
    {"right_at_line_end_to_next_line", u"ab\ncd", 2, Qt::Key_Right, Qt::NoModifier, 3, 3},
    {"left_at_line_start_to_previous_end", u"ab\ncd", 3, Qt::Key_Left, Qt::NoModifier, 2, 2},
    {"shift_right_selects", u"abc", 0, Qt::Key_Right, Qt::ShiftModifier, 0, 1},
    {"ctrl_right_skips_a_word", u"one two", 0, Qt::Key_Right, Qt::ControlModifier, 4, 4},
    {"ctrl_left_back_to_word_start", u"one two", 6, Qt::Key_Left, Qt::ControlModifier, 4, 4},
    {"down_to_shorter_line_end", u"abcdef\nab\nabcdef", 4, Qt::Key_Down, Qt::NoModifier, 9, 9},
    {"up_from_first_line_stays", u"abc\ndef", 1, Qt::Key_Up, Qt::NoModifier, 1, 1},
    {"down_from_last_line_stays", u"abc\ndef", 5, Qt::Key_Down, Qt::NoModifier, 5, 5},
    {"home_to_line_start", u"ab\ncdef", 5, Qt::Key_Home, Qt::NoModifier, 3, 3},
    {"end_to_line_end", u"ab\ncdef\ng", 4, Qt::Key_End, Qt::NoModifier, 7, 7},
    {"ctrl_end_to_text_end", u"ab\ncd", 0, Qt::Key_End, Qt::ControlModifier, 5, 5},
    {"ctrl_shift_home_selects_to_start", u"ab\ncd", 4, Qt::Key_Home,
     Qt::ControlModifier | Qt::ShiftModifier, 4, 0},
    {"ctrl_a_selects_all", u"ab\ncd", 1, Qt::Key_A, Qt::ControlModifier, 0, 5},
    {"page_down_on_last_page_to_text_end", u"abc\ndef", 1, Qt::Key_PageDown, Qt::NoModifier, 7, 7},
    {"page_up_on_first_page_to_text_start", u"abc\ndef", 5, Qt::Key_PageUp, Qt::NoModifier, 0, 0},
    {"shift_page_down_selects_to_text_end", u"abc\ndef", 1, Qt::Key_PageDown, Qt::ShiftModifier, 1,
     7},
    {"shift_down_on_last_line_selects_to_its_end", u"abc\ndef", 5, Qt::Key_Down, Qt::ShiftModifier,
     5, 7},
    {"shift_up_on_first_line_selects_to_its_start", u"abc\ndef", 2, Qt::Key_Up, Qt::ShiftModifier,
     2, 0},
    // In a right-to-left paragraph the arrows go as they point on screen.
    {"right_in_hebrew_goes_towards_the_start", u"\u05E9\u05DC\u05D5\u05DD abc", 2, Qt::Key_Right,
     Qt::NoModifier, 1, 1},
    {"right_at_start_of_hebrew_stays", u"\u05E9\u05DC\u05D5\u05DD abc \u05E2\u05D5\u05DC\u05DD", 0,
     Qt::Key_Right, Qt::NoModifier, 0, 0},
    {"left_in_arabic_goes_towards_the_end", u"\u0645\u0631\u062D\u0628\u0627", 2, Qt::Key_Left,
     Qt::NoModifier, 3, 3},
    {"ctrl_right_in_hebrew_to_the_previous_word",
     u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD", 9, Qt::Key_Right, Qt::ControlModifier, 5,
     5},
    {"right_in_latin_after_hebrew_goes_on", u"abc \u05E9\u05DC\u05D5\u05DD", 1, Qt::Key_Right,
     Qt::NoModifier, 2, 2},
};

// Each instance is named after its row.
INSTANTIATE_TEST_SUITE_P(Keys, TextViewMoves, testing::ValuesIn(kMoves),
                         [](const testing::TestParamInfo<MoveCase>& move) {
                             return std::string(move.param.name);
                         });

// The first Down stops at 9, the end of "ab"; the second goes back to column 4 of the third line,
// which starts at 10, so 14.
TEST(TextView, DownKeepsTheColumnItCameFrom) {
    ShownMemo shown("abcdef\nab\nabcdef");
    shown.memo.SetCaret(4);
    shown.Press(Qt::Key_Down);
    shown.Press(Qt::Key_Down);
    EXPECT_EQ(shown.memo.CaretPosition(), 14u);
}

TEST(TextView, WrappedLineIsOneLineShownOnSeveralRows) {
    // One line of 3000 characters and " tail", 3005 in all, wrapped across many rows at this
    // width.
    ShownMemo shown(QString(3000, u'x') + QStringLiteral(" tail"));
    EXPECT_EQ(shown.memo.Store().Pieces(), 1);
    // The first row starts at 0 and ends before 3000, since it wraps.
    const auto row = shown.memo.RowAround(0);
    EXPECT_EQ(row.first, 0u);
    EXPECT_LT(row.second, 3000u);
    // End goes to the end of the row, not of the line.
    shown.Press(Qt::Key_End);
    EXPECT_EQ(shown.memo.CaretPosition(), row.second);
    shown.Press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(shown.memo.CaretPosition(), 3005u);
    // Going to the end scrolled the view off the first row.
    EXPECT_GT(shown.memo.FirstLine() + shown.memo.FirstRow(), 0);
}

// After edits that add and take lines anywhere, as the page assembly's do, every line is laid
// out as in a view that never saw the edits.
TEST(TextView, LinesKeepTheirLayoutsThroughEditsThatAddOrTakeLines) {
    QString text;
    for (int line = 0; line < 12; ++line) {
        // Twelve lines of different lengths, line * 23 % 90 + 1 letters plus a space and the line
        // number, so that some wrap and some do not.
        text += QString(line * 23 % 90 + 1, QChar(u'a' + line)) + u' ' + QString::number(line);
        if (line < 11) text += u'\n';
    }
    struct Edit {
        const char* name;
        std::function<void(page::LineStore&)> apply;
    };
    // The edits are applied one after another to the same memo, each to the text the one before it
    // left.
    const Edit edits[] = {
        {"line put in front", [](page::LineStore& s) { s.Insert(0, u"<HTML>\n"); }},
        {"line added at the end", [](page::LineStore& s) { s.Insert(s.Size(), u"\n</HTML>"); }},
        {"first line taken", [](page::LineStore& s) { s.Erase(0, s.PieceStart(1)); }},
        {"two breaks taken", [](page::LineStore& s) { s.Erase(s.PieceEnd(2), s.PieceStart(5)); }},
        {"break into a line", [](page::LineStore& s) { s.Insert(s.PieceStart(6) + 3, u"\n"); }},
        {"lines replaced by more",
         [](page::LineStore& s) { s.Replace(s.PieceStart(3) + 2, s.PieceEnd(4), u"x\ny\nz"); }},
        {"last line taken",
         [](page::LineStore& s) { s.Erase(s.PieceEnd(s.Pieces() - 2), s.Size()); }},
    };
    ShownMemo shown(text);
    for (const Edit& edit : edits) {
        // Every line laid out before the edit, as painting and scrolling do.
        for (int line = 0; line < shown.memo.Store().Pieces(); ++line) {
            shown.memo.RowAround(shown.memo.Store().PieceStart(line));
        }
        edit.apply(shown.memo.Store());
        // A memo that never saw an edit is the reference layout.
        ShownMemo fresh(QString::fromStdU16String(Whole(shown.memo)));
        const page::LineStore& store = shown.memo.Store();
        for (int line = 0; line < store.Pieces(); ++line) {
            // Every seventh position of each line, its end included.
            for (std::size_t position = store.PieceStart(line); position <= store.PieceEnd(line);
                 position += 7) {
                EXPECT_EQ(shown.memo.RowAround(position), fresh.memo.RowAround(position))
                    << edit.name << ", line " << line << ", position " << position;
            }
        }
    }
}

TEST(TextView, TypedTextIsUndoneAsOneAndOtherEditsOneByOne) {
    ShownMemo shown("");
    // Typing "abc", Return, "de" and Shift+Return gives four undo steps; the line list writes the
    // breaks as CRLF.
    QTest::keyClicks(&shown.memo, "abc");
    shown.Press(Qt::Key_Return);
    QTest::keyClicks(&shown.memo, "de");
    shown.Press(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(Whole(shown.memo), u"abc\nde\n");
    EXPECT_EQ(shown.memo.Lines.Text(), "abc\r\nde\r\n");

    // Undo trace: the Shift+Return break, then "de", then the Return and "abc"; redo gives "abc"
    // back with the caret after it.
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"abc\nde");
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"abc\n");
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"");
    EXPECT_FALSE(shown.memo.IsUndoAvailable());
    shown.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Whole(shown.memo), u"abc");
    EXPECT_EQ(shown.memo.CaretPosition(), 3u);

    // BackSpace and Delete remove what is next to the caret, grouped as they repeat.
    shown.Press(Qt::Key_Backspace);
    shown.Press(Qt::Key_Backspace);
    EXPECT_EQ(Whole(shown.memo), u"a");
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"abc");
    shown.memo.SetCaret(0);
    shown.Press(Qt::Key_Delete);
    EXPECT_EQ(Whole(shown.memo), u"bc");
}

// A change of the program's own keeps the history only when it gives the text back: an undo
// replayed over other text would write the old characters in the wrong place.
TEST(TextView, HistoryOutlivesOnlyAChangeThatGivesTheTextBack) {
    ShownMemo shown("");
    QTest::keyClicks(&shown.memo, "abc");
    // wrap adds a line before and one after the text; unwrap deletes the last line and then the
    // first.
    auto wrap = [&](const char* around) {
        shown.memo.Lines.Insert(0, around);
        shown.memo.Lines.Add(around);
    };
    auto unwrap = [&] {
        shown.memo.Lines.Delete(shown.memo.Lines.Count() - 1);
        shown.memo.Lines.Delete(0);
    };

    // Deleting the added last line leaves the break before it, so the text ends "abc\n"; the
    // history stays and undo takes "abc" away.
    shown.memo.KeepHistoryThrough([&] {
        wrap("<p>");
        unwrap();
    });
    EXPECT_EQ(Whole(shown.memo), u"abc\n");
    ASSERT_TRUE(shown.memo.IsUndoAvailable());
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"\n");

    shown.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // A change that does not give the text back drops the whole history, undo and redo alike.
    shown.memo.KeepHistoryThrough([&] { wrap("<p>"); });
    EXPECT_FALSE(shown.memo.IsUndoAvailable());
    EXPECT_FALSE(shown.memo.IsRedoAvailable());

    shown.memo.setPlainText("");
    QTest::keyClicks(&shown.memo, "abc");
    // An exception inside keeps the change made so far, drops the history and reaches the caller.
    EXPECT_THROW(shown.memo.KeepHistoryThrough([&] {
        wrap("<p>");
        throw std::runtime_error("write failed");
    }),
                 std::runtime_error);
    EXPECT_FALSE(shown.memo.IsUndoAvailable());
    EXPECT_EQ(Whole(shown.memo), u"<p>\nabc\n<p>");
}

// A click puts the caret, a double click selects a word and a third click the line with its
// break; dragging on from there grows the selection by the same unit.
TEST(TextView, ClicksSelectByCharacterWordAndLine) {
    // However slow the machine, the third click comes within the interval.
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    // The old interval is kept and restored by the scope guard when the test ends.
    hints->setMouseDoubleClickInterval(600000);
    const auto restore = qScopeGuard([&] { hints->setMouseDoubleClickInterval(interval); });
    ShownMemo shown("one two\nthree four\nfive");
    QWidget* viewport = shown.memo.viewport();
    // A point on the character boundary at `position`, taken from the caret's rectangle there.
    auto at = [&](std::size_t position) { return shown.memo.CaretRect(position).center(); };
    auto selection = [&] {
        return std::pair(shown.memo.SelectionStart(), shown.memo.SelectionEnd());
    };
    using Range = std::pair<std::size_t, std::size_t>;

    // In "one two\nthree four\nfive", "three" runs from 8 to 13 and "five" from 19 to 23; a click
    // at 10 puts the caret there.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(10));
    EXPECT_EQ(selection(), Range(10, 10));
    // Shift with a click extends from the caret at 10 to 2.
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, at(2));
    EXPECT_EQ(selection(), Range(2, 10));

    // The double click selects the word "three", 8 to 13.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at(10));
    EXPECT_EQ(selection(), Range(8, 13));
    // The third press selects the line with its break, 8 to 19, and dragging to 21 grows it by
    // whole lines to the end, 23.
    QTest::mousePress(viewport, Qt::LeftButton, {}, at(10));
    EXPECT_EQ(selection(), Range(8, 19));
    QTest::mouseMove(viewport, at(21));
    EXPECT_EQ(selection(), Range(8, 23));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at(21));

    // A click away from the double click is a click of its own.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, at(1));
    // The double click at 1 selects "one", 0 to 3.
    EXPECT_EQ(selection(), Range(0, 3));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at(16));
    EXPECT_EQ(selection(), Range(16, 16));
}

// An input method counts positions from the start of the caret's line, as it is told them.
TEST(TextView, InputMethodSelectsOnTheCaretsLine) {
    ShownMemo shown("first line\nsecond line");
    // Position 14 is column 3 of "second line", which starts at 11.
    shown.memo.SetCaret(14);
    const QWidget& widget = shown.memo;
    EXPECT_EQ(widget.inputMethodQuery(Qt::ImCursorPosition).toInt(), 3);
    // The input method's selection 0 to 6 counts from the line start, so it becomes 11 to 17,
    // "second".
    QInputMethodEvent select(QString(), {{QInputMethodEvent::Selection, 0, 6, {}}});
    QCoreApplication::sendEvent(&shown.memo, &select);
    EXPECT_EQ(shown.memo.SelectionStart(), 11u);
    EXPECT_EQ(shown.memo.SelectionEnd(), 17u);
    EXPECT_EQ(shown.memo.SelectedText(), QStringLiteral("second"));
}

// What the drop of a text dragged within the box does: one step, undone at once.
TEST(TextView, AMovedTextComesBackWithOneUndo) {
    ShownMemo shown("alpha beta gamma\nsecond line");
    // A double click at 7 selects "beta", 6 to 10.
    QTest::mouseDClick(shown.memo.viewport(), Qt::LeftButton, {}, shown.memo.CaretRect(7).center());
    ASSERT_EQ(shown.memo.SelectedText(), QStringLiteral("beta"));
    // Moving the selection to the end of the text keeps it selected at its new place.
    shown.memo.MoveSelectionTo(shown.memo.Store().Size());
    EXPECT_EQ(Whole(shown.memo), u"alpha  gamma\nsecond linebeta");
    EXPECT_EQ(shown.memo.SelectedText(), QStringLiteral("beta"));
    shown.Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"alpha beta gamma\nsecond line");
    EXPECT_EQ(shown.memo.SelectedText(), QStringLiteral("beta"));
    shown.Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(Whole(shown.memo), u"alpha  gamma\nsecond linebeta");
}

TEST(TextView, AClickBelowTheTextPutsTheCaretAtItsEnd) {
    ShownMemo shown("first\nsecond\nthird");
    // A point near the bottom of the view, below the three lines.
    QTest::mouseClick(shown.memo.viewport(), Qt::LeftButton, {},
                      QPoint(6, shown.memo.viewport()->height() - 10));
    EXPECT_EQ(shown.memo.CaretPosition(), shown.memo.Store().Size());
    QTest::keyClicks(&shown.memo, "#");
    EXPECT_EQ(Whole(shown.memo), u"first\nsecond\nthird#");
}

// The scroll bar counts rows: inside one long wrapped line its arrows move the view a row.
TEST(TextView, TheScrollBarMovesByRowsInsideAWrappedLine) {
    // The same run for two lengths of one wrapped line, each made of "abc def " repeated.
    for (const int length : {16000, 100000}) {
        QString line;
        while (line.size() < length) line += QStringLiteral("abc def ");
        ShownMemo shown(line);
        QScrollBar* bar = shown.memo.verticalScrollBar();
        EXPECT_GT(bar->maximum(), 100) << length;
        // Five single steps scroll five rows inside the first line, and the bar's value counts
        // those rows.
        for (int click = 0; click < 5; ++click)
            bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        EXPECT_EQ(shown.memo.FirstLine(), 0) << length;
        EXPECT_EQ(shown.memo.FirstRow(), 5) << length;
        EXPECT_EQ(bar->value(), 5) << length;
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        EXPECT_EQ(shown.memo.FirstRow(), 4) << length;
        // At the maximum, the last row shown ends at the end of the text.
        bar->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(shown.memo.RowAround(shown.memo.Store().Size()).second,
                  shown.memo.Store().Size());
        EXPECT_TRUE(shown.memo.CheckInvariants().empty()) << length;
    }
}

// A click while an input method composes ends the composition where it was; the composed text
// does not follow the caret.
TEST(TextView, AClickEndsTheComposition) {
    ShownMemo shown("first line\nsecond line");
    // The caret's rectangle at 2, taken before any composition, is where the click lands.
    const QRect plain = shown.memo.CaretRect(2);
    shown.memo.SetCaret(14);
    // Composes "abc" at the caret, 14, without committing it.
    QInputMethodEvent compose(QStringLiteral("abc"), {});
    QCoreApplication::sendEvent(&shown.memo, &compose);
    QTest::mouseClick(shown.memo.viewport(), Qt::LeftButton, {}, plain.center());
    EXPECT_EQ(shown.memo.CaretPosition(), 2u);
    // The rectangle at 2 is unchanged, so no composed text follows the caret there.
    EXPECT_EQ(shown.memo.CaretRect(2), plain);
    EXPECT_EQ(Whole(shown.memo), u"first line\nsecond line");
}

// A page ends its text at the first NUL when it is opened, so a NUL never gets into the body.
TEST(TextView, APastedNulIsLeftOut) {
    ShownMemo shown("");
    // Four UTF-16 units, two of them NUL; only "ab" reaches the body.
    QGuiApplication::clipboard()->setText(QString::fromUtf16(u"a\0b\0", 4));
    shown.Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"ab");
}

// The save puts lines above a view that starts inside a long wrapped line, and takes them away.
TEST(TextView, LinesPutAboveAViewThatStartsInsideAWrappedLineKeepItWhole) {
    QString line;
    while (line.size() < 16000) line += QStringLiteral("abc def ");
    ShownMemo shown(line);
    // Ctrl+End scrolls the view into the long line, so it starts on a later row.
    shown.Press(Qt::Key_End, Qt::ControlModifier);
    ASSERT_GT(shown.memo.FirstRow(), 0);
    const int row = shown.memo.FirstRow();
    // One line above moves the view's line number up by one and keeps its row within the long
    // line.
    shown.memo.Lines.Insert(0, "<HTML>");
    EXPECT_TRUE(shown.memo.CheckInvariants().empty());
    EXPECT_EQ(shown.memo.FirstLine(), 1);
    EXPECT_EQ(shown.memo.FirstRow(), row);
    // Deleting that line brings the line number back and again keeps the row.
    shown.memo.Lines.Delete(0);
    EXPECT_TRUE(shown.memo.CheckInvariants().empty());
    EXPECT_EQ(shown.memo.FirstLine(), 0);
    EXPECT_EQ(shown.memo.FirstRow(), row);
}

TEST(TextView, BackSpaceTakesAWholeSurrogatePair) {
    ShownMemo shown(QString::fromUtf16(u"a\U0001F600"));
    // Caret 3 is after the emoji's two units.
    shown.memo.SetCaret(3);
    shown.Press(Qt::Key_Backspace);
    EXPECT_EQ(Whole(shown.memo), u"a");
}

TEST(TextView, PastedBreaksOfAnyKindBecomeLineBreaks) {
    ShownMemo shown("");
    // A lone CR, a lone LF, a CRLF and U+2029 each become one \n, giving five lines.
    QGuiApplication::clipboard()->setText(QStringLiteral("a\rb\nc\r\nd\u2029e"));
    shown.Press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(Whole(shown.memo), u"a\nb\nc\nd\ne");
    EXPECT_EQ(shown.memo.Lines.Count(), 5);
    // 2 to 5 is "b\nc"; cutting it puts it on the clipboard with a \n break and leaves the empty
    // line between "a" and "d".
    shown.memo.SetSelection(2, 5);
    shown.Press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b\nc"));
    EXPECT_EQ(Whole(shown.memo), u"a\n\nd\ne");
}

TEST(TextView, AltWithALetterTypesNothingAndTabIsNotText) {
    ShownMemo shown("");
    // Neither Alt+X nor Tab may put a character into the text.
    QTest::keyClick(&shown.memo, Qt::Key_X, Qt::AltModifier);
    QTest::keyClick(&shown.memo, Qt::Key_Tab);
    EXPECT_EQ(Whole(shown.memo), u"");
}

TEST(TextView, ContextMenuHasQtsOwnEntries) {
    ShownMemo shown("text");
    // The unique_ptr owns the menu, which CreateStandardContextMenu returns.
    std::unique_ptr<QMenu> menu(shown.memo.CreateStandardContextMenu(nullptr));
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        // Only the caption before the tab is kept, dropping the shortcut text after it.
        if (!action->isSeparator()) captions.append(action->text().section(u'\t', 0, 0));
    }
    EXPECT_EQ(captions,
              (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"}));
}

TEST(TextView, ScreenReadersReadAndEditTheText) {
    platform::InstallAccessibility();
    ShownMemo shown("one two\nthree");
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&shown.memo);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::EditableText);
    EXPECT_TRUE(accessible->state().multiLine);
    QAccessibleTextInterface* text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    // "one two", the break and "three": 7 + 1 + 5 = 13.
    EXPECT_EQ(text->characterCount(), 13);
    EXPECT_EQ(text->text(0, 13), QStringLiteral("one two\nthree"));
    int start = 0;
    int end = 0;
    // Offset 5 is inside "two", which starts at 4.
    EXPECT_EQ(text->textAtOffset(5, QAccessible::WordBoundary, &start, &end), "two");
    EXPECT_EQ(start, 4);
    EXPECT_EQ(text->textAtOffset(1, QAccessible::CharBoundary, &start, &end), "n");
    EXPECT_EQ(text->textAtOffset(2, QAccessible::LineBoundary, &start, &end), "one two");
    EXPECT_EQ(text->textAfterOffset(2, QAccessible::LineBoundary, &start, &end), "three");
    EXPECT_EQ(text->textBeforeOffset(9, QAccessible::LineBoundary, &start, &end), "one two");
    EXPECT_EQ(text->textAtOffset(10, QAccessible::ParagraphBoundary, &start, &end), "three");
    text->setCursorPosition(8);
    EXPECT_EQ(shown.memo.CaretPosition(), 8u);
    // The last word of a line is a word, and the break after it no item of its own.
    EXPECT_EQ(text->textAtOffset(7, QAccessible::WordBoundary, &start, &end), "two");
    // At offset 7 the word lookup gives "two" and the character lookup the break itself.
    EXPECT_EQ(text->textAtOffset(7, QAccessible::CharBoundary, &start, &end), "\n");
    EXPECT_EQ(text->cursorPosition(), 8);
    text->setSelection(0, 4, 7);
    int selectionStart = 0;
    int selectionEnd = 0;
    text->selection(0, &selectionStart, &selectionEnd);
    EXPECT_EQ(selectionStart, 4);
    EXPECT_EQ(selectionEnd, 7);

    QAccessibleEditableTextInterface* editable = accessible->editableTextInterface();
    ASSERT_NE(editable, nullptr);
    // Trace: "two" at 4 to 7 becomes "2", giving "one 2\nthree"; ">" goes in at 0, and 1 to 5
    // deletes "one ", leaving ">2\nthree".
    editable->replaceText(4, 7, QStringLiteral("2"));
    editable->insertText(0, QStringLiteral(">"));
    editable->deleteText(1, 5);
    EXPECT_EQ(shown.memo.Lines.Text(), ">2\r\nthree");
    // Setting the value replaces the whole text, read back with CRLF by the line list.
    accessible->setText(QAccessible::Value, QStringLiteral("set\nby a tool"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("set\nby a tool"));
    EXPECT_EQ(shown.memo.Lines.Text(), "set\r\nby a tool");
}

// Say all reads row by row, and each row without the break; an empty line is read as one.
TEST(TextView, ScreenReadersStepThroughLinesWithoutTheirBreaks) {
    platform::InstallAccessibility();
    // The empty line between the two texts must be read as an item of its own, "\n".
    ShownMemo shown("one two.\n\nThree. Four");
    QAccessibleTextInterface* text =
        QAccessible::queryAccessibleInterface(&shown.memo)->textInterface();
    ASSERT_NE(text, nullptr);
    for (const auto kind : {QAccessible::LineBoundary, QAccessible::SentenceBoundary,
                            QAccessible::ParagraphBoundary}) {
        QStringList items;
        int start = 0;
        int end = 0;
        items.append(text->textAtOffset(0, kind, &start, &end));
        // Each step goes on from the start of the item before it, and the guard stops the walk
        // after ten steps.
        for (int guard = 0; guard < 10 && end < text->characterCount(); ++guard) {
            items.append(text->textAfterOffset(start, kind, &start, &end));
        }
        const QStringList expected = kind == QAccessible::SentenceBoundary
                                         ? QStringList{"one two.", "\n", "Three. ", "Four"}
                                         : QStringList{"one two.", "\n", "Three. Four"};
        EXPECT_EQ(items, expected) << "boundary " << kind;
    }
}

}  // namespace
