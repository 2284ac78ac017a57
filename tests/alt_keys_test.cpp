// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QTest>

#include "main/main.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"
#include "tests/widget_suite.h"

// Alt with a letter, pressed by habit as on other Linux programs, types nothing into the
// program's controls and so changes neither the caption nor a saved page; AltGr still types.
class AltKeysTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void altWithALetterTypesNothing_data();
    void altWithALetterTypesNothing();
    void altGrAndPlainKeysStillType();
    void savedPageIsUnchanged();
    void altAloneStillOpensTheMenu();
};

namespace {

struct Press {
    Qt::Key key;
    const char* text;
    Qt::KeyboardModifiers modifiers;
};

// The keys as X11 reports them: Alt+F, Alt+H, Alt+Shift+F, Alt+Ф on a Russian layout,
// Alt+Space, Ctrl+Alt+S.
const Press kAltPresses[] = {
    {Qt::Key_F, "f", Qt::AltModifier},
    {Qt::Key_H, "h", Qt::AltModifier},
    {Qt::Key_F, "F", Qt::AltModifier | Qt::ShiftModifier},
    {static_cast<Qt::Key>(0x424), "ф", Qt::AltModifier},
    {Qt::Key_Space, " ", Qt::AltModifier},
    {Qt::Key_S, "s", Qt::AltModifier | Qt::ControlModifier},
};

void PressAndRelease(QWidget* target, const Press& press) {
    const QString text = QString::fromUtf8(press.text);
    QTest::sendKeyEvent(QTest::Press, target, press.key, text, press.modifiers);
    QTest::sendKeyEvent(QTest::Release, target, press.key, text, press.modifiers);
}

QString TextOf(QWidget* control) {
    if (control == Form1->Title) return Form1->Title->Text();
    if (control == Form1->Colors) return Form1->Colors->Text();
    return Form1->Heads->toPlainText();
}

// Focuses the control and returns the widget that the keyboard's keys then reach, null when
// the focus did not come to it.
QWidget* Focus(QWidget* control) {
    return gui::Focus(control) ? QApplication::focusWidget() : nullptr;
}

}  // namespace

void AltKeysTest::init() {
    QVERIFY(gui::ResetMainWindow());
    Form1->Creates->trigger();
    Form1->Title->setText(QStringLiteral("Мой"));
    Form1->TitleKeyUp();
    Form1->Colors->setEditText(QStringLiteral("Red"));
    Form1->Heads->setPlainText(QStringLiteral("Текст"));
}

void AltKeysTest::altWithALetterTypesNothing_data() {
    QTest::addColumn<QWidget*>("control");
    QTest::newRow("title box") << static_cast<QWidget*>(Form1->Title);
    QTest::newRow("colour box") << static_cast<QWidget*>(Form1->Colors);
    QTest::newRow("memo") << static_cast<QWidget*>(Form1->Heads);
}

void AltKeysTest::altWithALetterTypesNothing() {
    QFETCH(QWidget*, control);
    QWidget* target = Focus(control);
    QVERIFY(target != nullptr);
    const QString before = TextOf(control);
    for (const Press& press : kAltPresses) {
        PressAndRelease(target, press);
        QCOMPARE(TextOf(control), before);
        QVERIFY(QApplication::activePopupWidget() == nullptr);
    }
    QCOMPARE(Form1->Caption(), QStringLiteral("Мой"));
}

void AltKeysTest::altGrAndPlainKeysStillType() {
    // AltGr reaches Qt as a level shift (the group-switch modifier), never as Alt.
    QWidget* title = Focus(Form1->Title);
    QVERIFY(title != nullptr);
    Form1->Title->end(false);
    PressAndRelease(title, {Qt::Key_unknown, "ё", Qt::GroupSwitchModifier});
    PressAndRelease(title, {Qt::Key_F, "f", Qt::NoModifier});
    QCOMPARE(Form1->Title->Text(), QStringLiteral("Мойёf"));
    QCOMPARE(Form1->Caption(), QStringLiteral("Мойёf"));

    QWidget* colours = Focus(Form1->Colors);
    QVERIFY(colours != nullptr);
    PressAndRelease(colours, {Qt::Key_unknown, "ё", Qt::GroupSwitchModifier});
    QCOMPARE(Form1->Colors->Text(), QStringLiteral("Redё"));

    QWidget* memo = Focus(Form1->Heads);
    QVERIFY(memo != nullptr);
    Form1->Heads->SetCaret(Form1->Heads->Store().Size());
    PressAndRelease(memo, {Qt::Key_unknown, "€", Qt::GroupSwitchModifier});
    QCOMPARE(Form1->Heads->toPlainText(), QStringLiteral("Текст€"));
}

void AltKeysTest::savedPageIsUnchanged() {
    for (QWidget* control :
         {static_cast<QWidget*>(Form1->Title), static_cast<QWidget*>(Form1->Colors),
          static_cast<QWidget*>(Form1->Heads)}) {
        QWidget* target = Focus(control);
        QVERIFY(target != nullptr);
        for (const Press& press : kAltPresses) PressAndRelease(target, press);
    }
    test_support::TempFolder folder;
    const QString path = QString::fromStdString(folder.File("page.html"));
    QCOMPARE(gui::RunWithFile(Form1->Saves, path, Form1), QString());
    QCOMPARE(gui::Bytes(test_support::ReadBytes(path.toStdString())),
             gui::Bytes(gui::Cp1251(QStringLiteral("<HTML>\r\n<HEAD><TITLE>Мой</TITLE></HEAD>\r\n"
                                                   "<BODY BGCOLOR=Red>\r\nТекст\r\n"
                                                   "</BODY></HTML>"))));
}

void AltKeysTest::altAloneStillOpensTheMenu() {
    QVERIFY(gui::Focus(Form1->Title));
    // Alt released after a letter opens nothing; Alt pressed and released alone opens the menu.
    QTest::keyPress(Form1->Title, Qt::Key_Alt);
    PressAndRelease(Form1->Title, {Qt::Key_F, "f", Qt::AltModifier});
    QTest::keyRelease(Form1->Title, Qt::Key_Alt);
    QVERIFY(QApplication::activePopupWidget() == nullptr);
    QTest::keyPress(Form1->Title, Qt::Key_Alt);
    QTest::keyRelease(Form1->Title, Qt::Key_Alt);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Form1->N1->Popup(),
                              gui::kDeadlineMs);
    // Inside the open menu letters still choose items.
    QCOMPARE(Form1->N1->Popup()->activeAction(), Form1->Creates);
    gui::TypeText(Form1->N1->Popup(), QStringLiteral("С"));
    QCOMPARE(Form1->N1->Popup()->activeAction(), Form1->Saves);
    QTest::keyClick(Form1->N1->Popup(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, gui::kDeadlineMs);
}

WIDGET_SUITE_MAIN(AltKeysTest)

#include "alt_keys_test.moc"
