// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMenu>
#include <QObject>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "ABOUT/about.h"
#include "main/main.h"
#include "platform/application.h"
#include "tests/gui_support.h"
#include "tests/widget_suite.h"

// QtTest runs each private slot as one test against the application's main form, Form1, and calls
// init before every slot. Slots that change the memo's enabled state, its text, the title or the
// caption put them back before they end.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // init runs before every slot and fails that slot at once if gui::ResetMainWindow reports that
    // it could not bring Form1 back to its starting state.
    void init();
    void initialState();
    void stripLayoutAndResizing();
    void windowsBesideTheFormsKeepTheDesktopFont();
    void firstFrameShowsNoScrollBarBesideTheBodys();
    void titleTakesAtMost40Characters();
    void colourBoxTakesAnyText();
    void tabOrderSkipsDisabledMemo();
    void returnAndShiftReturnBreakTheLineAlike();
    void menuStructure();
    void menuKeyboardAccess();
    void namesForTestsAndScreenReaders();
    void dialogSettings();
    void captionIsShownExactly();
};

namespace {

// The instructions, encoded here with Qt's own Windows-1251 encoder.
std::string ExpectedInitialBody() {
    // Five lines, each ending in CR LF. initialState checks this text as Lines.Count() of 5, so
    // the last break does not make an empty sixth line.
    const QString text = QStringLiteral(
        "Внимание!!!\r\n"
        "Если вы начинаете работа с открытия старого файла, то не забудте удалить теги от "
        "<HTML> до <BODY> \r\n"
        "и </BODY></HTML>.\r\n"
        "Если этого не сделать, то при сохранении файла эти теги будут вставлены в документ "
        "два раза.\r\n"
        "Для начала работы выберите команду \"ФАЙЛ->СОЗДАТЬ\".\r\n");
    // The memo's Lines hold code-page bytes, so the expected text is turned into a std::string of
    // bytes and compared directly with Lines.Text().
    return gui::Cp1251(text);
}

// Gives the widget's rectangle in the ancestor's coordinates by mapping its top-left corner and
// keeping its own size. This makes the memo comparable with the client area even when it is not a
// direct child.
QRect GeometryIn(QWidget* widget, QWidget* ancestor) {
    return QRect(widget->mapTo(ancestor, QPoint(0, 0)), widget->size());
}

}  // namespace

void MainWindowTest::init() {
    QVERIFY(gui::ResetMainWindow());
}

// Checks the form as init leaves it: an empty caption both on the form and on the native window,
// focus in Title, no colour chosen, and the memo disabled but holding the instructions.
void MainWindowTest::initialState() {
    QCOMPARE(Form1->Caption(), QString());
    QCOMPARE(Form1->windowHandle()->title(), QString());
    QCOMPARE(QApplication::focusWidget(), Form1->Title);
    QCOMPARE(Form1->Title->Text(), QString());
    QCOMPARE(Form1->Colors->Text(), QString());
    // An index of -1 means no current item, so the empty text above is not one of the listed
    // colours.
    QCOMPARE(Form1->Colors->currentIndex(), -1);
    QVERIFY(!Form1->Heads->isEnabled());
    QCOMPARE(Form1->Heads->Lines.Text(), ExpectedInitialBody());
    QCOMPARE(Form1->Heads->Lines.Count(), 5);
    QCOMPARE(Form1->pos(), QPoint(327, 105));
}

