// SPDX-License-Identifier: GPL-3.0-or-later
// The JPEG picture class on arbitrary bytes: EJPEG or a picture, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/errors.h"
#include "platform/jpeg_image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TJPEGImage picture;
    try {
        picture.LoadFromBytes(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
        const QImage& bitmap = picture.Bitmap();
        if (bitmap.width() != picture.Width() || bitmap.height() != picture.Height()) std::abort();
    } catch (const EJPEG&) {
    }
    return 0;
}
