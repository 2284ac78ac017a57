// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/view_walk.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QScrollBar>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QWheelEvent>
#include <algorithm>
#include <array>
#include <cstdio>
#include <random>

#include "base/errors.h"
#include "page/page_assembly.h"
#include "platform/memo.h"

namespace view_walk {
namespace {

// ---- the steps' texts ------------------------------------------------------------------------

// What a key types: Latin and Cyrillic letters, a space, a surrogate pair, a combining mark,
// Hebrew.
const std::array<std::u16string, 10> kKeys = {
    u"a", u"z", u" ", u"\u0444", u"\u0416", u"\U0001F600", u"\u0301", u"\u05E9", u"7", u"<"};

// Returns a value from 0 to below-1 as the generator's output modulo below, so below must not be
// zero. The same generator feeds every draw, which makes a seed replay the same texts.
unsigned Roll(std::mt19937& random, unsigned below) {
    return static_cast<unsigned>(random() % below);
}

// A line of `length` characters of words, in one of a few scripts.
std::u16string LineOf(std::mt19937& random, std::size_t length) {
    // Each line repeats one word chosen from here, so a line stays in one script. The words carry
    // combining marks, surrogate pairs, right-to-left letters, tag-like text and a trailing space
    // for word steps.
    static const std::array<std::u16string, 6> kWords = {u"abc def ",
                                                         u"\u043F\u0440\u0438\u0432\u0435\u0442 ",
                                                         u"<p class=x>",
                                                         u"e\u0301\u0301 ",
                                                         u"\U0001F600\U0001F601 ",
                                                         u"\u05E9\u05DC\u05D5\u05DD abc "};
    // The word is picked once per line, and a tab replaces it one time in nine. For example, a
    // length of 10 with the first word gives "abc def ab" when no tab is drawn.
    const std::u16string& word = kWords[Roll(random, static_cast<unsigned>(kWords.size()))];
    std::u16string line;
    // Room for the last whole word, which may run past length before the cut below.
    line.reserve(length + word.size());
    while (line.size() < length) line += Roll(random, 9) == 0 ? u"\t" : word;
    // Cuts back to exactly length UTF-16 units, which may split the last word. A length of 1 with
    // the emoji word leaves a lone high surrogate, which the next line replaces.
    line.resize(length);
    // A cut surrogate pair at the end would leave half a character.
    if (!line.empty() && QChar::isHighSurrogate(line.back())) line.back() = u'x';
    return line;
}

// Uses a roll of 0 to 99. Seventy rolls give 0 to 80 units, twenty give 80 to 1999, and eight give
// 2000 to 39999. The last two give 40000 to 299999 only when huge is asked; otherwise they fall
// into the 2000 to 39999 band.
std::size_t LineLength(std::mt19937& random, bool huge) {
    const unsigned roll = Roll(random, 100);
    if (roll < 70) return Roll(random, 81);
    if (roll < 90) return 80 + Roll(random, 1920);
    if (roll < 98 || !huge) return 2000 + Roll(random, 38000);
    return 40000 + Roll(random, 260000);
}

// Lines joined by breaks: LF stands for a break, written in the form the step chooses.
std::u16string TextOf(std::mt19937& random, bool huge) {
    // One text in four gets up to 59 lines, the others up to 5. Zero lines makes an empty text
    // before the optional break.
    const unsigned lines = Roll(random, 4) == 0 ? Roll(random, 60) : Roll(random, 6);
    std::u16string text;
    for (unsigned line = 0; line < lines; ++line) {
        // Breaks go only between lines, so n lines give n-1 breaks.
        if (line > 0) text += u'\n';
        text += LineOf(random, LineLength(random, huge));
    }
    // One text in three ends in a break, so bodies with and without a final break both occur. With
    // zero lines the text is a lone break.
    if (Roll(random, 3) == 0) text += u'\n';
    return text;
}

// ---- the model ---------------------------------------------------------------------------

// Any kind of break becomes one, and a NUL goes: the text the store takes from typing and
// pasting, written here apart from the view's own conversion.
std::u16string AsTyped(std::u16string_view text) {
    std::u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        // CR LF counts as one break by skipping the LF, so "a\r\nb" gives "a\nb". A lone CR also
        // gives one break.
        if (c == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            out += u'\n';
        } else if (c == u'\n' || c == u'\u2029' || c == u'\u2028') {
            out += u'\n';
        } else if (c != 0) {
            out += c;
        }
    }
    return out;
}

// A text as a state of the history: its FNV-1a hash, which a character appended extends, and
// its length.
struct State {
    std::uint64_t hash = 1469598103934665603ull;
    std::size_t size = 0;
    // Extends the hash by one UTF-16 unit. This makes StateOf(t + c) equal StateOf(t) followed by
    // Append(c), which the save step relies on to add a break to every recorded state.
    void Append(char16_t c) {
        hash = (hash ^ c) * 1099511628211ull;
        ++size;
    }
    // Equal when both hash and length match. The model keeps only these pairs, never the earlier
    // texts themselves.
    bool operator==(const State&) const = default;
};

State StateOf(std::u16string_view text) {
    State state;
    for (const char16_t c : text) state.Append(c);
    return state;
}

// The text, and the states an undo may lead back to: each edit's text in turn, the current
// one, and for each undo the state it came from, which a redo goes back to.
struct Model {
    // The text the view must hold after every step that passed.
    std::u16string text;
    // Starts as the empty text's state at index 0, so a fresh walk can undo back to empty.
    std::vector<State> states{State{}};
    // Index in states of the text now shown.
    std::size_t current = 0;
    // Indices that undos left, latest last. A redo must reach the state at the back.
    std::vector<std::size_t> undone;

