// SPDX-License-Identifier: GPL-3.0-or-later
#include "page/page_assembly.h"

namespace page {

std::string HeadLine(std::string_view title) {
    std::string line = "<HEAD><TITLE>";
    line.append(title).append("</TITLE></HEAD>");
    return line;
}

std::string BodyStartLine(std::string_view colour) {
    std::string line = "<BODY BGCOLOR=";
    line.append(colour).append(">");
    return line;
}

void AssemblePage(BodyLines& body, std::string_view title, std::string_view colour,
                  const std::string& fileName) {
    body.Add(kClosingLine);
    // Inserted at 0 in reverse order, so a body ["x"] is saved as the opening line, head line,
    // body start, "x", then the closing line.
    body.Insert(0, BodyStartLine(colour));
    body.Insert(0, HeadLine(title));
    body.Insert(0, kOpeningLine);

    body.SaveToFile(fileName);

    // Reached only when the save returned; removes the one added last line, then the three front
    // lines.
    body.Delete(body.Count() - 1);
    for (int i = 0; i < 3; ++i) body.Delete(0);
}

}  // namespace page
