#pragma once

#include <QAction>
#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

// Drives the program's windows from a test the way a user would.
namespace gui {

// Bytes as QtTest prints them when a comparison fails.
inline QByteArray Bytes(const std::string& bytes) {
    return QByteArray::fromStdString(bytes);
}

// The text in Windows-1251, encoded by Qt's own encoder, apart from the program's codec.
std::string Cp1251(const QString& text);

// A wait for the next modal window.
struct ModalWait {
    bool handled = false;
    bool expired = false;
    bool Done() const { return handled || expired; }
};

// Runs `action` on the next modal window once it is shown: arm it before the command that
// opens the window. The modal window active when it is armed (the dialog whose answer leads to
// the next one) does not count; with `kind`, only a window of that class does. A window that
// never comes leaves `Missed()` true.
std::shared_ptr<ModalWait> OnNextModal(std::function<void(QWidget*)> action, int timeoutMs = 5000,
                                       const char* kind = nullptr);
bool Missed();

// Types text one character at a time, as a keyboard with any layout would.
void TypeText(QWidget* target, const QString& text);

// Makes the window active again, as clicking on it would; after a modal window closes no
// window is active.
void Activate(QWidget* window);

// In an open or save dialog: types the path into its name field and confirms, or cancels.
void ChooseFile(QWidget* dialog, const QString& path);
void Cancel(QWidget* dialog);

// What the file dialog itself does with a folder typed as the name: it opens the folder and
// stays open, so no folder ever reaches the commands.
inline const QString kDialogStayedOpen = QStringLiteral("(the dialog stayed open)");

// Runs the command, answers its file dialog with `path`, and returns the text of the error box
// that follows (confirmed with OK), empty when none came, or kDialogStayedOpen. Then makes
// `window` active again.
QString RunWithFile(QAction* command, const QString& path, QWidget* window);

}  // namespace gui
