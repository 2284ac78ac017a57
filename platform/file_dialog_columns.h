// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>

namespace platform {

// Widens the detail view's size, kind and date columns of Qt's own file dialog so that their
// headers and values, as the user's locale writes them, are never cut off: at once for the
// widest values the locale writes, and again whenever a folder has been listed. The name column
// takes the width that remains; the user may still resize the others.
void FitFileDialogColumns(QFileDialog& dialog);

}  // namespace platform
