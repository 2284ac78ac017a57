// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "platform/application.h"

// Whether the program keeps a recovery journal of the main window's body while it runs.
enum class Journal { Off, Kept };

// The program's entry: creates the forms, runs the event loop and shows a start-up failure in
// the error display. With the journal kept, a start offers back what an instance that died left
// once the main window shows, and every end through the event loop removes the journal.
// Always returns 0.
int RunProgram(TApplication& application, const std::function<void()>& createForms,
               Journal journal = Journal::Off);

// Whether Qt can open the platform it will choose: X11 and Wayland need DISPLAY or
// WAYLAND_DISPLAY, while a platform chosen in QT_QPA_PLATFORM that shows no windows on a screen
// (offscreen, vnc, ...) needs neither. Without one, Qt would abort the process.
bool DisplayAvailable();
// What the program prints, and the status it ends with, when there is no display.
inline constexpr const char* kNoDisplayMessage =
    "tessarin: no display: set DISPLAY or WAYLAND_DISPLAY";
inline constexpr int kNoDisplayStatus = 1;

// Creates the main window and then the About box, hidden.
void CreateProgramForms(TApplication& application);
