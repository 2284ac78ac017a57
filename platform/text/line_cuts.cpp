// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text/line_cuts.h"

#include <QChar>
#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>

namespace platform {
namespace {

// Whether a part may start at `column`: after a space, before a character that starts a
// grapheme of its own.
bool CutsAfterSpace(const page::LineStore& store, std::size_t start, std::size_t column) {
    // Columns passed in are at least kPartLength into a longer line, so both reads stay inside it.
    const char16_t before = store.At(start + column - 1);
    const char16_t after = store.At(start + column);
    return (before == u' ' || before == u'\t') && after != u' ' && after != u'\t' &&
           !QChar::isLowSurrogate(after) && !QChar(after).isMark();
}

// The first grapheme boundary at or after `column`, found in a few characters around it.
std::size_t GraphemeBoundaryFrom(const page::LineStore& store, std::size_t start,
                                 std::size_t length, std::size_t column) {
    // Copying only this many characters on each side keeps the cost independent of the line's
    // length.
    constexpr std::size_t kAround = 64;
    const std::size_t from = column > kAround ? column - kAround : 0;
    const std::size_t to = std::min(length, column + kAround);
    QString window;
    window.reserve(static_cast<qsizetype>(to - from));
    for (std::size_t i = from; i < to; ++i) window += QChar(store.At(start + i));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    // The finder works in window positions: for column 2300, from is 2236 and the position is 64.
    finder.setPosition(static_cast<qsizetype>(column - from));
    if (finder.isAtBoundary()) return column;
    const qsizetype next = finder.toNextBoundary();
    return next < 0 ? to : from + static_cast<std::size_t>(next);
}

}  // namespace

std::vector<std::size_t> CutLine(const page::LineStore& store, std::size_t start,
                                 std::size_t length) {
    // Part 0 always starts at column 0; a line within kWholeLineLimit gets only that part.
    std::vector<std::size_t> cuts{0};
    if (length <= kWholeLineLimit) return cuts;
    // Cutting stops once no more than kPartLength + kPartSlack characters remain after the part's
    // start; those characters stay in the last part.
    for (std::size_t part = 0; part + kPartLength + kPartSlack < length;) {
        std::size_t cut = part + kPartLength;
        while (cut < part + kPartLength + kPartSlack && !CutsAfterSpace(store, start, cut)) ++cut;
        // If no space is found in the slack, the cut goes at the first grapheme boundary from the
        // slack's end instead.
        if (!CutsAfterSpace(store, start, cut))
            cut = GraphemeBoundaryFrom(store, start, length, cut);
        // A boundary at the line's end would leave an empty last part, so no cut is added.
        if (cut >= length) break;
        cuts.push_back(cut);
        part = cut;
    }
    return cuts;
}

Qt::LayoutDirection LineDirection(const page::LineStore& store, std::size_t start,
                                  std::size_t length) {
    // This counts the depth of open isolates. A PDI with none open is ignored, so stray PDIs never
    // make the depth negative.
    int isolates = 0;
    for (std::size_t i = 0; i < length; ++i) {
        char32_t c = store.At(start + i);
        // A valid surrogate pair is read as one code point.
        if (QChar::isHighSurrogate(c) && i + 1 < length &&
            QChar::isLowSurrogate(store.At(start + i + 1))) {
            c = QChar::surrogateToUcs4(static_cast<char16_t>(c), store.At(start + ++i));
        }
        switch (QChar::direction(c)) {
            case QChar::DirLRI:
            case QChar::DirRLI:
            case QChar::DirFSI:
                ++isolates;
                break;
            case QChar::DirPDI:
                if (isolates > 0) --isolates;
                break;
            case QChar::DirL:
                if (isolates == 0) return Qt::LeftToRight;
                break;
            case QChar::DirR:
            case QChar::DirAL:
                if (isolates == 0) return Qt::RightToLeft;
                break;
            default:
                break;
        }
    }
    return Qt::LeftToRight;
}

}  // namespace platform
