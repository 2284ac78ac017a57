// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

namespace page {

// The conversion between the body's single-byte text and the characters a line store holds.
// Every byte is one character; a character the code page cannot hold may become several bytes.
class TextCodec {
public:
    // Decodes `bytes` into `out`, which has room for one character a byte.
    virtual void Decode(std::string_view bytes, char16_t* out) const = 0;
    // Appends the bytes of one line, given as two runs one after the other.
    virtual void EncodeLine(std::u16string_view first, std::u16string_view second,
                            std::string& out) const = 0;

protected:
    ~TextCodec() = default;
};

}  // namespace page