    // Drops the states after current, which a new edit makes unreachable by redo, then appends the
    // new text's state as current. For example, states A,B,C with current at A become A,D. No redo
    // remains, so undone empties.
    void Edited() {
        states.resize(current + 1);
        states.push_back(StateOf(text));
        current = states.size() - 1;
        undone.clear();
    }
    // The current text becomes the only state, so from here no undo may change it.
    void Reset() {
        states = {StateOf(text)};
        current = 0;
        undone.clear();
    }
};

// Searches back from position-1 for a LF; position 0 or no LF gives 0. In "ab\ncd", positions 3
// and 4 both give 3, and position 2, the break itself, gives 0.
std::size_t LineStartOf(const std::u16string& text, std::size_t position) {
    const std::size_t before =
        position == 0 ? std::u16string::npos : text.rfind(u'\n', position - 1);
    return before == std::u16string::npos ? 0 : before + 1;
}

std::size_t NextGrapheme(const std::u16string& text, std::size_t position) {
    // At or past the end nothing follows, so Delete is expected to erase nothing.
    if (position >= text.size()) return text.size();
    // A break is one unit, taken on its own.
    if (text[position] == u'\n') return position + 1;
    const std::size_t start = LineStartOf(text, position);
    std::size_t end = text.find(u'\n', position);
    if (end == std::u16string::npos) end = text.size();
    const QString line = QString::fromStdU16String(text.substr(start, end - start));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(static_cast<qsizetype>(position - start));
    // toNextBoundary gives -1 when no boundary follows, and then the line's end is used.
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? end : start + static_cast<std::size_t>(next);
}

// The page's skeleton as the save puts it around the body, and the body as a save leaves it:
// a body whose last line has no break gets one.
std::u16string Finished(const std::u16string& body) {
    // An empty body stays empty. "ab" becomes "ab\n", while "ab\n" is kept as it is.
    return body.empty() || body.back() == u'\n' ? body : body + u'\n';
}

// The text the failed save step expects in the view: the skeleton around the finished body. One
// more break follows the closing tags when the body was empty or already ended in a break.
std::u16string Wrapped(const std::u16string& body) {
    std::u16string text = u"<HTML>\n<HEAD><TITLE>T</TITLE></HEAD>\n<BODY BGCOLOR=c>\n";
    text += Finished(body) + u"</BODY></HTML>";
    if (body.empty() || body.back() == u'\n') text += u'\n';
    return text;
}

// The bytes of a file holding the text: the characters the step's texts use in Windows-1251
// where it has them (the others as '?'), LF written as the step's break.
std::string FileBytes(const std::u16string& text, std::uint32_t breaks) {
    // breaks % 3 chooses CR LF, LF or CR, so the Open step's a decides the form written to disk.
    static const char* const kBreaks[] = {"\r\n", "\n", "\r"};
    std::string bytes;
    for (const char16_t c : text) {
        if (c == u'\n') {
            bytes += kBreaks[breaks % 3];
        } else if (c < 0x80) {
            // ASCII passes through as is, including a NUL as a zero byte, which Opened stops at.
            bytes += static_cast<char>(c);
        } else if (c >= 0x410 && c <= 0x44F) {
            // U+0410 to U+044F map to bytes 0xC0 to 0xFF. For example, U+0444 becomes
            // 0x444-0x410+0xC0 = 0xF4.
            bytes += static_cast<char>(c - 0x410 + 0xC0);
        } else {
            // Each other unit becomes one '?', so Hebrew letters, combining marks and each half of
            // a surrogate pair all turn into '?'.
            bytes += '?';
        }
    }
    return bytes;
}

// What opening those bytes gives: each break a line break, the text ended at the first NUL.
std::u16string Opened(const std::string& bytes) {
    std::u16string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Everything from the first zero byte on is dropped. AsTyped, by contrast, drops only the
        // NUL itself.
        if (b == 0) break;
        // CR LF and a lone CR each give one LF, as in AsTyped.
        if (b == '\r') {
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            text += u'\n';
        } else if (b == '\n') {
            text += u'\n';
        } else {
            // Reverses FileBytes: bytes from 0xC0 give U+0410 onward, and lower bytes keep their
            // code, so '?' stays '?'.
            text += b >= 0xC0 ? static_cast<char16_t>(b - 0xC0 + 0x410) : static_cast<char16_t>(b);
        }
    }
    return text;
}

