// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/gui_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>
#include <memory>

#include "main/main.h"
#include "platform/message_display.h"

namespace gui {
namespace {
bool missed = false;
QList<QPointer<QTimer>> armed;
}  // namespace

std::string Cp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return QByteArray(encoder.encode(text)).toStdString();
}

std::function<void(QFileDialog&)> Choosing(const QString& path) {
    return [path](QFileDialog& dialog) {
        // The dialog goes only to a folder that exists and takes a name in a missing one as
        // relative to where it is: start from the nearest folder that exists, as a user typing
        // the path there would.
        QString folder = QFileInfo(path).absolutePath();
        while (!QFileInfo::exists(folder)) folder = QFileInfo(folder).absolutePath();
        dialog.setDirectory(folder);
        dialog.selectFile(path);
        // What its Open or Save button does, the dialog's own checks included.
        static_cast<QDialog&>(dialog).accept();
    };
}

void Cancelling(QFileDialog& dialog) {
    dialog.reject();
}

QString RunWithFile(QAction* command, const QString& path, QWidget* window) {
    TFileDialog* dialog = command == Form1->Opens ? static_cast<TFileDialog*>(Form1->OpenDialog1)
                                                  : static_cast<TFileDialog*>(Form1->SaveDialog1);
    QString message;
    platform::AnswerNextMessage([&](const platform::Message& shown) { message = shown.text; });
    dialog->AnswerNext(Choosing(path));
    command->trigger();
    platform::AnswerNextMessage(nullptr);
    dialog->AnswerNext(nullptr);
    // A window left inactive fails the caller's next check on it.
    static_cast<void>(Activate(window));
    return message;
}

void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs, const char* kind) {
    missed = false;
    auto* timer = new QTimer(qApp);
    armed.append(timer);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QPointer<QWidget> armedOver = QApplication::activeModalWidget();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool wanted = modal != nullptr && modal->isVisible() && modal != armedOver &&
                            (kind == nullptr || modal->inherits(kind));
        if (wanted) {
            timer->stop();
            timer->deleteLater();
            action(modal);
        } else if (deadline->hasExpired()) {
            missed = true;
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
}

bool Missed() {
    return missed;
}

void CancelModalWaits() {
    for (const QPointer<QTimer>& timer : std::exchange(armed, {})) {
        if (timer == nullptr) continue;
        timer->stop();
        timer->deleteLater();
    }
    missed = false;
}

void TypeText(QWidget* target, const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the BMP is one key press of two UTF-16 units.
        qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, text.mid(i, units),
                            Qt::NoModifier);
        i += units - 1;
    }
}

bool Activate(QWidget* window) {
    window->activateWindow();
    // activateWindow() leaves activation to the platform plugin; setActiveWindow(), deprecated
    // since Qt 6.5 but still there, makes the window the active one at once.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QApplication::setActiveWindow(window);
    QT_WARNING_POP
    return QTest::qWaitForWindowActive(window);
}

bool ChooseFile(QWidget* dialog, const QString& path) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    if (fileDialog == nullptr) {
        Cancel(dialog);
        return false;
    }
    auto* nameField = qobject_cast<QLineEdit*>(fileDialog->focusWidget());
    if (!QTest::qWaitForWindowActive(fileDialog) || nameField == nullptr) {
        fileDialog->reject();
        return false;
    }
    // Going to the file's folder drops the file the dialog selected in its list, which it
    // would take before a typed name. Typed and confirmed in one go, so that the listing the
    // dialog makes in the background cannot select another file in between.
    fileDialog->selectFile(path);
    nameField->setText(path);
    const QString taken = fileDialog->selectedFiles().value(0);
    const QString withExtension = path + u'.' + fileDialog->defaultSuffix();
    if (taken != path && !(taken == withExtension && !fileDialog->defaultSuffix().isEmpty())) {
        fileDialog->reject();
        return false;
    }
    static_cast<QDialog*>(fileDialog)->accept();
    return true;
}

void Cancel(QWidget* dialog) {
    if (auto* asDialog = qobject_cast<QDialog*>(dialog)) asDialog->reject();
}

}  // namespace gui
