// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "ABOUT/logo.h"
#include "base/errors.h"
#include "platform/jpeg_image.h"

namespace {

// Removes every marker segment of one kind (such as the quantisation tables) from a JPEG.
QByteArray WithoutSegments(const QByteArray& jpeg, unsigned char marker) {
    // The first two bytes, the JPEG start-of-image marker, are kept as they are. After that the
    // loop walks the header segments. Each segment is 0xFF, a kind byte, and a big-endian length
    // that counts itself but not the two marker bytes. The walk stops at the scan, at a byte that
    // is not 0xFF, or when fewer than four bytes remain.
    QByteArray out = jpeg.left(2);
    int at = 2;
    while (at + 4 <= jpeg.size() && static_cast<unsigned char>(jpeg[at]) == 0xFF) {
        auto kind = static_cast<unsigned char>(jpeg[at + 1]);
        // Length example: the bytes 0x00 0x43 give 67, so that segment with its marker spans 69
        // bytes and the next one starts 69 bytes further on.
        int length = (static_cast<unsigned char>(jpeg[at + 2]) << 8) |
                     static_cast<unsigned char>(jpeg[at + 3]);
        if (kind == 0xDA) break;  // the scan: the rest is entropy-coded data
        // Only segments of other kinds are copied; a segment of the given kind is stepped over
        // without being written.
        if (kind != marker) out += jpeg.mid(at, length + 2);
        at += length + 2;
    }
    // Everything from where the walk stopped is copied unchanged: from the scan marker on, or the
    // tail the walk could not read as segments.
    out += jpeg.mid(at);
    return out;
}

// Returns the libjpeg message number parsed from an EJPEG message that starts "JPEG error #N". It
// returns 0 when the action throws nothing, and -1 with a failed expectation when the message has
// another form. Exceptions of other types are not caught.
int ErrorNumber(const std::function<void()>& action) {
    try {
        action();
    } catch (const EJPEG& error) {
        int number = -1;
        EXPECT_EQ(std::sscanf(error.Message().c_str(), "JPEG error #%d", &number), 1)
            << error.Message();
        return number;
    }
    return 0;
}

TEST(JpegImage, LogoHasTheRequiredFormat) {
    const QByteArray logo = LogoBytes();
    // JFIF 1.01, pixel density 96 x 96 per inch, no thumbnail.
    ASSERT_GE(logo.size(), 20);
    EXPECT_EQ(logo.mid(0, 4), QByteArray("\xFF\xD8\xFF\xE0", 4));
    EXPECT_EQ(logo.mid(6, 5), QByteArray("JFIF\0", 5));
    EXPECT_EQ(logo.mid(11, 9), QByteArray("\x01\x01\x01\x00\x60\x00\x60\x00\x00", 9));

    // LoadFromBytes reads only the header: size and colour facts are known at once, while Decoded
    // stays false until a bitmap is asked for.
    TJPEGImage picture;
    picture.LoadFromBytes(logo);
    EXPECT_EQ(picture.Width(), 385);
    EXPECT_EQ(picture.Height(), 391);
    EXPECT_FALSE(picture.Grayscale());
    EXPECT_FALSE(picture.ProgressiveEncoding());
    EXPECT_FALSE(picture.Decoded());

    // Baseline sequential, three components, luminance 2 x 2 and chrominance 1 x 1.
    qsizetype sof = logo.indexOf(QByteArray("\xFF\xC0", 2));
    ASSERT_GT(sof, 0);
    EXPECT_EQ(static_cast<unsigned char>(logo[sof + 9]), 3);
    EXPECT_EQ(static_cast<unsigned char>(logo[sof + 11]), 0x22);
    EXPECT_EQ(static_cast<unsigned char>(logo[sof + 14]), 0x11);
    EXPECT_EQ(static_cast<unsigned char>(logo[sof + 17]), 0x11);
}

// Asking for the bitmap twice while DecodeCount stays 1 shows the decoded image is cached and
// returned by reference.
TEST(JpegImage, DecodesOnceToTheSamePixelsAsDjpeg) {
    TJPEGImage picture;
    picture.LoadFromBytes(LogoBytes());
    const QImage& bitmap = picture.Bitmap();
    picture.Bitmap();
    EXPECT_EQ(picture.DecodeCount(), 1);
    ASSERT_EQ(bitmap.format(), QImage::Format_RGB888);

    QProcess djpeg;
    djpeg.start("djpeg", {"-ppm"});
    // Needs the djpeg program on the PATH; its binary PPM output is the reference decoding.
    ASSERT_TRUE(djpeg.waitForStarted()) << "djpeg (libjpeg-turbo-progs) is needed";
    djpeg.write(LogoBytes());
    djpeg.closeWriteChannel();
    ASSERT_TRUE(djpeg.waitForFinished());
    const QByteArray ppm = djpeg.readAllStandardOutput();
    const QByteArray header = "P6\n385 391\n255\n";
    ASSERT_TRUE(ppm.startsWith(header));
    const QByteArray pixels = ppm.mid(header.size());
    ASSERT_EQ(pixels.size(), 385 * 391 * 3);
    // Each row is compared through constScanLine with an explicit 385 * 3 = 1155 bytes. QImage
    // pads scan lines to a multiple of 4 bytes, so one flat comparison of the whole buffer would
    // not line up.
    for (int y = 0; y < bitmap.height(); ++y) {
        ASSERT_EQ(QByteArray(reinterpret_cast<const char*>(bitmap.constScanLine(y)), 385 * 3),
                  pixels.mid(y * 385 * 3, 385 * 3))
            << "row " << y;
    }
}

TEST(JpegImage, FatalErrorsCarryLibjpegsMessageNumber) {
    const QByteArray logo = LogoBytes();
    TJPEGImage picture;
    // The same picture object is reused after each failed load, so a failure must leave it able to
    // load again, as the later loads in this test require.
    EXPECT_EQ(ErrorNumber([&] { picture.LoadFromBytes("not a picture"); }), JERR_NO_SOI);
    EXPECT_EQ(ErrorNumber([&] { picture.LoadFromBytes(QByteArray()); }), JERR_INPUT_EMPTY);
    EXPECT_EQ(ErrorNumber([&] { picture.LoadFromBytes(logo.left(120)); }), JERR_NO_IMAGE);

    // A header claiming 65500 x 65500 pixels is refused before memory is taken for them.
    QByteArray huge = logo;
    qsizetype frame = huge.indexOf(QByteArray("\xFF\xC0", 2));
    // The height and width fields start five bytes after the frame marker: two marker bytes, two
    // length bytes, one precision byte.
    huge.replace(frame + 5, 4, QByteArray("\xFF\xDC\xFF\xDC", 4));
    EXPECT_EQ(ErrorNumber([&] { picture.LoadFromBytes(huge); }), JERR_IMAGE_TOO_BIG);

    // Quantisation tables are checked when decoding starts: the header reads, the first
    // drawing fails.
    picture.LoadFromBytes(WithoutSegments(logo, 0xDB));
    EXPECT_EQ(picture.Width(), 385);
    EXPECT_EQ(ErrorNumber([&] { picture.Bitmap(); }), JERR_NO_QUANT_TABLE);
}

TEST(JpegImage, RecoverableFaultsAreIgnored) {
    // Cut in the middle of the scan: libjpeg warns and fills the rest.
    TJPEGImage picture;
    // Half the logo's bytes keep the whole header, so the size is still known and only scan data
    // is missing.
    picture.LoadFromBytes(LogoBytes().left(LogoBytes().size() / 2));
    EXPECT_EQ(ErrorNumber([&] { picture.Bitmap(); }), 0);
    EXPECT_EQ(picture.Bitmap().size(), QSize(385, 391));
}

}  // namespace