// ---- the walk ----------------------------------------------------------------------------

struct Key {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

// a modulo 9 picks the key, and (a/16) % 4 picks none, Shift, Ctrl or Ctrl+Shift. For example,
// a=37 gives 37 % 9 = 1, Key_Left, and 37/16 = 2, Ctrl: Ctrl+Left.
Key KeyOf(std::uint32_t a) {
    static const Qt::Key kKeysMoving[] = {Qt::Key_Right,  Qt::Key_Left,     Qt::Key_Up,
                                          Qt::Key_Down,   Qt::Key_Home,     Qt::Key_End,
                                          Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_A};
    static const Qt::KeyboardModifiers kModifiers[] = {Qt::NoModifier, Qt::ShiftModifier,
                                                       Qt::ControlModifier,
                                                       Qt::ControlModifier | Qt::ShiftModifier};
    const Qt::Key key = kKeysMoving[a % std::size(kKeysMoving)];
    // Ctrl+A selects all; A alone would type.
    if (key == Qt::Key_A) return {key, Qt::ControlModifier};
    return {key, kModifiers[(a / 16) % 4]};
}

class Walk {
public:
    // A shown 320 by 240 view with no parent. Each Walk makes its own memo, and the model starts
    // from an empty text, so the first check expects the new memo to hold none.
    Walk() : memo_(nullptr) {
        memo_.resize(320, 240);
        memo_.show();
    }

    // What went wrong in the step, empty when nothing did.
    std::string Apply(const Step& step);
    // The view's own consistency checks. Run calls these only after a step has passed its text
    // check.
    std::vector<std::string> Faults() { return memo_.CheckInvariants(); }
    // One line of the view's state on stderr, printed after each step when a trace is asked.
    void Trace() const {
        std::fprintf(stderr, "   size %zu lines %d caret %zu anchor %zu top %d/%d bar %d of %d\n",
                     Size(), memo_.Store().Pieces(), memo_.CaretPosition(), memo_.AnchorPosition(),
                     memo_.FirstLine(), memo_.FirstRow(), memo_.verticalScrollBar()->value(),
                     memo_.verticalScrollBar()->maximum());
    }

private:
    // The store's whole text, the thing every check compares with the model.
    std::u16string Text() const { return memo_.Store().Copy(0, memo_.Store().Size()); }
    std::size_t Size() const { return memo_.Store().Size(); }
    // A point up to 20 pixels outside the viewport on each side, so clicks and drags also land
    // past the edges. For example, a 300 wide viewport takes a % 340 - 20, from -20 to 319.
    QPoint PointOf(std::uint32_t a, std::uint32_t b) const {
        const QWidget* viewport = memo_.viewport();
        return {static_cast<int>(a % static_cast<std::uint32_t>(viewport->width() + 40)) - 20,
                static_cast<int>(b % static_cast<std::uint32_t>(viewport->height() + 40)) - 20};
    }
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(&memo_, key, modifiers);
    }
    // The model's text after the selection is replaced by `text`.
    std::u16string Replaced(std::u16string_view text) const {
        // Reads the view's current selection, so it must be called before the step's key moves it.
        // An empty selection means insertion at SelectionStart.
        std::u16string expected = model_.text;
        expected.replace(memo_.SelectionStart(), memo_.SelectionEnd() - memo_.SelectionStart(),
                         text);
        return expected;
    }
    std::string Edit(const std::u16string& expected);
    std::string Program(const std::u16string& expected);
    std::string HistoryStep(bool undo);
    std::string WordErased(bool back, std::size_t caret);

    // The view under test; its store's text is what the model is checked against.
    TMemo memo_;
    Model model_;
    // Holds the files that save and open use; the failed save aims at a subfolder that no step
    // creates.
    QTemporaryDir folder_;
};

