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

WIDGET_SUITE_MAIN(AccessibilityTest)

#include "accessibility_test.moc"
