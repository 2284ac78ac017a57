// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <functional>
#include <memory>

// One QtTest suite on the program's real windows, in a program of its own.
namespace gui {

// A modal window that no wait expects would hold its test function in the window's event loop
// until the suite's time limit. Once one has stood this long with no wait pending, the suite
// closes it and the warning it logs fails the test function.
void SetStrayModalDeadline(int timeoutMs);

// Starts the program as its entry does (the forms created, the main window shown, the event
// loop running), runs the suite inside it with the command line's QtTest options, then closes
// the main window, which ends the program. Returns 0 when every test passed.
int RunWidgetSuite(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& suite);

// Puts the main window back as the program started: the body, its enabled state, the title and
// colour boxes, the caption, each dialog's remembered name and filter, the place, size and
// focus; no menu or modal window open, no modal wait armed, no dialog or message answer
// waiting, the window active with the focus where it started. Every suite calls it from init().
// False, with what it saw in the test log, when the window cannot be made so.
[[nodiscard]] bool ResetMainWindow();

}  // namespace gui

#define WIDGET_SUITE_MAIN(Suite)                                                          \
    int main(int argc, char** argv) {                                                     \
        return gui::RunWidgetSuite(argc, argv, [] { return std::make_unique<Suite>(); }); \
    }
