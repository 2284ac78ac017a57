// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/jpeg_image.h"

#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "base/errors.h"
#include "platform/jpeg_decoder.h"

namespace {

// 64 << 20 is 67,108,864 pixels, which as 3-byte RGB is about 192 MiB.
constexpr long long kMaxPixels = 64LL << 20;

const unsigned char* Data(const QByteArray& bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.constData());
}

}  // namespace

// Every member is set only after both checks pass, so a header that throws leaves the picture
// loaded before it unchanged.
void TJPEGImage::LoadFromBytes(QByteArray bytes) {
    platform::jpeg::Header header;
    if (int error = platform::jpeg::ReadHeader(Data(bytes), static_cast<std::size_t>(bytes.size()),
                                               &header)) {
        throw EJPEG(error);
    }
    // A header may claim a picture of up to 65535 x 65535 pixels; beyond a sane size the
    // picture is refused before any memory is taken for it.
    if (static_cast<long long>(header.width) * header.height > kMaxPixels)
        throw EJPEG(JERR_IMAGE_TOO_BIG);
    bytes_ = std::move(bytes);
    width_ = header.width;
    height_ = header.height;
    grayscale_ = header.grayscale;
    progressive_ = header.progressive;
    // Clearing the image makes the next Bitmap call decode the new bytes.
    bitmap_ = QImage();
    decodeCount_ = 0;
}

const QImage& TJPEGImage::Bitmap() {
    // With no picture loaded, both sizes are zero and the null image is returned.
    if (bitmap_.isNull() && width_ > 0 && height_ > 0) {
        ++decodeCount_;
        QImage decoded(width_, height_, QImage::Format_RGB888);
        // The image is null when its memory could not be had.
        if (decoded.isNull()) throw EJPEG(-1);
        int error = platform::jpeg::DecodeRgb(
            Data(bytes_), static_cast<std::size_t>(bytes_.size()), decoded.bits(),
            static_cast<std::size_t>(decoded.bytesPerLine()), width_, height_);
        // On failure bitmap_ stays null, so the next call decodes again and counts once more.
        if (error != 0) throw EJPEG(error);
        bitmap_ = std::move(decoded);
    }
    return bitmap_;
}
