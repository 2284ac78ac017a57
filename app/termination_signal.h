// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

// Turns SIGTERM and SIGHUP, which a desktop session sends when it ends, into a call of
// `onTermination` on the GUI thread, so that the program closes as its window's close box would.
void HandleTerminationSignals(std::function<void()> onTermination);
