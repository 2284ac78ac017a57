// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/document_runs.h"

#include <QTextCursor>
#include <QtGlobal>
#include <algorithm>
#include <cstring>

#ifdef TESSARIN_DOCUMENT_BUFFER
#include <QtGui/private/qtextdocument_p.h>
#endif

namespace platform {
namespace {

// The public route selects this many characters at a time.
constexpr int kPieceCharacters = 1 << 16;

#ifdef TESSARIN_DOCUMENT_BUFFER
// The characters as QTextDocument::toRawText() gathers them, but without the copy. Fragments
// that follow each other in the buffer, as a loaded text's do, are given as one run.
bool RunsOfTheBuffer(QTextDocument& document, const std::function<bool(QStringView)>& run) {
    const QTextDocumentPrivate* text = QTextDocumentPrivate::get(&document);
    const QString buffer = text->buffer();
    qsizetype left = document.characterCount() - 1;
    qsizetype runStart = 0;
    qsizetype runSize = 0;
    for (auto fragment = text->begin(); fragment != text->end() && left > 0; ++fragment) {
        const qsizetype size = std::min<qsizetype>(fragment.value()->size_array[0], left);
        const qsizetype start = fragment.value()->stringPosition;
        if (start != runStart + runSize) {
            if (runSize > 0 && !run(QStringView(buffer.constData() + runStart, runSize))) {
                return false;
            }
            runStart = start;
            runSize = 0;
        }
        runSize += size;
        left -= size;
    }
    return runSize == 0 || run(QStringView(buffer.constData() + runStart, runSize));
}
#endif

// Each selection looks its fragments up from the top of the document's tree, which is what
// makes this route slower on a large text.
bool RunsOfSelections(QTextDocument& document, const std::function<bool(QStringView)>& run) {
    const int length = document.characterCount() - 1;
    QTextCursor range(&document);
    for (int at = 0; at < length; at += kPieceCharacters) {
        range.setPosition(at);
        range.setPosition(std::min(at + kPieceCharacters, length), QTextCursor::KeepAnchor);
        if (!run(range.selectedText())) return false;
    }
    return true;
}

}  // namespace

bool HasBufferRoute() {
#ifdef TESSARIN_DOCUMENT_BUFFER
    return true;
#else
    return false;
#endif
}

DocumentRoute DocumentRouteForThisQt() {
    // The program links no private symbol, so another Qt would load without complaint and the
    // buffer would be read at the wrong offsets: only an exact release match takes it.
    static const bool sameQt = std::strcmp(qVersion(), QT_VERSION_STR) == 0;
    return HasBufferRoute() && sameQt ? DocumentRoute::Buffer : DocumentRoute::Pieces;
}

bool ForEachRun(QTextDocument& document, DocumentRoute route,
                const std::function<bool(QStringView)>& run) {
#ifdef TESSARIN_DOCUMENT_BUFFER
    if (route == DocumentRoute::Buffer) return RunsOfTheBuffer(document, run);
#else
    Q_UNUSED(route);
#endif
    return RunsOfSelections(document, run);
}

}  // namespace platform
