#include "tests/error_display_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "main/main.h"
#include "platform/application.h"
#include "tests/gui_support.h"

void ErrorDisplayTest::init() {
    Form1->show();
    gui::Activate(Form1);
}

void ErrorDisplayTest::failingHandlerShowsStopBoxAndLoopGoesOn() {
    auto saved = Form1->Creates->OnClick;
    Form1->Creates->OnClick = [] { throw EFOpenError("/tmp/missing page"); };
    QString text, caption;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QList<QAbstractButton*> buttons;
    bool mainWindowBlocked = false;
    gui::OnNextModal([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        QVERIFY(box != nullptr);
        text = box->text();
        caption = box->windowTitle();
        icon = box->icon();
        buttons = box->buttons();
        mainWindowBlocked = QApplication::activeModalWidget() == box && box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    Form1->Creates->trigger();
    QVERIFY(!gui::Missed());
    QCOMPARE(text, QStringLiteral("Cannot open file /tmp/missing page."));
    QCOMPARE(caption, Application->Title());
    QCOMPARE(icon, QMessageBox::Critical);
    QCOMPARE(buttons.size(), 1);
    QVERIFY(mainWindowBlocked);

    // The loop goes on and the window still works.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QVERIFY(Form1->isVisible());
    int runs = 0;
    Form1->Creates->OnClick = [&] { ++runs; };
    Form1->Creates->trigger();
    QCOMPARE(runs, 1);
    Form1->Creates->OnClick = saved;
}

void ErrorDisplayTest::silentFailureShowsNothing() {
    auto saved = Form1->Creates->OnClick;
    bool after = false;
    Form1->Creates->OnClick = [&] {
        throw EAbort();
        after = true;
    };
    gui::OnNextModal([](QWidget* modal) { modal->close(); }, 300);
    Form1->Creates->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(gui::Missed(), 2000);
    QVERIFY(!after);
    Form1->Creates->OnClick = saved;
}