// The strip Panel1 spans the client width at a fixed height of 49 pixels, and its labels and boxes
// keep fixed positions, while Heads takes everything below it. The checks run at the designed
// client size, 565x339, and then at 800x600 and 400x300.
void MainWindowTest::stripLayoutAndResizing() {
    // Panel1's parent is taken as the client area, and the checks below use its coordinates.
    QWidget* client = Form1->Panel1->parentWidget();
    QCOMPARE(Form1->Panel1->geometry(), QRect(0, 0, client->width(), 49));
    QCOMPARE(client->size(), QSize(565, 339));
    QCOMPARE(Form1->Label1->pos(), QPoint(16, 16));
    QCOMPARE(Form1->Title->geometry(), QRect(88, 16, 121, 21));
    QCOMPARE(Form1->Label2->pos(), QPoint(320, 16));
    QCOMPARE(Form1->Colors->geometry(), QRect(392, 16, 145, 21));
    // The memo starts right under the 49-pixel strip and takes the rest of the height: 339 - 49 =
    // 290.
    QCOMPARE(GeometryIn(Form1->Heads, client), QRect(0, 49, 565, 290));
    QVERIFY(Form1->Label1->font().bold());
    QVERIFY(Form1->Label2->font().bold());
    QVERIFY(!Form1->Title->font().bold());
    QCOMPARE(Form1->Title->font().pixelSize(), 11);

    Form1->resize(800, 600);
    // The resize is applied through events, so the check waits up to gui::kDeadlineMs for the
    // strip to follow the client's new width.
    QTRY_COMPARE_WITH_TIMEOUT(Form1->Panel1->width(), client->width(), gui::kDeadlineMs);
    QCOMPARE(client->width(), 800);
    QCOMPARE(Form1->Title->geometry(), QRect(88, 16, 121, 21));
    QCOMPARE(Form1->Colors->geometry(), QRect(392, 16, 145, 21));
    // The memo's height is whatever the client area gets minus the 49-pixel strip.
    QCOMPARE(GeometryIn(Form1->Heads, client), QRect(0, 49, 800, client->height() - 49));

    // Narrower than the colour box's right edge: the box is cut off, nothing scrolls sideways.
    Form1->resize(400, 300);
    QTRY_COMPARE_WITH_TIMEOUT(Form1->Panel1->width(), 400, gui::kDeadlineMs);
    // At 400 wide the colour box still starts at x 392 and is 145 wide, so it ends at 537, well
    // past the 400 edge, and is clipped.
    QCOMPARE(Form1->Colors->geometry(), QRect(392, 16, 145, 21));
    auto* area = Form1->findChild<QScrollArea*>("ClientArea");
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    QVERIFY(!area->verticalScrollBar()->isVisible());

    // Lower than the strip: the window scrolls vertically.
    Form1->resize(400, Form1->Menu->sizeHint().height() + 30);
    // A window height of the menu bar plus 30 leaves roughly 30 pixels below the menu, less than
    // the 49-pixel strip. The area's vertical bar must therefore appear, and the wait covers the
    // layout done through events.
    QTRY_VERIFY_WITH_TIMEOUT(area->verticalScrollBar()->isVisible(), gui::kDeadlineMs);
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // The memo never scrolls sideways: its horizontal bar is forced off, so long lines must wrap.
    QVERIFY(Form1->Heads->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff);
}

// The forms draw in their design face, and so does the colour list, as Qt shows a combo box's
// list in the box's font; the menus, message boxes and file dialogs in the desktop's.
void MainWindowTest::windowsBesideTheFormsKeepTheDesktopFont() {
    // The general system font stands for the desktop font. The form must use another font, or the
    // comparisons below would hold trivially.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    QVERIFY(desktop != Form1->font());
    QCOMPARE(QApplication::font(), desktop);
    const QList<QMenu*> menus = Form1->findChildren<QMenu*>();
    QVERIFY(!menus.isEmpty());
    // QApplication::font(menu) is the font the application gives that widget's class. Each menu
    // must therefore carry no font of its own inherited from the form.
    for (QMenu* menu : menus) QCOMPARE(menu->font(), QApplication::font(menu));
    QCOMPARE(Form1->Title->font(), Form1->font());
    QCOMPARE(Form1->Colors->lineEdit()->font(), Form1->font());
    // The drop-down list is a separate top-level window, so its font is read from view()->window()
    // rather than from the box.
    QCOMPARE(Form1->Colors->view()->window()->font(), Form1->font());
}

// The client area scrolls only below the strip's height: a window shown at its designed size
// shows no scroll bar of the area in its first frame, for a later one to take away.
void MainWindowTest::firstFrameShowsNoScrollBarBesideTheBodys() {
    // A fresh TForm1 is used instead of Form1, so the checks see its very first show. They run
    // straight after show(), with no events processed in between.
    TForm1 window;
    window.show();
    auto* area = window.findChild<QScrollArea*>("ClientArea");
    QVERIFY(!area->verticalScrollBar()->isVisible());
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    // At the designed size only the memo's own vertical bar is showing, while both of the area's
    // bars are hidden.
    QVERIFY(window.Heads->verticalScrollBar()->isVisible());
}

