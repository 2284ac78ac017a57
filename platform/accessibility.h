// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace platform {

// Lets screen readers meet the program's windows and controls for what they are: a form as a
// frame, or as a dialog when it is one, named by its caption; a panel as a grouping; a picture
// as an image. Installed once, before any window exists.
void InstallAccessibility();

}  // namespace platform