// A user's edit: the text must be what the model expects, and it is a state an undo returns to.
std::string Walk::Edit(const std::u16string& expected) {
    // Checked before the model changes, so a failing step leaves the model as it was.
    if (Text() != expected) return "the text is not the model's";
    // An edit that changes nothing, such as BackSpace at position 0, adds no state, so the model
    // does not count it for undo.
    if (expected != model_.text) {
        model_.text = expected;
        model_.Edited();
    }
    return {};
}

// A change of the program's own: the history starts afresh.
std::string Walk::Program(const std::u16string& expected) {
    if (Text() != expected) return "the text is not the model's after the program's change";
    // Unlike Edit, the model takes the text even when it is unchanged, and Reset then wipes the
    // history.
    model_.text = expected;
    model_.Reset();
    return {};
}

// Ctrl+Z undoes and Ctrl+Shift+Z redoes. The model learns only which recorded state the view
// reached, not how many edits the view went back over.
std::string Walk::HistoryStep(bool undo) {
    const std::u16string before = Text();
    if (undo) {
        Press(Qt::Key_Z, Qt::ControlModifier);
    } else {
        Press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }
    const std::u16string after = Text();
    // No change, as when there is nothing to undo, is accepted and leaves the model alone.
    if (after == before) return {};
    const State reached = StateOf(after);
    if (undo) {
        // Searches from the state before current down to the first and takes the latest match, so
        // one undo may pass over states the view merged. The state left is pushed for a later
        // redo.
        for (std::size_t state = model_.current; state-- > 0;) {
            if (model_.states[state] != reached) continue;
            model_.undone.push_back(model_.current);
            model_.current = state;
            model_.text = after;
            return {};
        }
        return "an undo led to a text no edit left";
    }
    // A redo must return to the state the latest undo left. States undone earlier stay queued
    // below it.
    if (model_.undone.empty() || model_.states[model_.undone.back()] != reached) {
        return "a redo led to a text other than the one undone";
    }
    model_.current = model_.undone.back();
    model_.undone.pop_back();
    model_.text = after;
    return {};
}

// A word erased: one run of characters next to the caret, within its line or its break.
std::string Walk::WordErased(bool back, std::size_t caret) {
    // Accepts any erasure of gone units ending at the caret (back) or starting at it. For example,
    // caret 5 with 3 units gone back gives from 2, and before without units 2 to 4 must equal
    // after.
    const std::u16string after = Text();
    const std::u16string& before = model_.text;
    if (after.size() > before.size()) return "erasing a word added text";
    const std::size_t gone = before.size() - after.size();
    // min keeps from at 0 when more units went than stood before the caret.
    const std::size_t from = back ? caret - std::min(caret, gone) : caret;
    if (before.substr(0, from) + before.substr(from + gone) != after) {
        return "erasing a word took other characters than the ones beside the caret";
    }
    const std::u16string taken = before.substr(from, gone);
    // A break may only go alone, so erasing may join two lines but never takes a word along with
    // the break.
    if (gone > 1 && taken.find(u'\n') != std::u16string::npos) {
        return "erasing a word took a line break with other characters";
    }
    // Edit repeats the text check and records the new state for undo.
    return Edit(after);
}

