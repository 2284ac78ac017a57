#include <gtest/gtest.h>

#include <QStringDecoder>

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

}  // namespace
