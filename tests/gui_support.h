#pragma once

#include <QString>
#include <QWidget>
#include <functional>

// Drives the program's windows from a test the way a user would.
namespace gui {

// Runs `action` on the next modal window once it is shown: arm it before the command that
// opens the window. A window that never comes leaves `Missed()` true; a modal window still
// open after the deadline is closed, so that a test cannot hang.
void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000);
bool Missed();

// Types text one character at a time, as a keyboard with any layout would.
void TypeText(QWidget* target, const QString& text);

// Makes the window active again, as clicking on it would; after a modal window closes no
// window is active.
void Activate(QWidget* window);

// In an open or save dialog: types the path into its name field and confirms, or cancels.
void ChooseFile(QWidget* dialog, const QString& path);
void Cancel(QWidget* dialog);

}  // namespace gui