// Performs one step on the view and returns why it failed, or an empty string. Steps that must not
// change the text break out to the final comparison.
std::string Walk::Apply(const Step& step) {
    // The caret and selection are read before the step acts, because the expected text depends on
    // where they were.
    const std::size_t caret = memo_.CaretPosition();
    const bool selection = memo_.HasSelection();
    switch (step.kind) {
        case Kind::Type: {
            const std::u16string expected = Replaced(AsTyped(step.text));
            const QString text = QString::fromStdU16String(step.text);
            // The key event carries the step's text with an unknown key code, so the view reacts
            // to the text alone.
            QTest::sendKeyEvent(QTest::Click, &memo_, Qt::Key_unknown, text, Qt::NoModifier);
            return Edit(expected);
        }
        case Kind::Return: {
            const std::u16string expected = Replaced(u"\n");
            // Bit 0 of a adds Shift, and Shift+Return is expected to give the same single break as
            // Return.
            Press(Qt::Key_Return, step.a % 2 ? Qt::ShiftModifier : Qt::NoModifier);
            return Edit(expected);
        }
        case Kind::BackSpace: {
            std::u16string expected = model_.text;
            if (selection) {
                expected = Replaced({});
            } else if (caret > 0) {
                // Without a selection one unit goes, or both halves of a surrogate pair. A
                // combining mark goes alone, whereas Delete takes a whole grapheme.
                const bool pair = caret > 1 && QChar::isLowSurrogate(expected[caret - 1]) &&
                                  QChar::isHighSurrogate(expected[caret - 2]);
                expected.erase(caret - (pair ? 2 : 1), pair ? 2 : 1);
            }
            Press(Qt::Key_Backspace);
            return Edit(expected);
        }
        case Kind::Delete: {
            std::u16string expected = model_.text;
            if (selection) {
                expected = Replaced({});
            } else {
                // At the end NextGrapheme returns the size, so nothing is erased.
                expected.erase(caret, NextGrapheme(expected, caret) - caret);
            }
            Press(Qt::Key_Delete);
            return Edit(expected);
        }
        case Kind::EraseWordBack:
        case Kind::EraseWordOn: {
            const bool back = step.kind == Kind::EraseWordBack;
            // Computed before the key, since it uses the selection that the key will remove.
            const std::u16string expected = Replaced({});
            Press(back ? Qt::Key_Backspace : Qt::Key_Delete, Qt::ControlModifier);
            // With a selection, Ctrl+BackSpace and Ctrl+Delete erase it like the plain keys.
            // Without one, the view decides which word goes, and only the shape of the change is
            // checked.
            return selection ? Edit(expected) : WordErased(back, caret);
        }
        case Kind::Paste: {
            // Paste goes through the system clipboard, so the text may hold CR, separators or a
            // NUL. The expected text uses AsTyped's conversion.
            QGuiApplication::clipboard()->setText(QString::fromStdU16String(step.text));
            const std::u16string pasted = AsTyped(step.text);
            // An empty paste, such as a lone NUL, must change nothing, not even the selected text.
            const std::u16string expected = pasted.empty() ? model_.text : Replaced(pasted);
            Press(Qt::Key_V, Qt::ControlModifier);
            return Edit(expected);
        }
        case Kind::Undo:
        case Kind::Redo:
            return HistoryStep(step.kind == Kind::Undo);
        case Kind::Key: {
            const Key key = KeyOf(step.a);
            Press(key.key, key.modifiers);
            // Caret keys, including Ctrl+A and Shift selection, must never touch the text.
            return Text() == model_.text ? std::string() : "a caret key changed the text";
        }
        case Kind::Click:
            // Bit 16 of a holds Shift down for the click.
            QTest::mouseClick(memo_.viewport(), Qt::LeftButton,
                              step.a & 0x10000 ? Qt::ShiftModifier : Qt::NoModifier,
                              PointOf(step.a, step.b));
            break;
        case Kind::Drag: {
            const QPoint from = PointOf(step.a, step.b);
            // The end point swaps a and b, with a times 7, so start and end usually differ. The
            // halfway move gives the view motion between press and release.
            const QPoint to = PointOf(step.b, step.a * 7);
            QTest::mousePress(memo_.viewport(), Qt::LeftButton, {}, from);
            QTest::mouseMove(memo_.viewport(), (from + to) / 2);
            QTest::mouseMove(memo_.viewport(), to);
            QTest::mouseRelease(memo_.viewport(), Qt::LeftButton, {}, to);
            break;
        }
        case Kind::DoubleClick:
            QTest::mouseDClick(memo_.viewport(), Qt::LeftButton, {}, PointOf(step.a, step.b));
            break;
        case Kind::TripleClick: {
            const QPoint point = PointOf(step.a, step.b);
            // A double click, then a click at the same point within the interval Run sets, makes
            // up the third click.
            QTest::mouseDClick(memo_.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseClick(memo_.viewport(), Qt::LeftButton, {}, point);
            break;
        }
        case Kind::Wheel: {
            const QPoint point = PointOf(step.a, step.b);
            // a % 7 gives -3 to 3 notches of 120 each, so deltas run from -360 to 360, zero
            // included.
            const int delta = (static_cast<int>(step.a % 7) - 3) * 120;
            QWheelEvent wheel(point, memo_.viewport()->mapToGlobal(point), {}, {0, delta},
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(memo_.viewport(), &wheel);
            break;
        }
        case Kind::ScrollBar: {
            QScrollBar* bar = memo_.verticalScrollBar();
            static const QAbstractSlider::SliderAction kActions[] = {
                QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
                QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
                QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
            // Values 0 to 5 of a % 8 trigger one slider action; 6 and 7 set a value directly.
            if (step.a % 8 < 6) {
                bar->triggerAction(kActions[step.a % 8]);
            } else {
                // The slider dragged to a place and let go.
                bar->setSliderDown(true);
                // b modulo maximum+1 keeps the value within 0 to maximum.
                bar->setValue(
                    static_cast<int>(step.b % static_cast<std::uint32_t>(bar->maximum() + 1)));
                bar->setSliderDown(false);
            }
            break;
        }
        case Kind::Resize:
            // The widget takes sizes from 20 to 1519 by 20 to 919 pixels.
            memo_.resize(20 + static_cast<int>(step.a % 1500), 20 + static_cast<int>(step.b % 900));
            break;
        case Kind::Font: {
            // Bit 0 of b picks the monospaced or the proportional face; a gives a pixel size of 6
            // to 30.
            QFont font(step.b % 2 ? QStringLiteral("DejaVu Sans Mono")
                                  : QStringLiteral("DejaVu Sans"));
            font.setPixelSize(6 + static_cast<int>(step.a % 25));
            memo_.setFont(font);
            break;
        }
        case Kind::Select:
            // Both positions are taken modulo size+1, so each lies from 0 to the size.
            memo_.SetSelection(step.a % (Size() + 1), step.b % (Size() + 1));
            return Text() == model_.text ? std::string() : "selecting changed the text";
        // Moving the selection to a place outside it cuts the selected text and inserts it there.
        // A place inside it or at its ends, or an empty selection, leaves the text as it was.
        case Kind::Move: {
            const std::size_t at = step.a % (Size() + 1);
            std::u16string expected = model_.text;
            const std::size_t start = memo_.SelectionStart();
            const std::size_t end = memo_.SelectionEnd();
            if (start != end && (at < start || at > end)) {
                const std::u16string moved = expected.substr(start, end - start);
                expected.erase(start, end - start);
                // Past the selection the insert point shifts back by its length: "abcdef" with 1
                // to 3 selected and at 5 gives "adebcf".
                expected.insert(at > end ? at - moved.size() : at, moved);
            }
            memo_.MoveSelectionTo(at);
            return Edit(expected);
        }
        case Kind::Compose: {
            // A composition in progress is sent first. Then a % 3 chooses to commit it, to click
            // elsewhere, or to abandon it with a selection.
            QInputMethodEvent compose(QString::fromStdU16String(step.text), {});
            QCoreApplication::sendEvent(&memo_, &compose);
            if (step.a % 3 == 0) {
                // Only a commit may change the text, with the committed string replacing the
                // selection.
                const std::u16string expected = Replaced(AsTyped(step.text));
                QInputMethodEvent commit;
                commit.setCommitString(QString::fromStdU16String(step.text));
                QCoreApplication::sendEvent(&memo_, &commit);
                return Edit(expected);
            }
            if (step.a % 3 == 1) {
                QTest::mouseClick(memo_.viewport(), Qt::LeftButton, {}, PointOf(step.a, step.b));
            } else {
                // The composition abandoned, and a selection counted from the caret's line.
                QInputMethodEvent select(
                    QString(),
                    {{QInputMethodEvent::Selection, static_cast<int>(step.b % 40), 3, {}}});
                QCoreApplication::sendEvent(&memo_, &select);
            }
            // A composition left open, clicked away or abandoned must never reach the store.
            return Text() == model_.text ? std::string() : "a composition changed the text";
        }
        case Kind::Save:
        case Kind::FailedSave: {
            // A failed save aims at a folder that does not exist and must throw Exception; a good
            // save must not throw.
            const bool fails = step.kind == Kind::FailedSave;
            const QString path = folder_.filePath(fails ? QStringLiteral("missing/page.html")
                                                        : QStringLiteral("page.html"));
            bool thrown = false;
            try {
                memo_.KeepHistoryThrough([&] {
                    // Writes the memo's lines with the title and colour that Wrapped's skeleton
                    // mirrors.
                    page::AssemblePage(memo_.Lines, "T", "c",
                                       QFile::encodeName(path).toStdString());
                });
            } catch (const Exception&) {
                thrown = true;
            }
            if (thrown != fails)
                return fails ? "a save into a missing folder did not fail" : "a save failed";
            // After a failed save the view is expected to hold the whole assembled page, and the
            // history restarts from it.
            if (fails) return Program(Wrapped(model_.text));
            // After a good save the body only gains a final break.
            const std::u16string expected = Finished(model_.text);
            if (Text() != expected) return "a save did not give the body back";
            // The history outlives the save, with the break it added at the end of every state:
            // all its steps are before it.
            if (expected != model_.text) {
                // Appending LF to each stored state gives exactly the state of that text plus a
                // break, because of how State hashes. Undo can therefore still match them.
                for (State& state : model_.states) state.Append(u'\n');
                model_.text = expected;
            }
            break;
        }
        case Kind::New:
            // Clearing the lines counts as the program's own change: an empty text with no
            // history.
            memo_.Lines.Clear();
            return Program(u"");
        case Kind::Open: {
            // step.a picks the break form written to disk.
            const std::string bytes = FileBytes(step.text, step.a);
            const QString path = folder_.filePath(QStringLiteral("open.txt"));
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) ||
                file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
                    static_cast<qint64>(bytes.size())) {
                return "the page to open could not be written";
            }
            file.close();
            // Loads the file just written. The expected text comes from Opened rather than
            // step.text, because FileBytes turns many characters into '?' and a NUL ends the text.
            memo_.Lines.LoadFromFile(QFile::encodeName(path).toStdString());
            // A load of the same text changes nothing, the history neither.
            const std::u16string opened = Opened(bytes);
            if (opened == model_.text)
                return Text() == opened ? std::string() : "a load changed the text";
            return Program(opened);
        }
        case Kind::SetText:
            // AsTyped gives the form the model expects the store to hold after setPlainText.
            memo_.setPlainText(QString::fromStdU16String(step.text));
            return Program(AsTyped(step.text));
        case Kind::Paint:
            // A synchronous repaint plus pending events, so drawing runs against the state the
            // walk has built.
            memo_.viewport()->repaint();
            QCoreApplication::processEvents();
            break;
        // kCount only counts the kinds; neither RandomSteps nor StepsFromBytes ever draws it.
        case Kind::kCount:
            break;
    }
    return Text() == model_.text ? std::string() : "the step changed the text";
}

// Same draw as Roll, for the step kinds.
std::uint32_t Pick(std::mt19937& random, std::uint32_t below) {
    return static_cast<std::uint32_t>(random() % below);
}

}  // namespace

