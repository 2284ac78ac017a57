// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringView>
#include <QTextDocument>
#include <functional>

namespace platform {

// How the text of a document is read in runs, without a copy of the whole of it.
enum class DocumentRoute {
    // Straight from the document's own buffer, fragment after fragment. It relies on Qt's
    // private layout of the document, so it is taken only with the very Qt release the program
    // was built with.
    Buffer,
    // Through public calls, a piece at a time: several times slower on a large text, right
    // with any Qt.
    Pieces,
};

// Whether this build has the buffer route at all: it needs Qt's private headers.
bool HasBufferRoute();
// The buffer route where this build has it and the running Qt is the one it was built with;
// otherwise the public one.
DocumentRoute DocumentRouteForThisQt();

// Calls `run` with the document's text in order, in runs of any size, the document's final
// paragraph separator left out. Stops as soon as `run` returns false, and then returns false.
bool ForEachRun(QTextDocument& document, DocumentRoute route,
                const std::function<bool(QStringView)>& run);

}  // namespace platform
