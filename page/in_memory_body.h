// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "page/body_lines.h"

namespace page {

// The reference body: plain bytes in memory, the line operations worked out on them by the line
// view. The program's own body is the memo's document (TMemoLines); this one is what the tests,
// the fuzzers and the benchmarks hold every body to, and a body for the page model alone.
// The text starts at an offset into its storage, so that lines put in front of it and taken
// away again, as the page assembly does, move no bytes.
class InMemoryBody : public BodyLines {
public:
    InMemoryBody() = default;
    explicit InMemoryBody(std::string_view text) : storage_(text) {}

    int Count() const override;
    void Insert(int index, std::string_view line) override;
    void Delete(int index) override;
    std::string Text() const override { return std::string(View()); }
    void SetText(std::string_view text) override;

    std::string_view View() const { return std::string_view(storage_).substr(begin_); }

protected:
    void WriteText(file::ByteSink& sink) const override { sink.Write(View()); }
    void ApplyLoadedText(std::string_view text) override;

private:
    // Room made in front of the text when a line goes there and none is left: the line, this
    // many spare bytes and one byte for every kSpareShare bytes of text. Grown storage also
    // keeps kSpareBytes free at its end.
    static constexpr std::size_t kSpareBytes = 256;
    static constexpr std::size_t kSpareShare = 64;

    void InsertAt(std::size_t offset, std::string_view bytes);

    std::string storage_;
    std::size_t begin_ = 0;
};

}  // namespace page
