// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QFont>

namespace platform {

// Makes `font` the application's default font while it lives, then puts the earlier one back
// (Qt hands it again to every widget that did not choose a font of its own). A line edit lays
// out its empty text in the default font before it takes its widget's: a form that builds its
// controls with its own face as the default loads no face that it never shows.
class DefaultFontWhileBuilding {
public:
    explicit DefaultFontWhileBuilding(const QFont& font) : earlier_(QApplication::font()) {
        QApplication::setFont(font);
    }
    ~DefaultFontWhileBuilding() { QApplication::setFont(earlier_); }
    DefaultFontWhileBuilding(const DefaultFontWhileBuilding&) = delete;
    DefaultFontWhileBuilding& operator=(const DefaultFontWhileBuilding&) = delete;

private:
    QFont earlier_;
};

}  // namespace platform
