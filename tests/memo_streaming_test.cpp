// SPDX-License-Identifier: GPL-3.0-or-later
// The memo's document written and read in pieces: the bytes are exactly those of the whole
// text, wherever a piece boundary falls.
#include <gtest/gtest.h>

#include <QTextDocument>
#include <algorithm>
#include <tuple>
#include <vector>

#include "page/file/safe_write.h"
#include "page/in_memory_body.h"
#include "platform/ansi_codec.h"
#include "platform/memo.h"
#include "tests/temp_folder.h"

using namespace Qt::StringLiterals;

namespace {

using platform::DecodeAnsi;
using platform::DocumentRoute;
using platform::EncodeAnsi;

// Every route-parameterised test runs once for each way of reading the document.
constexpr DocumentRoute kRoutes[] = {DocumentRoute::Buffer, DocumentRoute::Pieces};

std::string RouteName(DocumentRoute route) {
    return route == DocumentRoute::Buffer ? "Buffer" : "Pieces";
}

// Both ways of reading the document give the same results; a build without Qt's private
// headers has only the public one.
class OnEachRoute {
protected:
    // Only Buffer is ever skipped, and only where HasBufferRoute says this build lacks it.
    static bool Skipped(DocumentRoute route) {
        return route == DocumentRoute::Buffer && !platform::HasBufferRoute();
    }
};

// Keeps every piece it is given.
class RecordingSink : public page::file::ByteSink {
public:
    // Each call's bytes are kept as a separate piece, so the sizes WriteText hands over can be
    // checked.
    void Write(std::string_view bytes) override { pieces.emplace_back(bytes); }
    std::string Joined() const {
        std::string all;
        for (const std::string& piece : pieces) all += piece;
        return all;
    }
    std::size_t LargestPiece() const {
        std::size_t largest = 0;
        for (const std::string& piece : pieces) largest = std::max(largest, piece.size());
        return largest;
    }
    std::vector<std::string> pieces;
};

// The pieces are 65536 characters long; these texts put something awkward at the seam.
constexpr int kPiece = 1 << 16;

// Filler(kPiece - 1) makes the next character the last one of the first 65536-character piece;
// Filler(kPiece) makes it the first of the second piece.
QString Filler(int characters) {
    return QString(characters, QChar(u'x'));
}

QString EveryByte() {
    std::string every;
    for (int byte = 1; byte < 256; ++byte) {
        if (byte != '\r' && byte != '\n') every += static_cast<char>(byte);
    }
    // The 253 bytes are decoded into the characters the code page gives them, so that encoding
    // them returns the same bytes.
    return DecodeAnsi(every);
}

struct StreamCase {
    const char* name;
    QString text;  // the document's raw text, U+2029 between paragraphs
};

std::vector<StreamCase> StreamCases() {
    // U+1F600 lies outside the BMP, so it takes two QChars, a surrogate pair.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    return {
        {"Empty", QString()},
        {"OneEmptyLine", QString(QChar::ParagraphSeparator)},
        {"EmptyLines", u"\u2029\u2029a\u2029\u2029"_s},
        {"LastLineWithoutBreak", u"one\u2029two"_s},
        {"EveryByte", EveryByte() + QChar::ParagraphSeparator + EveryByte()},
        {"OutsideTheCodePage", u"\u00E9\u6F22\u5B57 \u20AC\u2116\u00A0"_s + emoji},
        {"LoneSurrogates", QString(QChar(0xD800)) + QChar(u'a') + QChar(0xDC00) + QChar(0xD83D)},
        {"SurrogatePairAcrossTheSeam", Filler(kPiece - 1) + emoji + QChar(u'b')},
        {"HighSurrogateEndsTheText", Filler(kPiece - 1) + QChar(0xD83D)},
        {"LoneHighSurrogateAtTheSeam", Filler(kPiece - 1) + QChar(0xD83D) + QChar(u'c')},
        {"BreakEndsAPiece", Filler(kPiece - 1) + QChar::ParagraphSeparator + QChar(u'd')},
        {"BreakStartsAPiece", Filler(kPiece) + QChar::ParagraphSeparator + QChar(u'e')},
        {"ReferenceAtTheSeam", Filler(kPiece - 1) + u"\u6F22\u2029"_s},
        {"ManyPiecesOfLines",
         [] {
             QString text;
             // Numbered lines are added until the text reaches five pieces.
             for (int i = 0; text.size() < 5 * kPiece; ++i) {
                 text += u"Строка "_s + QString::number(i) + QChar::ParagraphSeparator;
             }
             return text;
         }()},
    };
}

