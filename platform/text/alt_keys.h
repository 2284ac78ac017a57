// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QKeyEvent>

namespace platform {

// A key pressed with Alt would type its character, as a menu access key for which the program
// has no item: the controls type nothing for it. AltGr, which X11 reports as a level shift
// rather than as Alt, still types.
inline bool TypesWithAlt(const QKeyEvent& event) {
    return event.modifiers().testFlag(Qt::AltModifier) && !event.text().isEmpty() &&
           event.text().front().isPrint();
}

}  // namespace platform
