// SPDX-License-Identifier: GPL-3.0-or-later
// Sequences of line operations on arbitrary texts, applied to the in-memory body and to the
// memo's line list over its line store side by side: both must hold the same bytes after every
// step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "page/in_memory_body.h"
#include "page/store_lines.h"
#include "platform/ansi_text_codec.h"

namespace {

// Input bytes as body text: LF stands for a line break, CR is left out, so that the text holds
// only CR LF pairs, as the memo can.
std::string BodyText(const std::uint8_t* data, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            text += "\r\n";
        } else if (data[i] != '\r' && data[i] != 0) {
            text += static_cast<char>(data[i]);
        }
    }
    return text;
}

void Check(const page::BodyLines& a, const page::BodyLines& b) {
    if (a.Text() != b.Text() || a.Count() != b.Count()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte tells how much of the input is the starting text; the rest are operations.
    if (size == 0) return 0;
    std::size_t textSize = std::min<std::size_t>(data[0], size - 1);
    const std::string text = BodyText(data + 1, textSize);
    page::InMemoryBody bytes(text);
    page::LineStore store;
    page::StoreLines memo(store, platform::AnsiTextCodec::Instance());
    memo.SetText(text);
    Check(bytes, memo);

    for (std::size_t at = 1 + textSize; at + 2 <= size;) {
        const int op = data[at] % 3;
        const int index = static_cast<int>(data[at + 1] % (bytes.Count() + 3)) - 1;
        at += 2;
        std::size_t lineSize = at < size ? std::min<std::size_t>(data[at] % 8, size - at - 1) : 0;
        std::string line;
        for (std::size_t i = 0; i < lineSize; ++i) {
            char c = static_cast<char>(data[at + 1 + i]);
            line += (c == '\r' || c == '\n' || c == '\0') ? 'x' : c;
        }
        at += 1 + lineSize;
        if (op == 0) {
            bytes.Insert(index, line);
            memo.Insert(index, line);
        } else if (op == 1) {
            bytes.Delete(index);
            memo.Delete(index);
        } else {
            bytes.Add(line);
            memo.Add(line);
        }
        Check(bytes, memo);
    }
    return 0;
}
