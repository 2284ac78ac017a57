// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

namespace platform {

// Runs an event handler so that no failure crosses Qt's event loop: a failure goes to the
// application's error display, and the loop goes on.
void RunGuarded(const std::function<void()>& handler);

}  // namespace platform
