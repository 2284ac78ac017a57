// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/body_lines.h"

#include "page/body_file.h"

namespace page {

void BodyLines::LoadFromFile(const std::string& fileName) {
    TextBuffer text = ReadBodyFile(fileName);
    ApplyLoadedText(text.View());
}

}  // namespace page
