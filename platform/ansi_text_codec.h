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
    std::unique_ptr<Encoder> NewEncoder() const override {
        class Runs : public Encoder {
        public:
            void Encode(std::u16string_view run, std::string& out) override {
                encoder_.Encode(QStringView(run), out);
            }
            void Finish(std::string& out) override { encoder_.Finish(out); }

        private:
            AnsiEncoder encoder_;
        };
        return std::make_unique<Runs>();
    }

    static const AnsiTextCodec& Instance() {
        static const AnsiTextCodec codec;
        return codec;
    }
};

}  // namespace platform
