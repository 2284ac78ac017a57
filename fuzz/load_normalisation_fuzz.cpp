// SPDX-License-Identifier: GPL-3.0-or-later
// Load normalisation and the NUL cut on arbitrary bytes, against an obviously correct reference.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "page/load_normalisation.h"

namespace {

std::string Reference(const std::string& raw) {
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\0') break;
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string raw(reinterpret_cast<const char*>(data), size);
    if (page::NormaliseLoadedText(raw) != Reference(raw)) std::abort();
    return 0;
}
