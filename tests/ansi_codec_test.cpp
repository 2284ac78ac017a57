// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QStringDecoder>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/ansi_codec.h"

namespace {

using platform::DecodeAnsi;
using platform::EncodeAnsi;

TEST(AnsiCodec, TableAgreesWithQtsWindows1251DecoderExceptFor0x98) {
    QStringDecoder qtDecoder("windows-1251");
    ASSERT_TRUE(qtDecoder.isValid());
    for (int byte = 1; byte < 256; ++byte) {
        const char raw = static_cast<char>(byte);
        QString ours = DecodeAnsi(std::string_view(&raw, 1));
        ASSERT_EQ(ours.size(), 1);
        if (byte == 0x98) {
            EXPECT_EQ(ours[0].unicode(), 0x0098);
        } else {
            QString qts = qtDecoder.decode(QByteArrayView(&raw, 1));
            EXPECT_EQ(ours, qts) << "byte " << byte;
        }
    }
}

TEST(AnsiCodec, EveryByteRoundTrips) {
    std::string every;
    for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
    EXPECT_EQ(EncodeAnsi(DecodeAnsi(every)), every);
}

TEST(AnsiCodec, CharactersOutsideTheCodePageBecomeCharacterReferences) {
    EXPECT_EQ(EncodeAnsi(u"Привет"), "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(EncodeAnsi(u"a\U0001F600b"), "a&#128512;b");
    EXPECT_EQ(EncodeAnsi(u"漢字"), "&#28450;&#23383;");
    EXPECT_EQ(EncodeAnsi(u"\u00E9"), "&#233;");                 // é is not in Windows-1251
    EXPECT_EQ(EncodeAnsi(u"\u20AC\u2116"), "\x88\xB9");         // € and № are
    EXPECT_EQ(EncodeAnsi(QString(QChar(0xD800))), "&#55296;");  // a lone surrogate
}

TEST(AnsiCodec, LineBreaks) {
    EXPECT_EQ(DecodeAnsi("a\r\nb", platform::LineBreaks::AsParagraphs), u"a\u2029b");
    EXPECT_EQ(DecodeAnsi("a\r\nb\r", platform::LineBreaks::AsNewlines), u"a\nb\r");
    EXPECT_EQ(DecodeAnsi("a\r\nb"), u"a\r\nb");
    EXPECT_EQ(EncodeAnsi(u"a\u2029b\u2028c"), "a\r\nb\r\nc");
}

// Long runs take a faster path than single characters; both give the same bytes, also for
// the characters at the edges of the ranges it takes (U+007F and U+0080, U+040F to U+0450).
TEST(AnsiCodec, LongRunsEncodeAsSingleCharactersDo) {
    const std::vector<char16_t> alphabet = {u'a',   u' ',   u'<',   0x007F, 0x0080, 0x040F,
                                            0x0410, 0x0430, 0x044F, 0x0450, 0x0451, 0x2029,
                                            0xFF80, 0x8041, u'~',   0x00A0};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        QString text;
        std::string expected;
        const int length = static_cast<int>(random() % 300);
        for (int i = 0; i < length; ++i) {
            // Mostly ASCII and basic Cyrillic, as a page is, with the others sprinkled in.
            const bool plain = random() % 8 != 0;
            const char16_t c = plain ? (random() % 2 == 0 ? char16_t(u'a' + random() % 26)
                                                          : char16_t(0x0410 + random() % 64))
                                     : alphabet[random() % alphabet.size()];
            text += QChar(c);
            expected += EncodeAnsi(QString(QChar(c)));
        }
        ASSERT_EQ(EncodeAnsi(text), expected) << round;
    }
}

// Every LF the text's bytes hold made CR LF, as the page model saves its separators.
std::string WithCrLf(const std::string& bytes) {
    std::string out;
    for (char byte : bytes) {
        if (byte == '\n') out += '\r';
        out += byte;
    }
    return out;
}

// A text cut into pieces anywhere and written into rooms of any size, down to the least one
// character needs, gives what encoding it whole gives: with LF as LF, or every LF made CR LF,
// also where a piece or a room ends inside a fast block, at an LF or between the halves of a
// surrogate pair.
TEST(AnsiCodec, PiecesIntoRoomsOfAnySizeEncodeAsTheWholeText) {
    using Newlines = platform::AnsiEncoder::Newlines;
    const std::vector<char16_t> alphabet = {u'\n',  u'\r',  0x2029, 0x2028, 0xD83D, 0xDE00,
                                            0x007F, 0x0080, 0x040F, 0x0450, 0x4E00, 0x00A0};
    std::mt19937 random(13);
    for (int round = 0; round < 300; ++round) {
        std::u16string text;
        const int length = static_cast<int>(random() % 400);
        for (int i = 0; i < length; ++i) {
            const bool plain = random() % 6 != 0;
            text += plain ? (random() % 2 == 0 ? char16_t(u'a' + random() % 26)
                                               : char16_t(0x0410 + random() % 64))
                          : alphabet[random() % alphabet.size()];
        }
        const std::string whole = EncodeAnsi(QStringView(text));
        for (Newlines newlines : {Newlines::Kept, Newlines::AsCrLf}) {
            platform::AnsiEncoder encoder(newlines);
            std::string joined;
            std::string room(platform::AnsiEncoder::kLongest + random() % 40, '\0');
            std::u16string_view rest(text);
            while (!rest.empty()) {
                std::u16string_view piece = rest.substr(0, 1 + random() % 50);
                rest.remove_prefix(piece.size());
                while (true) {
                    char* to = room.data();
                    piece.remove_prefix(encoder.Encode(piece, to, room.data() + room.size()));
                    joined.append(room.data(), to);
                    if (piece.empty()) break;
                    ASSERT_LT(room.data() + room.size() - to,
                              static_cast<std::ptrdiff_t>(platform::AnsiEncoder::kLongest));
                }
            }
            char* to = room.data();
            encoder.Finish(to);
            joined.append(room.data(), to);
            ASSERT_EQ(joined, newlines == Newlines::Kept ? whole : WithCrLf(whole))
                << "round " << round << ", newlines " << static_cast<int>(newlines);
        }
    }
}

// Decoding takes long runs of ASCII and basic Cyrillic bytes faster too; every way of keeping
// the line breaks gives what decoding byte by byte gives, with CR LF pairs, lone CRs and the
// bytes at the edges of the fast ranges (0x7F, 0x80, 0xBF, 0xC0, 0xFF, NUL) anywhere in a block.
TEST(AnsiCodec, LongRunsDecodeAsSingleBytesDo) {
    const std::string alphabet = {'a',    ' ',    '\r',   '\n', '\x7F', '\x80',
                                  '\xBF', '\xC0', '\xFF', '\0', '\xB9', '\x98'};
    const std::pair<platform::LineBreaks, QChar> ways[] = {
        {platform::LineBreaks::Kept, QChar()},
        {platform::LineBreaks::AsNewlines, QChar(u'\n')},
        {platform::LineBreaks::AsParagraphs, QChar(QChar::ParagraphSeparator)},
    };
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int length = static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i) {
            const bool plain = random() % 8 != 0;
            bytes += plain ? (random() % 2 == 0 ? char('a' + random() % 26)
                                                : static_cast<char>(0xC0 + random() % 64))
                           : alphabet[random() % alphabet.size()];
            if (random() % 40 == 0) bytes += "\r\n";
        }
        for (const auto& [breaks, separator] : ways) {
            QString expected;
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                if (breaks != platform::LineBreaks::Kept && bytes.compare(i, 2, "\r\n") == 0) {
                    expected += separator;
                    ++i;
                } else {
                    expected += DecodeAnsi(std::string_view(bytes).substr(i, 1));
                }
            }
            ASSERT_EQ(DecodeAnsi(bytes, breaks), expected)
                << "round " << round << ", way " << static_cast<int>(breaks);
        }
    }
}

}  // namespace
