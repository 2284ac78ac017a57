// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTest>

#include "ABOUT/about.h"
#include "base/errors.h"
#include "main/main.h"
#include "platform/application.h"
#include "tests/gui_support.h"
#include "tests/widget_suite.h"

// What a screen reader meets: the windows' roles and names, the controls' roles, and the labels
// linked to the boxes they name, as Qt's accessibility interfaces report them to AT-SPI.
class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void windowsAndPanels_data();
    void windowsAndPanels();
    void mainWindowIsNamedByItsCaption();
    void labelsNameTheirBoxes_data();
    void labelsNameTheirBoxes();
    void errorBoxIsAnAlert();
    void descriptions_data();
    void descriptions();
    void titleBoxDescribesTheBody();
    void menusKeepTheFocusUntilClosed_data();
    void menusKeepTheFocusUntilClosed();
    void commandRunsWithTheFocusBack();
};

namespace {

QAccessibleInterface* Accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

bool Related(QObject* from, QObject* to, QAccessible::Relation relation) {
    for (const auto& [other, kind] : Accessible(from)->relations(relation)) {
        if (other->object() == to && (kind & relation)) return true;
    }
    return false;
}

QString Description(QObject* object) {
    return Accessible(object)->text(QAccessible::Description);
}

}  // namespace

void AccessibilityTest::init() {
    QVERIFY(gui::ResetMainWindow());
}

void AccessibilityTest::windowsAndPanels_data() {
    QTest::addColumn<QObject*>("object");
    QTest::addColumn<QAccessible::Role>("role");
    QTest::addColumn<QString>("name");
    // Named by its caption, empty at start: then as the title bar shows it, by the
    // application's title.
    QTest::newRow("main window") << static_cast<QObject*>(Form1) << QAccessible::Window
                                 << Application->Title();
    QTest::newRow("About box") << static_cast<QObject*>(AboutBox) << QAccessible::Dialog << "About";
    QTest::newRow("strip") << static_cast<QObject*>(Form1->Panel1) << QAccessible::Grouping << "";
    QTest::newRow("About box panel")
        << static_cast<QObject*>(AboutBox->Panel1) << QAccessible::Grouping << "";
    QTest::newRow("logo") << static_cast<QObject*>(AboutBox->ProgramIcon) << QAccessible::Graphic
                          << "Tessarin";
    QTest::newRow("title box") << static_cast<QObject*>(Form1->Title) << QAccessible::EditableText
                               << "Заголовок";
    QTest::newRow("OK button") << static_cast<QObject*>(AboutBox->OKButton) << QAccessible::Button
                               << "OK";
}

void AccessibilityTest::windowsAndPanels() {
    QFETCH(QObject*, object);
    QFETCH(QAccessible::Role, role);
    QFETCH(QString, name);
    QAccessibleInterface* accessible = Accessible(object);
    QVERIFY(accessible != nullptr && accessible->isValid());
    QCOMPARE(accessible->role(), role);
    QCOMPARE(accessible->text(QAccessible::Name), name);
}

void AccessibilityTest::mainWindowIsNamedByItsCaption() {
    QCOMPARE(Form1->Caption(), QString());
    QCOMPARE(Accessible(Form1)->text(QAccessible::Name), Application->Title());
    // The name follows the caption as the title box echoes it, "[*]" and all.
    for (const QString& title : {QStringLiteral("Моя страница"), QStringLiteral("a[*]b")}) {
        QVERIFY(gui::Focus(Form1->Title));
        Form1->Title->selectAll();
        gui::TypeText(Form1->Title, title);
        QCOMPARE(Form1->Caption(), title);
        QCOMPARE(Accessible(Form1)->text(QAccessible::Name), title);
    }
    Form1->Title->clear();
    Form1->TitleKeyUp();
    QCOMPARE(Accessible(Form1)->text(QAccessible::Name), Application->Title());
}

void AccessibilityTest::labelsNameTheirBoxes_data() {
    QTest::addColumn<QObject*>("label");
    QTest::addColumn<QObject*>("box");
    QTest::newRow("title") << static_cast<QObject*>(Form1->Label1)
                           << static_cast<QObject*>(Form1->Title);
    QTest::newRow("colour") << static_cast<QObject*>(Form1->Label2)
                            << static_cast<QObject*>(Form1->Colors);
}

void AccessibilityTest::labelsNameTheirBoxes() {
    QFETCH(QObject*, label);
    QFETCH(QObject*, box);
    // The box is labelled by its label, and the label labels the box. (On Linux Qt names a
    // combo box by its value and leaves its label to this relation.)
    QCOMPARE(Accessible(label)->role(), QAccessible::StaticText);
    QVERIFY(Related(box, label, QAccessible::Label));
    QVERIFY(Related(label, box, QAccessible::Labelled));
}

void AccessibilityTest::errorBoxIsAnAlert() {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    gui::OnNextModal(
        QStringLiteral("the error box"),
        [&](QWidget* box) {
            role = Accessible(box)->role();
            name = Accessible(box)->text(QAccessible::Name);
            qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
        },
        "QMessageBox");
    Application->ShowException(Exception("Cannot open file x"));
    VERIFY_MODALS_MET();
    QCOMPARE(role, QAccessible::AlertMessage);
    QCOMPARE(name, Application->Title());
}

