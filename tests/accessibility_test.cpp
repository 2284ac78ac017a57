// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>

#include "ABOUT/about.h"
#include "base/errors.h"
#include "main/main.h"
#include "platform/accessibility.h"
#include "platform/application.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"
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
    void noteIsToldUntilTheFocusLeaves();
    void commandsNameTheFile_data();
    void commandsNameTheFile();
    void fileDialogsDescribeTheirFolder();
    void menusAreNamed();
    void focusBackKeepsAWholeSelection();
    void tabbingAwayKeepsTheSelection();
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

// Moves the focus from `control` to `next` and lets the event loop run once, as it does before
// a screen reader asks anything.
void FocusAway(QWidget* next) {
    QVERIFY(gui::Focus(next));
    QCoreApplication::processEvents();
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
    // A window as at start, which no other test has moved the focus in.
    TForm1 form;
    form.show();
    QVERIFY(gui::Activate(&form));
    QVERIFY(gui::Focus(form.Title));
    // At start the disabled body holds the instructions, told in full by the title box, which
    // has the focus; the body itself is unchanged.
    QVERIFY(!form.Heads->isEnabled());
    QCOMPARE(Description(form.Title), form.Heads->toPlainText().simplified());
    QVERIFY(Description(form.Title).startsWith("Внимание!!! Если вы начинаете"));
    QVERIFY(Description(form.Title).endsWith("\"ФАЙЛ->СОЗДАТЬ\"."));
    // Told once: once the focus has left the box, only the last line, the first step.
    const QString firstStep = "Для начала работы выберите команду \"ФАЙЛ->СОЗДАТЬ\".";
    FocusAway(form.Colors);
    QCOMPARE(Description(form.Title), firstStep);
    QVERIFY(gui::Focus(form.Title));
    QCOMPARE(Description(form.Title), firstStep);
    // Создать: empty and editable; typed into: nothing to say; emptied again: empty.
    form.CreatesClick();
    QCOMPARE(Description(form.Title), "Текст страницы пуст и доступен для редактирования.");
    form.Heads->setFocus();
    gui::TypeText(form.Heads, "x");
    QCOMPARE(Description(form.Title), QString());
    form.Heads->clear();
    QCOMPARE(Description(form.Title), "Текст страницы пуст и доступен для редактирования.");
    // Disabled while saving, with a body that is not the instructions: nothing to say.
    form.Heads->setPlainText("page");
    form.Heads->setEnabled(false);
    QCOMPARE(Description(form.Title), QString());
    form.hide();
    QVERIFY(gui::Activate(Form1));
}

void AccessibilityTest::noteIsToldUntilTheFocusLeaves() {
    // A note stands in the description until the focus leaves; the control's own description
    // set meanwhile comes back then, after the focus has moved, not at the focus-out itself.
    QWidget* control = Form1->Colors;
    const QString own = Description(control);
    platform::TellOnce(*control, "первое");
    platform::TellOnce(*control, "второе");
    QCOMPARE(Description(control), "второе");
    QVERIFY(gui::Focus(control));
    platform::SetDescription(*control, "своё");
    QCOMPARE(Description(control), "второе");
    QVERIFY(gui::Focus(Form1->Title));
    QCOMPARE(Description(control), "второе");
    QCoreApplication::processEvents();
    QCOMPARE(Description(control), "своё");
    QVERIFY(gui::Focus(control));
    QCOMPARE(Description(control), "своё");
    platform::SetDescription(*control, own);
}

void AccessibilityTest::commandsNameTheFile_data() {
    QTest::addColumn<bool>("saving");
    QTest::addColumn<bool>("confirmed");
    QTest::addColumn<QString>("note");
    QTest::newRow("saved") << true << true << "Страница сохранена в файл страница.html.";
    QTest::newRow("opened") << false << true << "Открыт файл страница.html.";
    QTest::newRow("save cancelled") << true << false << "";
    QTest::newRow("open cancelled") << false << false << "";
}

