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

// How long the harness waits for a window to come, to become active with its focus where it
// should be, and to close after the test acted on it. A busy machine is slow, not this slow.
inline constexpr int kDeadlineMs = 20000;

// Runs `action` on the next modal window once it is shown, active and its focus inside it:
// arm it before the command that opens the window. `awaited` names the window for the
// failure message ("the About box"). The modal window active when the wait is armed (the
// dialog whose answer leads to the next one) does not count; with `kind`, only a window of
// that class does. The action must close the window it is given.
//
// Past the deadline, whether the window never came, another came instead, or the window stayed
// open after the action, the wait records what it saw and closes every modal window that is
// up, and whatever modal window comes up next, until the test function ends, so that the
// command under test returns. The test then checks the waits with VERIFY_MODALS_MET().
void OnNextModal(const QString& awaited, std::function<void(QWidget*)> action,
                 const char* kind = nullptr, int timeoutMs = kDeadlineMs);
// Waits until every armed wait has either closed its window or missed, and returns whether
// none missed. What each miss saw is in `MissReport()`.
[[nodiscard]] bool ModalsMet();
bool Missed();
QString MissReport();
// Whether a wait is still waiting for its window or for the window to close.
bool ModalWaitsPending();
// Withdraws every wait still armed and forgets the misses; every test function starts so.
void CancelModalWaits();
// Closes the modal windows that are up, the last opened first, until none remains or the
// deadline passes; false when one would not close.
[[nodiscard]] bool CloseModals(int timeoutMs = kDeadlineMs);

// The widget as a failure message names it: its class, its object name and its window's title.
QString Describe(const QWidget* widget);
// What the user would see now: the active modal window, the active window and the focus.
QString DescribeScreen();

// Types text one character at a time, as a keyboard with any layout would.
void TypeText(QWidget* target, const QString& text);

// Makes the window active again, as clicking on it would; after a modal window closes no
// window is active. False when it did not become active: check it with QVERIFY.
[[nodiscard]] bool Activate(QWidget* window);

// Gives `widget` the keyboard focus, as clicking on it would, and waits until its window is
// active and the focus is in it (on the widget or on its focus proxy). Keys and clicks go to a
// widget only after this or `HasFocus` said yes. False, with what had the focus instead in the
// test log, when that did not happen within the deadline.
[[nodiscard]] bool Focus(QWidget* widget);
// Waits until the widget's window is active and the widget has the focus, without moving it.
[[nodiscard]] bool HasFocus(QWidget* widget, int timeoutMs = kDeadlineMs);

// In an open or save dialog on screen: types the path into its name field, which has the focus
// when the dialog opens, and confirms as its Open or Save button does. False, with the dialog
// cancelled, when the dialog is not one or would take another file than the one typed.
[[nodiscard]] bool ChooseFile(QWidget* dialog, const QString& path);
// Cancels a dialog, or closes another window as its close box would; never the main window,
// whose closing ends the program.
void Cancel(QWidget* window);

}  // namespace gui

// Fails the test function when a modal wait armed in it missed, with what the wait saw.
#define VERIFY_MODALS_MET() QVERIFY2(gui::ModalsMet(), qPrintable(gui::MissReport()))
