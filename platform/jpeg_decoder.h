// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>

// The two operations the program takes from libjpeg: reading a JPEG's header and decompressing
// the whole picture to 24-bit RGB rows. Each returns 0, or the number of libjpeg's message for
// the fatal error that stopped it; warnings are ignored and decoding goes on.
namespace platform::jpeg {

struct Header {
    int width = 0;
    int height = 0;
    bool grayscale = false;
    bool progressive = false;
};

int ReadHeader(const unsigned char* data, std::size_t size, Header* header);

// Writes `height` rows of `width` RGB pixels, `stride` bytes apart, from `pixels` on.
int DecodeRgb(const unsigned char* data, std::size_t size, unsigned char* pixels,
              std::size_t stride, int width, int height);

}  // namespace platform::jpeg
