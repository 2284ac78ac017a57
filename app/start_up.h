// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "platform/application.h"

// The program's entry: creates the forms, runs the event loop and shows a start-up failure in
// the error display. Always returns 0.
int RunProgram(TApplication& application, const std::function<void()>& createForms);

// Creates the main window and then the About box, hidden.
void CreateProgramForms(TApplication& application);