// Typing and pasting both stop at 40 characters. Typing 41 Cyrillic letters leaves 40, so the
// limit counts characters, and a 50-character paste keeps only its first 40.
void MainWindowTest::titleTakesAtMost40Characters() {
    TEdit* title = Form1->Title;
    QVERIFY(gui::Focus(title));
    title->clear();
    gui::TypeText(title, QString(41, u'я'));
    QCOMPARE(title->Text(), QString(40, u'я'));

    title->clear();
    const QString fifty = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN");
    // The paste goes through the system clipboard with Ctrl+V, the same path a user takes, rather
    // than setting the box's text directly.
    QApplication::clipboard()->setText(fifty);
    QTest::keyClick(title, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(title->Text(), fifty.left(40));
    title->clear();
    // The caption is reset to empty along with the title box, so the next slots start from an
    // empty caption.
    Form1->SetCaption(QString());
}

// The box lists 16 colour keywords in a fixed order, shows 8 at a time, and is editable.
void MainWindowTest::colourBoxTakesAnyText() {
    TComboBox* colours = Form1->Colors;
    const QStringList keywords = {"Black", "Maroon",  "Green",  "Olive", "Navy", "Purple",
                                  "Teal",  "Gray",    "Silver", "Red",   "Lime", "Yellow",
                                  "Blue",  "Fuchsia", "Aqua",   "White"};
    QCOMPARE(colours->count(), keywords.size());
    for (int i = 0; i < colours->count(); ++i) QCOMPARE(colours->itemText(i), keywords[i]);
    QCOMPARE(colours->maxVisibleItems(), 8);

    QVERIFY(gui::Focus(colours));
    // Any text typed and confirmed with Return becomes the box's text unchanged: a hex value, "B"
    // (a prefix of both Black and Blue, with no completion replacing it), 300 characters, or
    // Cyrillic.
    for (const QString& typed : {QStringLiteral("#FFCC00"), QStringLiteral("B"), QString(300, u'x'),
                                 QStringLiteral("светло-синий")}) {
        colours->lineEdit()->clear();
        gui::TypeText(colours->lineEdit(), typed);
        QTest::keyClick(colours->lineEdit(), Qt::Key_Return);
        QCOMPARE(colours->Text(), typed);
        // By default Return in an editable QComboBox inserts the typed text as a new item; the
        // count staying at 16 shows that nothing was added.
        QCOMPARE(colours->count(), keywords.size());
    }
    colours->setCurrentIndex(15);
    QCOMPARE(colours->Text(), QStringLiteral("White"));
    // SetItems refills the list and leaves no item current, so Text() goes back to empty even
    // though White was chosen.
    colours->SetItems(keywords);
    QCOMPARE(colours->Text(), QString());
}

void MainWindowTest::tabOrderSkipsDisabledMemo() {
    // Each Tab goes to the control that has the focus, once it has it.
    const auto tabFrom = [](QWidget* from, QWidget* to, Qt::Key key = Qt::Key_Tab) {
        // Returns false at once if from lacks the focus, so a failed earlier step fails here
        // instead of sending the key to some other widget.
        if (!gui::HasFocus(from)) return false;
        // Backtab is sent with Shift held, the way a keyboard produces it.
        QTest::keyClick(from, key, key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
        return gui::HasFocus(to);
    };
    QVERIFY(gui::Focus(Form1->Title));
    QVERIFY(tabFrom(Form1->Title, Form1->Colors));
    // With the memo disabled, Tab from the colour box wraps round to the title and skips Heads.
    QVERIFY(tabFrom(Form1->Colors, Form1->Title));

    Form1->Heads->setEnabled(true);
    const std::string before = Form1->Heads->Lines.Text();
    QVERIFY(tabFrom(Form1->Title, Form1->Colors));
    QVERIFY(tabFrom(Form1->Colors, Form1->Heads));
    QVERIFY(tabFrom(Form1->Heads, Form1->Title));
    // Tab pressed inside the enabled memo moves the focus on instead of inserting a tab, so the
    // memo's text is unchanged.
    QCOMPARE(Form1->Heads->Lines.Text(), before);
    QVERIFY(tabFrom(Form1->Title, Form1->Heads, Qt::Key_Backtab));
    // Puts back the disabled state the form starts in.
    Form1->Heads->setEnabled(false);
}

// In a QPlainTextEdit, Shift+Return normally inserts a line separator rather than a new paragraph.
// Here both keys must give the same CR LF break in Lines.Text().
void MainWindowTest::returnAndShiftReturnBreakTheLineAlike() {
    TMemo* memo = Form1->Heads;
    const std::string before = memo->Lines.Text();
    memo->setEnabled(true);
    QVERIFY(gui::Focus(memo));
    memo->Lines.SetText("");
    gui::TypeText(memo, "a");
    QTest::keyClick(memo, Qt::Key_Return);
    gui::TypeText(memo, "b");
    QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
    gui::TypeText(memo, "в");
    // The Cyrillic letter comes out as a single byte, because the memo's text is single-byte
    // code-page text. The text has no trailing break because none was typed after it.
    QCOMPARE(memo->Lines.Text(), std::string("a\r\nb\r\n\xE2"));
    // Restores the instructions and the disabled state for the slots that follow.
    memo->Lines.SetText(before);
    memo->setEnabled(false);
}

// The bar holds two menus, with four commands and one command. No item has a shortcut and all are
// enabled, which menuKeyboardAccess relies on when it checks that keys alone run nothing.
void MainWindowTest::menuStructure() {
    QCOMPARE(Form1->Menu->actions(), (QList<QAction*>{Form1->N1, Form1->N2}));
    QCOMPARE(Form1->N1->text(), QStringLiteral("Файл"));
    QCOMPARE(Form1->N2->text(), QStringLiteral("Справка"));
    QCOMPARE(Form1->N1->Popup()->actions(),
             (QList<QAction*>{Form1->Creates, Form1->Opens, Form1->Saves, Form1->Exit}));
    QCOMPARE(Form1->N2->Popup()->actions(), (QList<QAction*>{Form1->fAbout}));
    const QStringList captions = {"Создать", "Открыть", "Сохранить", "Выход", "About..."};
    const QList<QAction*> items = {Form1->Creates, Form1->Opens, Form1->Saves, Form1->Exit,
                                   Form1->fAbout};
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(items[i]->text(), captions[i]);
        QVERIFY(items[i]->shortcut().isEmpty());
        QVERIFY(items[i]->isEnabled());
    }
}

void MainWindowTest::menuKeyboardAccess() {
    // F10 opens the first menu; the arrows move to the next one; Esc closes.
    QVERIFY(gui::HasFocus(Form1->Title));
    QTest::keyClick(Form1->Title, Qt::Key_F10);
    // Popups open through events, so each step waits up to gui::kDeadlineMs for the expected popup
    // to become active.
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Form1->N1->Popup(),
                              gui::kDeadlineMs);
    QTest::keyClick(Form1->N1->Popup(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Form1->N2->Popup(),
                              gui::kDeadlineMs);
    QTest::keyClick(Form1->N2->Popup(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activePopupWidget() == nullptr, gui::kDeadlineMs);
    // The menu bar keeps the keyboard until the user goes back to the title box.
    QVERIFY(gui::Activate(Form1));
    // The focus is put back on Title explicitly, because the menu bar kept it after Esc.
    QVERIFY(gui::Focus(Form1->Title));

    // Alt pressed and released alone does the same.
    QTest::keyPress(Form1->Title, Qt::Key_Alt);
    QTest::keyRelease(Form1->Title, Qt::Key_Alt);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Form1->N1->Popup(),
                              gui::kDeadlineMs);

    // The menu opens on its first item; a first letter that several items share moves between
    // them.
    QCOMPARE(Form1->N1->Popup()->activeAction(), Form1->Creates);
    // Two items share this first letter, Создать and Сохранить. Typing it moves on from the active
    // Creates to Saves, and the lower-case letter moves on again and wraps back to Creates, so
    // case makes no difference.
    gui::TypeText(Form1->N1->Popup(), "С");
    QCOMPARE(Form1->N1->Popup()->activeAction(), Form1->Saves);
    gui::TypeText(Form1->N1->Popup(), "с");
    QCOMPARE(Form1->N1->Popup()->activeAction(), Form1->Creates);

    // With Справка open, A runs About...
    QTest::keyClick(Form1->N1->Popup(), Qt::Key_Right);
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::activePopupWidget(), Form1->N2->Popup(),
                              gui::kDeadlineMs);
    bool aboutShown = false;
    // The handler is registered before the key is sent because the About box opens as a modal. It
    // records whether the dialog is AboutBox and closes it so that the key click can return.
    gui::OnNextModal(QStringLiteral("the About box"), [&](QWidget* modal) {
        aboutShown = modal == AboutBox;
        modal->close();
    });
    QTest::keyClick(Form1->N2->Popup(), Qt::Key_A);
    VERIFY_MODALS_MET();
    QVERIFY(aboutShown);

    // No key combination runs a command while no menu is open.
    QVERIFY(gui::Activate(Form1));
    QVERIFY(gui::Focus(Form1->Title));
    int runs = 0;
    // For the lifetime of counting, Creates' OnClick is swapped for a counter, so any run of that
    // command shows in runs.
    gui::HandlerSwap counting(Form1->Creates->OnClick, [&] { ++runs; });
    // Alt+S and Ctrl+N go to the title box while no menu is open. With no shortcuts defined,
    // neither may reach the Creates command.
    QTest::keyClick(Form1->Title, Qt::Key_S, Qt::AltModifier);
    QTest::keyClick(Form1->Title, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(runs, 0);
}

// The two boxes have fixed accessible names; the memo's name is only required to be non-empty.
void MainWindowTest::namesForTestsAndScreenReaders() {
    QCOMPARE(Form1->Title->accessibleName(), QStringLiteral("Заголовок"));
    QCOMPARE(Form1->Colors->accessibleName(), QStringLiteral("Цвет фона"));
    QVERIFY(!Form1->Heads->accessibleName().isEmpty());
    // Each under its name and its own class, as tools that inspect the window see it.
    const std::pair<const char*, const char*> components[] = {{"Panel1", "TPanel"},
                                                              {"Label1", "TLabel"},
                                                              {"Title", "TEdit"},
                                                              {"Label2", "TLabel"},
                                                              {"Colors", "TComboBox"},
                                                              {"Heads", "TMemo"},
                                                              {"Menu", "TMainMenu"},
                                                              {"OpenDialog1", "TOpenDialog"},
                                                              {"SaveDialog1", "TSaveDialog"},
                                                              {"Creates", "TMenuItem"},
                                                              {"Opens", "TMenuItem"},
                                                              {"Saves", "TMenuItem"},
                                                              {"Exit", "TMenuItem"},
                                                              {"N1", "TMenuItem"},
                                                              {"N2", "TMenuItem"},
                                                              {"fAbout", "TMenuItem"}};
    // findChild searches by objectName, and metaObject()->className() gives the most derived class
    // that has Q_OBJECT. Each component must therefore be a Q_OBJECT class of exactly that name.
    for (const auto& [name, className] : components) {
        QObject* component = Form1->findChild<QObject*>(name);
        // QVERIFY2 puts the missing name in the failure message.
        QVERIFY2(component != nullptr, name);
        QCOMPARE(component->metaObject()->className(), className);
    }
    // The application's MainForm must be this same Form1, and qobject_cast also checks that it is
    // a TForm1.
    QCOMPARE(qobject_cast<TForm1*>(Application->MainForm()), Form1);
}

// The save dialog's filter labels spell Файлы with a capital letter, unlike the open dialog's, and
// the comparisons hold each dialog to its own spelling. Only the save dialog has a default
// extension.
void MainWindowTest::dialogSettings() {
    QCOMPARE(Form1->OpenDialog1->NameFilters(),
             QStringList({"HTML файлы (*.html)", "HTM файлы (*.htm)", "Все файлы (*)"}));
    QCOMPARE(Form1->SaveDialog1->NameFilters(),
             QStringList({"HTML Файлы (*.html)", "HTM Файлы (*.htm)", "Все файлы (*)"}));
    QCOMPARE(Form1->SaveDialog1->DefaultExt, QStringLiteral(".html"));
    QCOMPARE(Form1->OpenDialog1->DefaultExt, QString());
    QCOMPARE(Form1->OpenDialog1->FilterIndex, 1);
    QCOMPARE(Form1->SaveDialog1->FileName, QString());
}

// In Qt, "[*]" in a window title is a placeholder for the modified mark and is normally hidden.
// SetCaption must keep it literal, so the native title shows every bracket pair as given.
void MainWindowTest::captionIsShownExactly() {
    Form1->SetCaption(QStringLiteral("a[*]b [*][*]"));
    QCOMPARE(Form1->windowHandle()->title(), QStringLiteral("a[*]b [*][*]"));
    Form1->SetCaption(QString());
}

WIDGET_SUITE_MAIN(MainWindowTest)

#include "main_window_test.moc"
