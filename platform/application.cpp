// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/application.h"

#include <QFileInfo>
#include <QIcon>
#include <QWidget>

#include "platform/accessibility.h"
#include "platform/ansi_codec.h"
#include "platform/file_dialogs.h"
#include "platform/form.h"
#include "platform/message_display.h"
#include "platform/qt_translation.h"

// Set by the constructor once setup is done, and cleared by the destructor.
TApplication* Application = nullptr;

// argc_ and argv_ are members, so they stay alive as long as qt_, which is built from them.
TApplication::TApplication(const char* programName)
    : argv_{const_cast<char*>(programName), nullptr} {
    platform::KeepNoQtSettings();
    qt_ = std::make_unique<QApplication>(argc_, argv_);
    // The same title names a window whose caption is empty for screen readers.
    title_ = ApplicationTitleFromPath(QCoreApplication::applicationFilePath());
    QCoreApplication::setApplicationName(title_);
    // Closing windows never ends exec by itself; Terminate's quit does.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::LoadQtTranslation(*qt_);
    platform::InstallAccessibility();
    Application = this;
}

TApplication::~TApplication() {
    // Each form is popped before it is deleted, so forms_ never holds a form that is being
    // destroyed.
    while (!forms_.empty()) {
        TForm* form = forms_.back();
        forms_.pop_back();
        form->hide();
        delete form;
    }
    Application = nullptr;
}

void TApplication::AddForm(TForm* form) {
    forms_.push_back(form);
    if (mainForm_ == nullptr) mainForm_ = form;
}

void TApplication::Run() {
    // With no form created there is nothing to show, and no event loop runs.
    if (mainForm_ == nullptr) return;
    switch (showState_) {
        case TShowState::Maximized:
            mainForm_->showMaximized();
            break;
        case TShowState::Minimized:
            mainForm_->showMinimized();
            break;
        case TShowState::Normal:
            mainForm_->show();
            break;
    }
    QApplication::exec();
}

void TApplication::Terminate() {
    QCoreApplication::quit();
}

void TApplication::ShowException(const Exception& failure) {
    if (dynamic_cast<const EAbort*>(&failure) != nullptr) return;
    QWidget* active = QApplication::activeWindow();
    platform::ShowMessage(
        {QMessageBox::Critical, title_,
         MessageForDisplay(QString::fromStdString(failure.Message())), QStringLiteral("ErrorBox")},
        active);
    // Focus goes back to the window that was active before the box.
    if (active != nullptr) active->activateWindow();
}

QString ApplicationTitleFromPath(const QString& executablePath) {
    QString name = QFileInfo(executablePath).fileName();
    // Example: "/usr/bin/tessarin.bin" is cut to "tessarin" and then shown as "Tessarin".
    name.truncate(name.indexOf(u'.') < 0 ? name.size() : name.indexOf(u'.'));
    // Program files on Linux are named in lower case, so the first character is raised to
    // capital: the title of "tessarin" is "Tessarin", as the desktop shows it.
    if (!name.isEmpty()) name = name.left(1).toUpper() + name.mid(1).toLower();
    return name;
}

QString MessageForDisplay(const QString& message) {
    if (message.isEmpty()) return message;
    qsizetype last = message.size() - 1;
    // A trailing surrogate pair is encoded whole, so its reference "&#N;" ends the bytes rather
    // than a lone half.
    if (last > 0 && message[last].isLowSurrogate() && message[last - 1].isHighSurrogate()) --last;
    std::string bytes = platform::EncodeAnsi(QStringView(message).mid(last));
    // Only the last byte counts: "done" ends in 'e' (0x65), so "done." is shown; "done!" (0x21)
    // stays as it is; a Cyrillic letter (0xC0-0xFF) or a reference's ';' (0x3B) also gets the full
    // stop.
    return static_cast<unsigned char>(bytes.back()) > '.' ? message + u'.' : message;
}
