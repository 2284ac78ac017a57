// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QImage>

// A JPEG picture. Taking the file's bytes reads only the header; the whole picture is decoded
// the first time it is drawn, into a 24-bit image that every later drawing reuses.
// Failures are EJPEG "JPEG error #N", N being libjpeg's message number.
class TJPEGImage {
public:
    void LoadFromBytes(QByteArray bytes);

    // The decoded picture; decodes it on the first call.
    const QImage& Bitmap();

    // For tests and fuzzers: what the header said, and whether and how often the picture was
    // decoded.
    int Width() const { return width_; }
    int Height() const { return height_; }
    bool Grayscale() const { return grayscale_; }
    bool ProgressiveEncoding() const { return progressive_; }
    bool Decoded() const { return !bitmap_.isNull(); }
    int DecodeCount() const { return decodeCount_; }

private:
    QByteArray bytes_;
    int width_ = 0;
    int height_ = 0;
    bool grayscale_ = false;
    bool progressive_ = false;
    QImage bitmap_;
    int decodeCount_ = 0;
};
