// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTest>

#include "main/main.h"
#include "platform/application.h"
#include "platform/message_display.h"
#include "tests/gui_support.h"
#include "tests/widget_suite.h"

// Qt Test runs init before each of the two test functions, so each starts from a main window that
// gui::ResetMainWindow reset; a false result stops the test there.
class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void failingHandlerShowsStopBoxAndLoopGoesOn();
    void silentFailureShowsNothing();
};

void ErrorDisplayTest::init() {
    QVERIFY(gui::ResetMainWindow());
}

void ErrorDisplayTest::failingHandlerShowsStopBoxAndLoopGoesOn() {
    // Until the end of the function the Creates command runs this throwing handler, and the
    // destructor puts the old one back however the test ends.
    gui::HandlerSwap failing(Form1->Creates->OnClick,
                             [] { throw EFOpenError("/tmp/missing page"); });
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    bool mainWindowBlocked = false;
    // Armed before the trigger, since the box runs its own event loop; the action reads the box
    // and clicks Ok, closing it as OnNextModal requires.
    gui::OnNextModal(
        QStringLiteral("the error box"),
        [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            text = box->text();
            caption = box->windowTitle();
            icon = box->icon();
            buttons = box->buttons();
            // Checked here because once Ok is clicked, the box is no longer the active modal
            // widget.
            mainWindowBlocked = QApplication::activeModalWidget() == box && box->isModal();
            box->button(QMessageBox::Ok)->click();
        },
        "QMessageBox");
    Form1->Creates->trigger();
    VERIFY_MODALS_MET();
    QCOMPARE(text, QStringLiteral("Cannot open file /tmp/missing page."));
    QCOMPARE(caption, Application->Title());
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(mainWindowBlocked);

    // The loop goes on and the window still works.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(Form1->isVisible());
    int runs = 0;
    // Destroyed before `failing`, so the failing handler comes back first and the original one
    // last.
    gui::HandlerSwap counting(Form1->Creates->OnClick, [&] { ++runs; });
    Form1->Creates->trigger();
    QCOMPARE(runs, 1);
}

void ErrorDisplayTest::silentFailureShowsNothing() {
    bool ran = false;
    gui::HandlerSwap aborting(Form1->Creates->OnClick, [&] {
        ran = true;
        throw EAbort();
    });
    int messages = 0;
    // Counts any message the program would show through its hook, then removes the hook so that
    // later calls get no answer.
    platform::AnswerNextMessage([&](const platform::Message&) { ++messages; });
    Form1->Creates->trigger();
    platform::AnswerNextMessage(nullptr);
    QVERIFY(ran);
    QCOMPARE(messages, 0);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

WIDGET_SUITE_MAIN(ErrorDisplayTest)

#include "error_display_test.moc"
