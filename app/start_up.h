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

// Creates the main window and then the About box, hidden.
void CreateProgramForms(TApplication& application);
