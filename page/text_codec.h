// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace page {

// The conversion between the body's single-byte text and the characters a line store holds.
// Every byte is one character; a character the code page cannot hold may become several bytes.
class TextCodec {
public:
    // Decodes `bytes` into `out`, which has room for one character a byte.
    virtual void Decode(std::string_view bytes, char16_t* out) const = 0;
    // Encodes a text given in runs, whatever falls at their seams, as it is saved: each
    // separator '\n' becomes CR LF.
    class Encoder {
    public:
        // The most bytes one character, or the text's end, can take.
        static constexpr std::size_t kLongest = 16;

        virtual ~Encoder() = default;
        // Writes the bytes of the run's first characters at `to`, up to the run's end or while
        // at least kLongest bytes are left before `end`; moves `to` past them and returns how
        // many characters it took.
        virtual std::size_t Encode(std::u16string_view run, char*& to, const char* end) = 0;
        // Ends the text, writing at most kLongest bytes at `to`.
        virtual void Finish(char*& to) = 0;
    };
    virtual std::unique_ptr<Encoder> NewEncoder() const = 0;

protected:
    ~TextCodec() = default;
};

}  // namespace page