void AccessibilityTest::descriptions_data() {
    QTest::addColumn<QObject*>("object");
    QTest::addColumn<QString>("description");
    // Read when the box opens: its labels take no focus.
    QTest::newRow("About box") << static_cast<QObject*>(AboutBox)
                               << "Product Name: Tessarin. Version: 1.0.0. Autors: Wendrel. "
                                  "Comments.";
    const QString colourHint =
        "Цвет можно выбрать из списка стрелками или ввести: название цвета HTML или #RRGGBB.";
    QTest::newRow("colour box") << static_cast<QObject*>(Form1->Colors) << colourHint;
}

void AccessibilityTest::descriptions() {
    QFETCH(QObject*, object);
    QFETCH(QString, description);
    QCOMPARE(Description(object), description);
}

void AccessibilityTest::titleBoxDescribesTheBody() {
    // At start the disabled body holds the instructions, told by the title box, which has the
    // focus; the body itself is unchanged.
    QVERIFY(!Form1->Heads->isEnabled());
    QCOMPARE(Description(Form1->Title), Form1->Heads->toPlainText().simplified());
    QVERIFY(Description(Form1->Title).startsWith("Внимание!!! Если вы начинаете"));
    QVERIFY(Description(Form1->Title).endsWith("\"ФАЙЛ->СОЗДАТЬ\"."));
    // Создать: empty and editable; typed into: nothing to say; emptied again: empty.
    Form1->CreatesClick();
    QCOMPARE(Description(Form1->Title), "Текст страницы пуст и доступен для редактирования.");
    Form1->Heads->setFocus();
    gui::TypeText(Form1->Heads, "x");
    QCOMPARE(Description(Form1->Title), QString());
    Form1->Heads->clear();
    QCOMPARE(Description(Form1->Title), "Текст страницы пуст и доступен для редактирования.");
    // Disabled while saving, with a body that is not the instructions: nothing to say.
    Form1->Heads->setPlainText("page");
    Form1->Heads->setEnabled(false);
    QCOMPARE(Description(Form1->Title), QString());
}

void AccessibilityTest::menusKeepTheFocusUntilClosed_data() {
    QTest::addColumn<int>("opening");
    QTest::newRow("F10") << int(Qt::Key_F10);
    QTest::newRow("Alt") << int(Qt::Key_Alt);
}

void AccessibilityTest::menusKeepTheFocusUntilClosed() {
    // The menu bar holds the window's focus while a menu is open, from menu to menu and back:
    // Qt gives the focus back to the window's focus widget in between, which a screen reader
    // would announce as the focus leaving the menus.
    QFETCH(int, opening);
    if (opening == Qt::Key_Alt) {
        QTest::keyPress(Form1->Title, Qt::Key_Alt);
        QTest::keyRelease(Form1->Title, Qt::Key_Alt);
    } else {
        QTest::keyClick(Form1->Title, Qt::Key(opening));
    }
    QTRY_COMPARE(QApplication::activePopupWidget(), Form1->N1->Popup());
    QCOMPARE(Form1->focusWidget(), Form1->Menu);
    QTest::keyClick(Form1->N1->Popup(), Qt::Key_Right);
    QTRY_COMPARE(QApplication::activePopupWidget(), Form1->N2->Popup());
    QCOMPARE(Form1->focusWidget(), Form1->Menu);
    QTest::keyClick(Form1->N2->Popup(), Qt::Key_Left);
    QTRY_COMPARE(QApplication::activePopupWidget(), Form1->N1->Popup());
    QCOMPARE(Form1->focusWidget(), Form1->Menu);
    // Esc leaves the bar highlighted, the next Esc leaves the bar: the title box has the focus
    // again.
    QTest::keyClick(Form1->N1->Popup(), Qt::Key_Escape);
    QTRY_VERIFY(QApplication::activePopupWidget() == nullptr);
    QVERIFY(Form1->Menu->activeAction() != nullptr);
    QTest::keyClick(Form1->Menu, Qt::Key_Escape);
    QTRY_COMPARE(Form1->focusWidget(), Form1->Title);
}

void AccessibilityTest::commandRunsWithTheFocusBack() {
    // A command chosen from the menu runs with the focus where it was before the menu opened,
    // so a dialog it shows returns the focus there.
    Form1->Colors->setFocus();
    QWidget* focusDuringCommand = nullptr;
    gui::HandlerSwap creating(Form1->Creates->OnClick,
                              [&] { focusDuringCommand = QApplication::focusWidget(); });
    QTest::keyClick(Form1->Colors, Qt::Key_F10);
    QTRY_COMPARE(QApplication::activePopupWidget(), Form1->N1->Popup());
    QTest::keyClick(Form1->N1->Popup(), Qt::Key_Return);
    QTRY_VERIFY(focusDuringCommand != nullptr);
    QCOMPARE(focusDuringCommand, Form1->Colors);
    QCOMPARE(Form1->focusWidget(), Form1->Colors);
}

WIDGET_SUITE_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
