// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace platform {

inline QString ToQString(std::u16string_view text) {
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
}

// Text typed, pasted, dropped or given by an input method, as the store holds it: any kind of
// line break becomes the store's separator, and a NUL goes, since a page file ends its text at
// the first NUL: a saved page with one would reopen cut short.
std::u16string AsStoreText(const QString& text);

}  // namespace platform
