// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/text_codec.h"
#include "platform/ansi_codec.h"

namespace platform {

// The body's Windows-1251 conversion, for the page model's line store.
class AnsiTextCodec : public page::TextCodec {
public:
    // Each byte becomes exactly one character, CR and LF included, so `out` needs room for
    // bytes.size() characters.
    void Decode(std::string_view bytes, char16_t* out) const override {
        DecodeAnsiInto(bytes, out);
    }
    std::unique_ptr<Encoder> NewEncoder() const override {
        // Runs wraps one AnsiEncoder, whose waiting high surrogate carries across Encode calls, so
        // one Runs serves one text from its first run to Finish.
        class Runs : public Encoder {
        public:
            std::size_t Encode(std::u16string_view run, char*& to, const char* end) override {
                return encoder_.Encode(run, to, end);
            }
            void Finish(char*& to) override { encoder_.Finish(to); }

        private:
            AnsiEncoder encoder_{AnsiEncoder::Newlines::AsCrLf};
        };
        // The page's callers leave Encoder::kLongest bytes of room, and this keeps that room at
        // least what AnsiEncoder needs for each step.
        static_assert(Encoder::kLongest >= AnsiEncoder::kLongest);
        return std::make_unique<Runs>();
    }

    // One shared codec that holds no state of its own, built on first use.
    static const AnsiTextCodec& Instance() {
        static const AnsiTextCodec codec;
        return codec;
    }
};

}  // namespace platform
