// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPalette>
#include <QWidget>

namespace platform {

// The palette with a selection in `group` drawn as the text around it.
inline QPalette WithoutSelection(QPalette palette, QPalette::ColorGroup group) {
    palette.setBrush(group, QPalette::Highlight, palette.brush(QPalette::Active, QPalette::Base));
    palette.setBrush(group, QPalette::HighlightedText,
                     palette.brush(QPalette::Active, QPalette::Text));
    return palette;
}

// Draws no selection while the control lacks the focus.
inline void HideInactiveSelection(QWidget& control) {
    control.setPalette(WithoutSelection(control.palette(), QPalette::Inactive));
}

}  // namespace platform
