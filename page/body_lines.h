// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "page/file/safe_write.h"
#include "page/text_buffer.h"

namespace page {

// The page body seen as a list of lines. The text is single-byte text with CR LF line breaks;
// cutting it at every CR LF gives the pieces p0..pk, and the lines are p0..pk-1, plus pk when
// it is not empty. Indexes outside the rules change nothing and raise nothing.
//
// Two implementations exist, the in-memory one here and the memo's own document; both give
// exactly the same results.
class BodyLines {
public:
    virtual ~BodyLines() = default;

    virtual int Count() const = 0;
    // Inserts the line (bytes without CR or LF) before line `index`, or after the last one.
    virtual void Insert(int index, std::string_view line) = 0;
    virtual void Delete(int index) = 0;
    // The whole text, byte for byte.
    virtual std::string Text() const = 0;
    // Replaces the whole text.
    virtual void SetText(std::string_view text) = 0;

    void Add(std::string_view line) { Insert(Count(), line); }

    // Writes the whole text to the file without conversion, through the file layer's safe
    // replacement. Throws EFCreateError, EWriteError.
    void SaveToFile(const std::string& fileName) const;
    // Replaces the text with the file's, its line breaks made CR LF and cut at the first NUL.
    // Leaves the body untouched when the result equals it. Throws EFOpenError, EInvalidOperation.
    void LoadFromFile(const std::string& fileName);

protected:
    // Puts the whole text into the sink, the same bytes as Text(), in pieces of any size.
    virtual void WriteText(file::ByteSink& sink) const = 0;
    // Takes a loaded, normalised text; touches nothing when it equals the body's text.
    virtual void ApplyLoadedText(std::string_view text) = 0;
    // The same with the buffer the text was read into, which the body may use up as it goes.
    virtual void ApplyLoadedBuffer(TextBuffer& text) { ApplyLoadedText(text.View()); }
};

}  // namespace page