void AccessibilityTest::commandsNameTheFile() {
    // After a save or an open the control that has the focus names the file, once; a cancel
    // tells nothing new.
    QFETCH(bool, saving);
    QFETCH(bool, confirmed);
    QFETCH(QString, note);
    test_support::TempFolder folder;
    const QString path = QString::fromStdString(folder.Path().string()) + "/страница.html";
    if (!saving) QVERIFY(QFile(path).open(QIODevice::WriteOnly));
    Form1->CreatesClick();
    QVERIFY(gui::Focus(Form1->Colors));
    const QString own = Description(Form1->Colors);
    TFileDialog* dialog = saving ? static_cast<TFileDialog*>(Form1->SaveDialog1)
                                 : static_cast<TFileDialog*>(Form1->OpenDialog1);
    dialog->AnswerNext(confirmed ? gui::Choosing(path) : gui::Cancelling);
    (saving ? Form1->Saves : Form1->Opens)->trigger();
    QCOMPARE(Description(Form1->Colors), confirmed ? note : own);
    QVERIFY(Description(Form1->Title) == "Текст страницы пуст и доступен для редактирования.");
    FocusAway(Form1->Title);
    QCOMPARE(Description(Form1->Colors), own);
}

void AccessibilityTest::fileDialogsDescribeTheirFolder() {
    // Read as the dialog opens: the folder it shows first, here that of the file it proposes,
    // by name and in full.
    test_support::TempFolder folder;
    const QString path = QString::fromStdString(folder.Path().string());
    for (TFileDialog* dialog : {static_cast<TFileDialog*>(Form1->OpenDialog1),
                                static_cast<TFileDialog*>(Form1->SaveDialog1)}) {
        dialog->FileName = path + "/page.html";
        QString description;
        dialog->AnswerNext([&](QFileDialog& shown) {
            description = Description(&shown);
            shown.reject();
        });
        QVERIFY(!dialog->Execute(Form1));
        QCOMPARE(description,
                 QStringLiteral("Папка «%1», %2.").arg(QFileInfo(path).fileName(), path));
    }
}

void AccessibilityTest::menusAreNamed() {
    // An item's menu is named by its caption, so a screen reader says which menu it is in.
    for (TMenuItem* menu : {Form1->N1, Form1->N2}) {
        QCOMPARE(Accessible(menu->Popup())->role(), QAccessible::PopupMenu);
        QCOMPARE(Accessible(menu->Popup())->text(QAccessible::Name), menu->text());
    }
}

void AccessibilityTest::focusBackKeepsAWholeSelection() {
    // The title box selects its whole text as the focus comes back other than by the mouse; a
    // text selected whole already is left as it is, so no new selection is told.
    struct Case {
        QString text;
        bool selectedBefore;
        int selectionEvents;
    };
    for (const Case& row : {Case{"Page", true, 0}, Case{"Page", false, 1}, Case{"", false, 0}}) {
        Form1->Title->setText(row.text);
        QVERIFY(gui::Focus(Form1->Title));
        if (row.selectedBefore) {
            Form1->Title->selectAll();
        } else {
            Form1->Title->deselect();
        }
        Form1->Colors->setFocus(Qt::PopupFocusReason);  // keeps the selection, as a menu does
        QSignalSpy selections(Form1->Title, &QLineEdit::selectionChanged);
        Form1->Title->setFocus(Qt::PopupFocusReason);
        QCOMPARE(selections.count(), row.selectionEvents);
        QCOMPARE(Form1->Title->selectedText(), row.text);
        QCOMPARE(Form1->Title->cursorPosition(), row.text.size());
    }
}

void AccessibilityTest::tabbingAwayKeepsTheSelection() {
    // Tabbing away from the title box and back neither drops its selection nor selects it
    // again, either of which a screen reader tells; while the focus is away the selection is
    // not drawn, and it is drawn again once the focus is back.
    Form1->Title->setText("Page");
    QVERIFY(gui::Focus(Form1->Title));
    Form1->Title->selectAll();
    const QPalette shown = Form1->Title->palette();
    QSignalSpy selections(Form1->Title, &QLineEdit::selectionChanged);
    for (Qt::FocusReason away :
         {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::OtherFocusReason}) {
        Form1->Colors->setFocus(away);
        QCOMPARE(Form1->Title->selectedText(), QStringLiteral("Page"));
        const QPalette undrawn = Form1->Title->palette();
        QCOMPARE(undrawn.brush(QPalette::Active, QPalette::Highlight),
                 undrawn.brush(QPalette::Active, QPalette::Base));
        QCOMPARE(undrawn.brush(QPalette::Active, QPalette::HighlightedText),
                 undrawn.brush(QPalette::Active, QPalette::Text));
        Form1->Title->setFocus(Qt::BacktabFocusReason);
        QCOMPARE(Form1->Title->palette(), shown);
    }
    QCOMPARE(selections.count(), 0);
    QCOMPARE(Form1->Title->selectedText(), QStringLiteral("Page"));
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
