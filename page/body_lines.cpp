// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/body_lines.h"

#include "page/body_file.h"

namespace page {

// The text reaches the file through WriteText in pieces, rather than as one copy from Text().
void BodyLines::SaveToFile(const std::string& fileName) const {
    file::WriteFileSafely(fileName, [this](file::ByteSink& sink) { WriteText(sink); });
}

void BodyLines::LoadFromFile(const std::string& fileName) {
    // The body is touched only after the whole file has been read.
    TextBuffer text = ReadBodyFile(fileName);
    ApplyLoadedBuffer(text);
}

}  // namespace page
