// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

#include "page/body_lines.h"

namespace page {

// Wraps the body in the page skeleton, writes the whole text to the file and unwraps it again.
// Title and colour go in verbatim. When the write fails, the skeleton lines stay in the body
// and the failure passes on.
void AssemblePage(BodyLines& body, std::string_view title, std::string_view colour,
                  const std::string& fileName);

std::string HeadLine(std::string_view title);
std::string BodyStartLine(std::string_view colour);
inline constexpr std::string_view kOpeningLine = "<HTML>";
inline constexpr std::string_view kClosingLine = "</BODY></HTML>";

}  // namespace page
