// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QWidget>

namespace platform {

// Draws no selection while the control lacks the focus.
inline void HideInactiveSelection(QWidget& control) {
    QPalette palette = control.palette();
    palette.setBrush(QPalette::Inactive, QPalette::Highlight,
                     palette.brush(QPalette::Active, QPalette::Base));
    palette.setBrush(QPalette::Inactive, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::Text));
    control.setPalette(palette);
}

}  // namespace platform
