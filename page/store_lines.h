// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/body_lines.h"
#include "page/line_store.h"
#include "page/text_codec.h"

namespace page {

// The line list of a body held in a line store: its pieces are the pieces of the body's text,
// and each separator is a CR LF. A lone CR or LF given to it becomes a line break, so the store
// holds lines and never a stray break.
class StoreLines : public BodyLines {
public:
    StoreLines(LineStore& store, const TextCodec& codec) : store_(store), codec_(codec) {}

    int Count() const override;
    void Insert(int index, std::string_view line) override;
    void Delete(int index) override;
    std::string Text() const override;
    void SetText(std::string_view text) override;
    // Empties the body and gives its memory back.
    void Clear() { store_.Clear(); }
    // Streams the text in pieces of at most 128 KiB.
    void WriteText(file::ByteSink& sink) const override;

    // The characters of bytes, a lone CR or LF and each CR LF made one separator.
    std::u16string Decode(std::string_view bytes) const;
    // The bytes Text() gives for a store that holds `characters`, from a copy of them.
    static std::string Encode(std::u16string_view characters, const TextCodec& codec);

protected:
    void ApplyLoadedText(std::string_view text) override;
    void ApplyLoadedBuffer(TextBuffer& text) override;

private:
    bool Equals(std::string_view text) const;
    // `consumed`, when given, holds the text and may be used up.
    void Assign(std::string_view text, TextBuffer* consumed);

    LineStore& store_;
    const TextCodec& codec_;
};

}  // namespace page
