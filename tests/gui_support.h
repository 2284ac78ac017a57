// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAction>
#include <QByteArray>
#include <QFileDialog>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>

// Drives the program's windows from a test the way a user would. The helpers that can fail
// return false, so that the test checks them with QVERIFY and stops there.
namespace gui {

// Bytes as QtTest prints them when a comparison fails.
inline QByteArray Bytes(const std::string& bytes) {
    return QByteArray::fromStdString(bytes);
}

// The text in Windows-1251, encoded by Qt's own encoder, apart from the program's codec.
std::string Cp1251(const QString& text);

// Puts `handler` in the place of an event handler for as long as it lives, and the old
// handler back however the test ends.
class HandlerSwap {
public:
    HandlerSwap(std::function<void()>& slot, std::function<void()> handler)
        : slot_(slot), saved_(std::exchange(slot, std::move(handler))) {}
    ~HandlerSwap() { slot_ = std::move(saved_); }
    HandlerSwap(const HandlerSwap&) = delete;
    HandlerSwap& operator=(const HandlerSwap&) = delete;

private:
    std::function<void()>& slot_;
    std::function<void()> saved_;
};

// --- Answers through the program's own test hooks, with no window shown.

// Answers for a file dialog's next Execute: confirms `path` as if typed into its name field,
// or cancels.
std::function<void(QFileDialog&)> Choosing(const QString& path);
void Cancelling(QFileDialog& dialog);

// Runs the main window's Open or Save command with its dialog answering `path` and returns the
// text of the message that followed, empty when none came. Then makes `window` active again.
QString RunWithFile(QAction* command, const QString& path, QWidget* window);

// --- The real modal windows, where the window itself is under test.

// Runs `action` on the next modal window once it is shown: arm it before the command that
// opens the window. The modal window active when it is armed (the dialog whose answer leads to
// the next one) does not count; with `kind`, only a window of that class does. A window that
// has not come within `timeoutMs` leaves `Missed()` true.
void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000,
                 const char* kind = nullptr);
bool Missed();
// Withdraws every wait still armed, which a failed test may leave behind.
void CancelModalWaits();

// Types text one character at a time, as a keyboard with any layout would.
void TypeText(QWidget* target, const QString& text);

// Makes the window active again, as clicking on it would; after a modal window closes no
// window is active. False when it did not become active: check it with QVERIFY.
[[nodiscard]] bool Activate(QWidget* window);

// In an open or save dialog on screen: types the path into its name field, which has the focus
// when the dialog opens, and confirms as its Open or Save button does. False, with the dialog
// cancelled, when the dialog is not one or would take another file than the one typed.
[[nodiscard]] bool ChooseFile(QWidget* dialog, const QString& path);
void Cancel(QWidget* dialog);

}  // namespace gui
