// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QString>
#include <memory>
#include <new>
#include <vector>

#include "base/errors.h"

class TForm;

enum class TShowState { Normal, Maximized, Minimized };

// The application object: one per process. It forms the application title, loads Qt's own
// translation for the user's locale and the program's accessibility before any window exists,
// owns the forms (destroying them last created first), runs the event loop and shows failures.
class TApplication {
public:
    // Qt is given only the program's name, never its arguments.
    explicit TApplication(const char* programName);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    void Initialize() {}

    // Allocates the form, stores it in `reference` before constructing it, and nulls the
    // reference again when the construction fails. The first form becomes the main form.
    template <class Form>
    void CreateForm(Form*& reference);

    // Shows the main form in the start-up show state and runs the event loop until the main
    // form is closed.
    void Run();
    // Ends the event loop. Qt first closes every window, so a modal box open at that moment
    // ends as if cancelled.
    void Terminate();

    // The error display: a modal stop box captioned with the application title.
    void ShowException(const Exception& failure);

    const QString& Title() const { return title_; }
    TForm* MainForm() const { return mainForm_; }

    // For tests: the forms, first created first, and the show state that start-up applies to
    // the main form. The desktop passes no show state to a program, so it stays normal unless
    // set before Run.
    const std::vector<TForm*>& Forms() const { return forms_; }
    TShowState StartupShowState() const { return showState_; }
    void SetStartupShowState(TShowState state) { showState_ = state; }

private:
    void AddForm(TForm* form);

    int argc_ = 1;
    char* argv_[2];
    std::unique_ptr<QApplication> qt_;
    QString title_;
    std::vector<TForm*> forms_;
    TForm* mainForm_ = nullptr;
    TShowState showState_ = TShowState::Normal;
};

// The program's application object.
extern TApplication* Application;

// The application title from the executable's path: the file name cut before its first ".",
// its first character in capitals and every other in lower case.
QString ApplicationTitleFromPath(const QString& executablePath);

// The text the error display shows: a full stop is added when the last character's code-page
// byte is above ".".
QString MessageForDisplay(const QString& message);

template <class Form>
void TApplication::CreateForm(Form*& reference) {
    void* memory = ::operator new(sizeof(Form));
    reference = static_cast<Form*>(memory);
    try {
        new (memory) Form();
    } catch (...) {
        reference = nullptr;
        ::operator delete(memory);
        throw;
    }
    AddForm(reference);
}