// Draws each kind with chance weight/115, the sum of the table; Type gets 20 of 115 and Key 22.
// The roll runs down the table, subtracting weights until it falls below one.
std::vector<Step> RandomSteps(std::uint32_t seed, int count) {
    std::mt19937 random(seed);
    static const std::pair<Kind, int> kWeights[] = {
        {Kind::Type, 20},       {Kind::Return, 4},        {Kind::BackSpace, 6},
        {Kind::Delete, 4},      {Kind::EraseWordBack, 2}, {Kind::EraseWordOn, 2},
        {Kind::Paste, 4},       {Kind::Undo, 6},          {Kind::Redo, 3},
        {Kind::Key, 22},        {Kind::Click, 6},         {Kind::Drag, 3},
        {Kind::DoubleClick, 2}, {Kind::TripleClick, 1},   {Kind::Wheel, 3},
        {Kind::ScrollBar, 4},   {Kind::Resize, 3},        {Kind::Font, 1},
        {Kind::Select, 3},      {Kind::Move, 2},          {Kind::Compose, 3},
        {Kind::Save, 2},        {Kind::FailedSave, 1},    {Kind::New, 1},
        {Kind::Open, 2},        {Kind::SetText, 1},       {Kind::Paint, 4}};
    int total = 0;
    for (const auto& [kind, weight] : kWeights) total += weight;
    std::vector<Step> steps;
    for (int i = 0; i < count; ++i) {
        int roll = static_cast<int>(Pick(random, static_cast<std::uint32_t>(total)));
        // Paint is only a default: each roll below the total lands in some entry, so it is always
        // replaced.
        Kind kind = Kind::Paint;
        for (const auto& [candidate, weight] : kWeights) {
            if (roll < weight) {
                kind = candidate;
                break;
            }
            roll -= weight;
        }
        // a and b are two full 32-bit draws, made for every kind whether or not the kind uses
        // them.
        Step step{
            kind, static_cast<std::uint32_t>(random()), static_cast<std::uint32_t>(random()), {}};
        if (kind == Kind::Type)
            step.text = kKeys[Roll(random, static_cast<unsigned>(kKeys.size()))];
        if (kind == Kind::Compose)
            step.text = kKeys[Roll(random, static_cast<unsigned>(kKeys.size()))] + u"\u0430";
        if (kind == Kind::Paste) {
            step.text = TextOf(random, false);
            // A break of another kind, or a NUL, somewhere in it.
            static const std::u16string kOdd[] = {u"\r\n", u"\r", u"\u2029",
                                                  std::u16string(1, u'\0')};
            // Half of the non-empty pastes get one other break or a NUL inserted before a random
            // unit.
            if (!step.text.empty() && Roll(random, 2) == 0) {
                step.text.insert(Roll(random, static_cast<unsigned>(step.text.size())),
                                 kOdd[Roll(random, 4)]);
            }
        }
        if (kind == Kind::Open || kind == Kind::SetText) {
            step.text = TextOf(random, true);
            // One open in eight of a non-empty text gets a NUL, which ends the opened text at that
            // place.
            if (kind == Kind::Open && Roll(random, 8) == 0 && !step.text.empty()) {
                step.text.insert(Roll(random, static_cast<unsigned>(step.text.size())), 1, u'\0');
            }
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// Turns raw bytes into at most 400 steps. One byte picks the kind modulo kCount, three bytes make
// a and two make b, then one byte picks a key or two seed a text. Bytes past the end read as 0.
std::vector<Step> StepsFromBytes(const std::uint8_t* data, std::size_t size) {
    std::vector<Step> steps;
    std::size_t i = 0;
    auto next = [&]() -> std::uint32_t { return i < size ? data[i++] : 0; };
    while (i < size && steps.size() < 400) {
        Step step{static_cast<Kind>(next() % static_cast<unsigned>(Kind::kCount)), 0, 0, {}};
        step.a = next() | next() << 8 | next() << 16;
        step.b = next() | next() << 8;
        if (step.kind == Kind::Type || step.kind == Kind::Compose) {
            step.text = kKeys[next() % kKeys.size()];
        } else if (step.kind == Kind::Paste || step.kind == Kind::Open ||
                   step.kind == Kind::SetText) {
            // Lines drawn from a seed the input gives.
            std::mt19937 random(next() | next() << 8);
            // Paste texts are never huge, while open and set text may be; no odd breaks or NULs
            // are added here.
            step.text = TextOf(random, step.kind != Kind::Paste);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::string Describe(const Step& step) {
    static const char* const kNames[] = {
        "type",         "Return",       "BackSpace", "Delete",     "Ctrl+BackSpace", "Ctrl+Delete",
        "paste",        "undo",         "redo",      "key",        "click",          "drag",
        "double click", "triple click", "wheel",     "scroll bar", "resize",         "font",
        "select",       "move",         "compose",   "save",       "failed save",    "new",
        "open",         "set text",     "paint"};
    // Indexed by the kind's value, so the names follow the order of Kind.
    std::string text = kNames[static_cast<int>(step.kind)];
    text += " a=" + std::to_string(step.a) + " b=" + std::to_string(step.b);
    if (!step.text.empty()) {
        // Shows the first 40 UTF-16 units, with an ellipsis when more exist.
        text += " text of " + std::to_string(step.text.size()) + " characters: \"" +
                QString::fromStdU16String(step.text.substr(0, 40)).toStdString() +
                (step.text.size() > 40 ? "…\"" : "\"");
    }
    return text;
}

// Builds a fresh Walk on each call, so every run starts from the same view. It stops at the first
// step whose text check or invariant check fails and returns its index.
std::optional<Failure> Run(const std::vector<Step>& steps, bool trace) {
    // However slow the machine, a third click comes within the double click's interval.
    QGuiApplication::styleHints()->setMouseDoubleClickInterval(600000);
    Walk walk;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (trace) std::fprintf(stderr, "%zu: %s\n", i, Describe(steps[i]).c_str());
        std::string what = walk.Apply(steps[i]);
        if (trace) walk.Trace();
        if (what.empty()) {
            // The view's checks run only after the text check passed, and all their faults are
            // joined with semicolons.
            for (const std::string& fault : walk.Faults())
                what += (what.empty() ? "" : "; ") + fault;
        }
        if (!what.empty()) return Failure{i, what};
    }
    return std::nullopt;
}

// Repeatedly removes a chunk of 1/parts of the list and keeps any candidate that still fails, cut
// after its failing step.
std::vector<Step> Shrink(std::vector<Step> steps) {
    const std::optional<Failure> failure = Run(steps);
    if (!failure) return steps;
    // Steps after the failing one play no part, so they go first.
    steps.resize(failure->step + 1);
    std::size_t parts = 2;
    while (steps.size() >= 2) {
        // The chunk is the ceiling of size/parts: 10 steps in 3 parts give chunks of 4, so the
        // candidates drop steps 0 to 3, 4 to 7, then 8 to 9.
        const std::size_t chunk = (steps.size() + parts - 1) / parts;
        bool smaller = false;
        for (std::size_t from = 0; from < steps.size(); from += chunk) {
            std::vector<Step> candidate(steps.begin(),
                                        steps.begin() + static_cast<std::ptrdiff_t>(from));
            candidate.insert(
                candidate.end(),
                steps.begin() + static_cast<std::ptrdiff_t>(std::min(steps.size(), from + chunk)),
                steps.end());
            // The candidate may fail at another step and with another reason; any failure is kept.
            if (const std::optional<Failure> still = Run(candidate)) {
                candidate.resize(still->step + 1);
                steps = std::move(candidate);
                // After a success the chunks grow again by one part fewer, never below 2 parts.
                parts = std::max<std::size_t>(parts - 1, 2);
                smaller = true;
                break;
            }
        }
        if (smaller) continue;
        // Once the chunks are single steps and none can go, the list is as short as this search
        // gets.
        if (parts >= steps.size()) break;
        // Otherwise the chunks halve, down to one step each at most.
        parts = std::min(steps.size(), parts * 2);
    }
    return steps;
}

}  // namespace view_walk
