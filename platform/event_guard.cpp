// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/event_guard.h"

#include <exception>

#include "platform/application.h"

namespace platform {

// An unset handler does nothing, rather than throwing std::bad_function_call.
void RunGuarded(const std::function<void()>& handler) {
    if (!handler) return;
    try {
        handler();
    } catch (const Exception& failure) {
        if (Application != nullptr) Application->ShowException(failure);
    } catch (const std::exception& failure) {
        // A standard exception is rewrapped by its what() text; with no Application, either kind
        // of failure is dropped silently.
        if (Application != nullptr) Application->ShowException(Exception(failure.what()));
    }
}

}  // namespace platform
