// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/text_codec.h"
#include "platform/ansi_codec.h"

namespace platform {

// The body's Windows-1251 conversion, for the page model's line store.
class AnsiTextCodec : public page::TextCodec {
public:
    void Decode(std::string_view bytes, char16_t* out) const override {
        DecodeAnsiInto(bytes, out);
    }
    void EncodeLine(std::u16string_view first, std::u16string_view second,
                    std::string& out) const override {
        AnsiEncoder encoder;
        encoder.Encode(QStringView(first), out);
        encoder.Encode(QStringView(second), out);
        encoder.Finish(out);
    }

    static const AnsiTextCodec& Instance() {
        static const AnsiTextCodec codec;
        return codec;
    }
};

}  // namespace platform
