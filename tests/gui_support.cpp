#include "tests/gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QStringEncoder>
#include <QTest>
#include <QTimer>

namespace gui {
namespace {
bool missed = false;
}  // namespace

std::shared_ptr<ModalWait> OnNextModal(std::function<void(QWidget*)> action, int timeoutMs,
                                       const char* kind) {
    missed = false;
    auto wait = std::make_shared<ModalWait>();
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QPointer<QWidget> armedOver = QApplication::activeModalWidget();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        const bool wanted = modal != nullptr && modal->isVisible() && modal != armedOver &&
                            (kind == nullptr || modal->inherits(kind));
        if (wanted) {
            timer->stop();
            timer->deleteLater();
            wait->handled = true;
            action(modal);
        } else if (deadline->hasExpired()) {
            missed = true;
            wait->expired = true;
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(10);
    return wait;
}

std::string Cp1251(const QString& text) {
    QStringEncoder encoder("windows-1251");
    return QByteArray(encoder.encode(text)).toStdString();
}

bool Missed() {
    return missed;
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

void Activate(QWidget* window) {
    window->activateWindow();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
}

void ChooseFile(QWidget* dialog, const QString& path) {
    auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
    QVERIFY(fileDialog != nullptr);
    auto* nameField = fileDialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(nameField != nullptr);
    nameField->setFocus();
    // The dialog lists its folder in the background and then selects the file it proposed,
    // which rewrites the name field: go to the chosen file's folder first, and type the name
    // once the dialog has settled, as a person would.
    fileDialog->selectFile(path);
    nameField->setText(path);
    for (int wait = 0, settled = 0; settled < 5 && wait < 50; ++wait) {
        QTest::qWait(20);
        const bool rewritten = nameField->text() != path;
        if (rewritten) nameField->setText(path);
        settled = rewritten ? 0 : settled + 1;
    }
    // The Open or Save button, rather than Return, which a completion list may take.
    auto* buttons = fileDialog->findChild<QDialogButtonBox*>("buttonBox");
    QVERIFY(buttons != nullptr);
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    QFAIL("the dialog has no accept button");
}

void Cancel(QWidget* dialog) {
    auto* asDialog = qobject_cast<QDialog*>(dialog);
    QVERIFY(asDialog != nullptr);
    asDialog->reject();
}

QString RunWithFile(QAction* command, const QString& path, QWidget* window) {
    auto message = std::make_shared<QString>();
    std::shared_ptr<ModalWait> errorBox;
    OnNextModal(
        [&](QWidget* dialog) {
            errorBox = OnNextModal(
                [message](QWidget* box) {
                    auto* error = qobject_cast<QMessageBox*>(box);
                    *message = error->text();
                    error->button(QMessageBox::Ok)->click();
                },
                1500, "QMessageBox");
            ChooseFile(dialog, path);
            QTimer::singleShot(300, dialog, [message, dialog] {
                if (!dialog->isVisible()) return;
                *message = kDialogStayedOpen;
                Cancel(dialog);
            });
        },
        5000, "QFileDialog");
    command->trigger();
    if (errorBox && !QTest::qWaitFor([&] { return errorBox->Done(); }, 5000)) return "(no answer)";
    Activate(window);
    return *message;
}

}  // namespace gui