class MemoStreamedSave : public testing::TestWithParam<std::tuple<StreamCase, DocumentRoute>>,
                         protected OnEachRoute {};

TEST_P(MemoStreamedSave, GivesExactlyTheBytesOfTheWholeText) {
    const auto& [streamCase, route] = GetParam();
    if (Skipped(route)) GTEST_SKIP() << "this build reads the document through public calls only";
    QTextDocument document;
    document.setPlainText(streamCase.text);
    // Confirms that setPlainText kept the text exactly, lone surrogates and separators included,
    // so each case tests what its name says.
    ASSERT_EQ(document.toRawText(), streamCase.text);
    TMemoLines lines(document, route);
    // Encoding the whole raw text at once gives the reference that the streamed output must match
    // byte for byte.
    const std::string expected = EncodeAnsi(document.toRawText());
    ASSERT_EQ(lines.Text(), expected);

    RecordingSink sink;
    lines.WriteText(sink);
    // Joined, the pieces must equal the whole-text encoding wherever the seam cases make a piece
    // boundary fall.
    EXPECT_EQ(sink.Joined(), expected);
    // Bounded pieces: at most a reference per character of one piece.
    EXPECT_LE(sink.LargestPiece(), std::size_t{10} * kPiece);

    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    // The save to disk is checked too, on the bytes read back from the file.
    lines.SaveToFile(file);
    EXPECT_EQ(test_support::ReadBytes(file), expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, MemoStreamedSave,
                         testing::Combine(testing::ValuesIn(StreamCases()),
                                          testing::ValuesIn(kRoutes)),
                         [](const auto& param) {
                             // Test names join the case name and the route, e.g. EmptyBuffer and
                             // EmptyPieces.
                             return std::string(std::get<0>(param.param).name) +
                                    RouteName(std::get<1>(param.param));
                         });

class MemoOnEachRoute : public testing::TestWithParam<DocumentRoute>, protected OnEachRoute {
protected:
    // The route check runs in SetUp, so a route the build lacks is skipped before the test body
    // starts.
    void SetUp() override {
        if (Skipped(GetParam())) {
            GTEST_SKIP() << "this build reads the document through public calls only";
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Routes, MemoOnEachRoute, testing::ValuesIn(kRoutes),
                         [](const auto& param) { return RouteName(param.param); });

// Edits leave the document's fragments out of the order of its buffer; the stream follows the
// text, not the buffer.
TEST_P(MemoOnEachRoute, StreamFollowsTheTextAfterEdits) {
    QTextDocument document;
    TMemoLines lines(document, GetParam());
    // The z line is three pieces long, so the later edits fall both inside pieces and across
    // seams.
    lines.SetText("one\r\ntwo\r\nthree\r\n" + std::string(3 * kPiece, 'z') + "\r\nlast");
    lines.Insert(0, "<HTML>");
    lines.Add("</BODY></HTML>");
    lines.Insert(2, "\xCF\xF0\xE8");
    lines.Delete(4);
    QTextCursor cursor(&document);
    // Cursor edits are mixed in with the Lines edits, and all of them change the same document;
    // inserting a paragraph separator at 10 splits a line.
    cursor.setPosition(10);
    cursor.insertText(u"\u6F22\u2029typed"_s);
    cursor.setPosition(kPiece);
    cursor.setPosition(kPiece + 100, QTextCursor::KeepAnchor);
    // A 100-character run starting at the first seam is removed; the undo and redo after it
    // rebuild the document's fragments.
    cursor.removeSelectedText();
    document.undo();
    document.redo();

    RecordingSink sink;
    lines.WriteText(sink);
    EXPECT_EQ(sink.Joined(), EncodeAnsi(document.toRawText()));
    // Text(), which builds the whole string, must agree with the stream too.
    EXPECT_EQ(sink.Joined(), lines.Text());
}

TEST(AnsiEncoder, PiecesOfAnySizeGiveTheWholeEncoding) {
    const QString text = EveryByte() + u"\u2029\u6F22"_s + QString::fromUcs4(U"\U0001F600") +
                         QChar(0xD800) + u"z\u2028"_s + QChar(0xD83D);
    const std::string whole = EncodeAnsi(text);
    // Piece sizes from 1 to 7 split the text at every kind of point, including between the halves
    // of a surrogate pair. The encoder therefore has to keep state across calls, and Finish ends
    // the stream, which covers the lone high surrogate at the very end.
    for (qsizetype size = 1; size <= 7; ++size) {
        platform::AnsiEncoder encoder;
        std::string bytes;
        for (qsizetype at = 0; at < text.size(); at += size) {
            encoder.Encode(QStringView(text).mid(at, size), bytes);
        }
        encoder.Finish(bytes);
        EXPECT_EQ(bytes, whole) << "pieces of " << size;
    }
}

// Loaded texts whose line breaks or lines straddle the pieces the load decodes.
TEST_P(MemoOnEachRoute, PiecewiseLoadAgreesWithByteModel) {
    // Each text puts a break or a run across a 65536-byte boundary: CR LF at the seam, CR LF just
    // after it, high bytes over three pieces, a lone CR ending a piece, and many lines with a
    // blank line every thousand.
    const std::size_t piece = 1 << 16;
    const std::vector<std::string> texts = {
        std::string(piece - 1, 'a') + "\r\nb",
        std::string(piece, 'a') + "\r\nb\r\n",
        std::string(3 * piece + 5, '\xE0'),
        std::string(piece - 1, 'a') + "\r" + std::string(piece, 'c') + "\n",
        [] {
            std::string lines;
            for (int i = 0; lines.size() < 4 * (1 << 16); ++i) {
                lines += "line " + std::to_string(i) + "\r\n";
                if (i % 1000 == 0) lines += "\r\n";
            }
            return lines;
        }(),
    };
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    for (const std::string& bytes : texts) {
        test_support::WriteBytes(file, bytes);
        QTextDocument document;
        TMemoLines lines(document, GetParam());
        page::InMemoryBody body;
        lines.LoadFromFile(file);
        body.LoadFromFile(file);
        EXPECT_EQ(lines.Text(), body.Text());
        EXPECT_EQ(lines.Count(), body.Count());
        // A load must leave no undo step behind.
        EXPECT_FALSE(document.isUndoAvailable());
    }
}

TEST_P(MemoOnEachRoute, LoadOfTheBodysOwnTextTouchesNothingTextDifferingLateIsLoaded) {
    std::string text;
    for (int i = 0; text.size() < 3 * (1 << 16); ++i) text += "row " + std::to_string(i) + "\r\n";
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    test_support::WriteBytes(file, text);
    QTextDocument document;
    TMemoLines lines(document, GetParam());
    // Three pieces of rows are set, and then the identical file is loaded, so contentsChange must
    // never fire.
    lines.SetText(text);
    int changes = 0;
    QObject::connect(&document, &QTextDocument::contentsChange, [&] { ++changes; });
    lines.LoadFromFile(file);
    EXPECT_EQ(changes, 0);

    // Same length, one byte different in the last piece.
    std::string other = text;
    // size() - 3 is the last character before the final CR LF, in the last piece, so the two texts
    // differ only near the end.
    other[other.size() - 3] = 'X';
    test_support::WriteBytes(file, other);
    lines.LoadFromFile(file);
    EXPECT_GT(changes, 0);
    EXPECT_EQ(lines.Text(), other);
}

}  // namespace

// Comparing must go by characters, not by bytes: an emoji and its reference save alike, but
// the body that shows the one must take a file that holds the other.
TEST_P(MemoOnEachRoute, TextThatOnlySavesAlikeIsLoaded) {
    test_support::TempFolder folder;
    const std::string file = folder.File("page.html");
    test_support::WriteBytes(file, "smile &#128512;\r\nend");
    QTextDocument document;
    TMemoLines lines(document, GetParam());
    document.setPlainText(u"smile "_s + QString::fromUcs4(U"\U0001F600") + u"\u2029end"_s);
    // Before the load, the emoji and its numeric reference encode to the same bytes.
    ASSERT_EQ(lines.Text(), "smile &#128512;\r\nend");
    lines.LoadFromFile(file);
    EXPECT_EQ(document.toRawText(), u"smile &#128512;\u2029end"_s);
}

TEST(DocumentRoute, TheQtBuiltWithTakesTheBufferWhereTheBuildHasIt) {
    // The route this Qt uses follows whether the build has the buffer route.
    EXPECT_EQ(platform::DocumentRouteForThisQt(),
              platform::HasBufferRoute() ? DocumentRoute::Buffer : DocumentRoute::Pieces);
}
