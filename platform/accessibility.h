// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>

namespace platform {

// Lets screen readers meet the program's windows and controls for what they are: a form as a
// frame, or as a dialog when it is one, named by its caption; a panel as a grouping; a picture
// as an image. Installed once, before any window exists.
void InstallAccessibility();

// A control's accessible description, which a screen reader reads with its name whenever the
// control takes the focus. While a note is told, it is kept for afterwards.
void SetDescription(QWidget& control, const QString& description);

// Tells a screen reader `note` once: it stands in the control's description, read with the
// control's next focus (or at once, if the control has the focus), until the control loses the
// focus; then the control's own description is back. A note given again replaces the one
// before.
void TellOnce(QWidget& control, const QString& note);

}  // namespace platform
