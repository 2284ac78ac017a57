#include "tests/gui_support.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace gui {
namespace {
bool missed = false;
}  // namespace

void OnNextModal(std::function<void(QWidget*)> action, int timeoutMs) {
    missed = false;
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, deadline, action] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && modal->isVisible()) {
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
    nameField->clear();
    nameField->setText(path);
    QTest::keyClick(nameField, Qt::Key_Return);
}

void Cancel(QWidget* dialog) {
    auto* asDialog = qobject_cast<QDialog*>(dialog);
    QVERIFY(asDialog != nullptr);
    asDialog->reject();
}

}  // namespace gui
