// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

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
    // Encodes a text given in runs, whatever falls at their seams.
    class Encoder {
    public:
        virtual ~Encoder() = default;
        // Appends the bytes of the run to `out`.
        virtual void Encode(std::u16string_view run, std::string& out) = 0;
        // Ends the text.
        virtual void Finish(std::string& out) = 0;
    };
    virtual std::unique_ptr<Encoder> NewEncoder() const = 0;

protected:
    ~TextCodec() = default;
};

}  // namespace page
