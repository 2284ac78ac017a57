// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include "main/initial_body.h"
#include "main/main.h"
#include "platform/ansi_codec.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"
#include "tests/widget_suite.h"

// Qt Test calls each private slot below as one test case, with init run before each, and every
// case drives the single main window Form1 through its menu commands.
class DocumentCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void newEmptiesBodyAndEnablesMemo();
    void saveRightAfterStartWritesInstructions();
    // The data function for the test of the same name: each row gives a menu command and the
    // dialog that command shows.
    void cancelledDialogOnlyEnablesMemo_data();
    void cancelledDialogOnlyEnablesMemo();
    void saveReplacesExistingFileWithoutQuestion();
    void saveOfALongWrappedFirstLineViewedFromItsEnd();
    void failedSaveKeepsSkeletonThenWrapsTwice();
    void openLoadsFileUnchanged();
    void openOfMissingFileShowsErrorAndKeepsState();
    void openOfSavedPageBringsSkeletonBack();
    void dialogsRememberTheirOwnNameAndFilter();
    void tooLongPathIsRefusedWithMessage();
    void textOutsideCodePageRoundTrips();
    void titleEchoFollowsKeyReleases();

private:
    // Every file a test makes goes under folder_, which QTemporaryDir removes with everything in
    // it when the suite object is destroyed.
    QString Path(const QString& name) const { return folder_.filePath(name); }
    QTemporaryDir folder_;
};

namespace {

using gui::Bytes;
using gui::Cp1251;
using test_support::ReadBytes;
using test_support::WriteBytes;

// The bytes the memo starts with: each instruction line in CP1251 ended by CRLF, so lines "a" and
// "b" give "a\r\nb\r\n".
std::string InitialBody() {
    std::string body;
    for (const QString& line : kInitialBodyLines) body += Cp1251(line) + "\r\n";
    return body;
}

// Title and colour go in unescaped, so callers pass them already encoded; Skeleton("T", "Navy")
// gives "<HTML>\r\n<HEAD><TITLE>T</TITLE></HEAD>\r\n<BODY BGCOLOR=Navy>\r\n", which a save writes
// above the body.
std::string Skeleton(const std::string& title, const std::string& colour) {
    return "<HTML>\r\n<HEAD><TITLE>" + title + "</TITLE></HEAD>\r\n<BODY BGCOLOR=" + colour +
           ">\r\n";
}

// toStdString gives UTF-8, the form the byte helpers take the path in.
std::string Local(const QString& path) {
    return path.toStdString();
}

// Runs a menu command whose dialog the test answers through the dialog's test hook.
void RunAnswering(TMenuItem* command, TFileDialog* dialog,
                  const std::function<void(QFileDialog&)>& answer) {
    // The answer is set before the trigger, because the dialog comes up while the command runs and
    // the tests check its results as soon as trigger returns.
    dialog->AnswerNext(answer);
    command->trigger();
}

// Runs a menu command and confirms `path` in its dialog.
void RunChoosing(TMenuItem* command, TFileDialog* dialog, const QString& path) {
    RunAnswering(command, dialog, gui::Choosing(path));
}

// Runs a menu command with its real file dialog on screen, which the test answers with
// `answer`; what went wrong, empty when the dialog came and took the answer.
QString RunWithRealDialog(TMenuItem* command, const std::function<bool(QWidget*)>& answer) {
    // The flag stays false both when the dialog never came and when the answer did not take;
    // ModalsMet tells the two apart below.
    bool answered = false;
    // Registered before the trigger, and only a modal widget of class QFileDialog takes this
    // answer.
    gui::OnNextModal(
        QStringLiteral("the file dialog of %1").arg(command->objectName()),
        [&](QWidget* dialog) { answered = answer(dialog); }, "QFileDialog");
    command->trigger();
    // A dialog that never came is reported from MissReport, not from the flag.
    if (!gui::ModalsMet()) return gui::MissReport();
    return answered ? QString() : QStringLiteral("the dialog did not take the answer");
}

}  // namespace

void DocumentCommandsTest::init() {
    // Every test expects the window as it starts, with InitialBody() in an enabled memo and empty
    // dialog names; a failed reset ends the test here.
    QVERIFY(gui::ResetMainWindow());
}

// New empties only the memo; title, colour and caption keep what was set before it.
void DocumentCommandsTest::newEmptiesBodyAndEnablesMemo() {
    Form1->Title->setText("keep");
    Form1->Colors->setEditText("Red");
    Form1->SetCaption("caption");
    Form1->Creates->trigger();
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(std::string()));
    QCOMPARE(Form1->Heads->Lines.Count(), 0);
    QVERIFY(Form1->Heads->isEnabled());
    QCOMPARE(Form1->Title->Text(), QStringLiteral("keep"));
    QCOMPARE(Form1->Colors->Text(), QStringLiteral("Red"));
    QCOMPARE(Form1->Caption(), QStringLiteral("caption"));

    // A trailing blank line must not survive New as a stray break, and New on an empty memo leaves
    // it empty.
    Form1->Heads->Lines.SetText("a\r\n\r\n");
    Form1->Creates->trigger();
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(std::string()));
    Form1->Creates->trigger();
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(std::string()));
}

void DocumentCommandsTest::saveRightAfterStartWritesInstructions() {
    const QString file = Path("start.html");
    // Read inside the answer, while the dialog is still open: the memo is disabled for the whole
    // dialog.
    bool disabledDuringDialog = false;
    RunAnswering(Form1->Saves, Form1->SaveDialog1, [&](QFileDialog& dialog) {
        disabledDuringDialog = !Form1->Heads->isEnabled();
        gui::Choosing(file)(dialog);
    });
    QVERIFY(disabledDuringDialog);
    // With nothing typed, both skeleton fields are empty and the closing tags end in CRLF because
    // the instructions already end in one.
    QCOMPARE(Bytes(ReadBytes(Local(file))),
             Bytes(Skeleton("", "") + InitialBody() + "</BODY></HTML>\r\n"));
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(InitialBody()));
    QVERIFY(Form1->Heads->isEnabled());
    QCOMPARE(Form1->Heads->CaretPosition(), std::size_t{0});
    QVERIFY(!Form1->Heads->HasSelection());
    // The confirmed path is remembered in FileName.
    QCOMPARE(Form1->SaveDialog1->FileName, file);
}

void DocumentCommandsTest::cancelledDialogOnlyEnablesMemo_data() {
    QTest::addColumn<TMenuItem*>("command");
    QTest::addColumn<TFileDialog*>("dialog");
    QTest::newRow("Save") << static_cast<TMenuItem*>(Form1->Saves)
                          << static_cast<TFileDialog*>(Form1->SaveDialog1);
    QTest::newRow("Open") << static_cast<TMenuItem*>(Form1->Opens)
                          << static_cast<TFileDialog*>(Form1->OpenDialog1);
}

// A cancel from either command re-enables the memo, keeps the text and remembers no name.
void DocumentCommandsTest::cancelledDialogOnlyEnablesMemo() {
    QFETCH(TMenuItem*, command);
    QFETCH(TFileDialog*, dialog);
    RunAnswering(command, dialog, gui::Cancelling);
    QVERIFY(Form1->Heads->isEnabled());
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(InitialBody()));
    QCOMPARE(dialog->FileName, QString());
}

void DocumentCommandsTest::saveReplacesExistingFileWithoutQuestion() {
    const QString file = Path("existing.html");
    // 500 bytes, far more than the save writes, so any old byte left after the new end would show
    // in the comparison.
    WriteBytes(Local(file), std::string(500, 'o'));
    Form1->Creates->trigger();
    Form1->Heads->Lines.SetText("a\r\nb");
    Form1->Title->setText("Test");
    Form1->Colors->setEditText("White");
    RunChoosing(Form1->Saves, Form1->SaveDialog1, file);
    // The body "a\r\nb" has no final break: the save adds one after "b", the closing tags follow
    // with none, and the memo is left holding "a\r\nb\r\n".
    QCOMPARE(Bytes(ReadBytes(Local(file))),
             Bytes(Skeleton("Test", "White") + "a\r\nb\r\n</BODY></HTML>"));
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(std::string("a\r\nb\r\n")));
}

// The save puts the skeleton's lines above a view that starts inside a long wrapped line, and
// takes them away again.
void DocumentCommandsTest::saveOfALongWrappedFirstLineViewedFromItsEnd() {
    // 2000 times "abc def " makes one line of 16000 characters that wraps to many rows, and
    // Ctrl+End scrolls so the view starts inside it.
    const QString file = Path("long.html");
    QString line;
    for (int i = 0; i < 2000; ++i) line += QStringLiteral("abc def ");
    Form1->Creates->trigger();
    QVERIFY(gui::Focus(Form1->Heads));
    QGuiApplication::clipboard()->setText(line);
    QTest::keyClick(Form1->Heads, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(Form1->Heads, Qt::Key_End, Qt::ControlModifier);
    // Without a first row past zero the view would not start inside the line and the case would
    // not be covered.
    QVERIFY(Form1->Heads->FirstRow() > 0);
    gui::TypeText(Form1->Heads, "xyz");
    RunChoosing(Form1->Saves, Form1->SaveDialog1, file);
    const std::string body = line.toStdString() + "xyz\r\n";
    QCOMPARE(Bytes(ReadBytes(Local(file))), Bytes(Skeleton("", "") + body + "</BODY></HTML>"));
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(body));
    // Failed, the save leaves the skeleton's lines above the view.
    QCOMPARE(gui::RunWithFile(Form1->Saves, Path("missing/long.html"), Form1),
             "Cannot create file " + Path("missing/long.html") + ".");
    // After a failed save the memo keeps skeleton, body and closing tags, the last with a CRLF.
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()),
             Bytes(Skeleton("", "") + body + "</BODY></HTML>\r\n"));
}

// A save into a folder that does not exist leaves the wrapped text in the memo; the next save then
// wraps that text once more.
void DocumentCommandsTest::failedSaveKeepsSkeletonThenWrapsTwice() {
    Form1->Creates->trigger();
    Form1->Heads->Lines.SetText("x\r\n");
    const QString unwritable = Path("missing/page.html");
    QCOMPARE(gui::RunWithFile(Form1->Saves, unwritable, Form1),
             "Cannot create file " + unwritable + ".");
    // The failure leaves the memo disabled until the next dialog ends.
    QVERIFY(!Form1->Heads->isEnabled());
    const std::string wrapped = Skeleton("", "") + "x\r\n</BODY></HTML>\r\n";
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(wrapped));

    // A cancel re-enables the memo but does not take the skeleton away.
    RunAnswering(Form1->Saves, Form1->SaveDialog1, gui::Cancelling);
    QVERIFY(Form1->Heads->isEnabled());
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(wrapped));

    const QString file = Path("twice.html");
    RunChoosing(Form1->Saves, Form1->SaveDialog1, file);
    // The file holds two skeletons and two sets of closing tags, while the memo returns to the
    // once-wrapped text it held before that save.
    QCOMPARE(Bytes(ReadBytes(Local(file))),
             Bytes(Skeleton("", "") + wrapped + "</BODY></HTML>\r\n"));
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(wrapped));
    QVERIFY(Form1->Heads->isEnabled());
}

void DocumentCommandsTest::openLoadsFileUnchanged() {
    const QString file = Path("unix.txt");
    // Three lines ended by LF, by CR and by CRLF: Open turns each break into CRLF, keeps the title
    // field and leaves the caption empty.
    WriteBytes(Local(file), Cp1251(QStringLiteral("<p>Строка\nвторая\rтретья\r\n")));
    Form1->Title->setText("title");
    RunChoosing(Form1->Opens, Form1->OpenDialog1, file);
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()),
             Bytes(Cp1251(QStringLiteral("<p>Строка\r\nвторая\r\nтретья\r\n"))));
    QVERIFY(Form1->Heads->isEnabled());
    QCOMPARE(Form1->Title->Text(), QStringLiteral("title"));
    QCOMPARE(Form1->Caption(), QString());
    QCOMPARE(Form1->OpenDialog1->FileName, file);
}

void DocumentCommandsTest::openOfMissingFileShowsErrorAndKeepsState() {
    // A name with spaces that is never created in the folder.
    const QString missing = Path("no such page");
    QCOMPARE(gui::RunWithFile(Form1->Opens, missing, Form1), "Cannot open file " + missing + ".");
    // The failed open leaves the memo disabled with its text unchanged.
    QVERIFY(!Form1->Heads->isEnabled());
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(InitialBody()));

    // The next Open proposes the same path.
    QString proposed;
    // Rejecting after reading the proposal loads nothing, so only the proposed path is checked.
    RunAnswering(Form1->Opens, Form1->OpenDialog1, [&](QFileDialog& dialog) {
        proposed = dialog.selectedFiles().value(0);
        dialog.reject();
    });
    QCOMPARE(proposed, missing);
}

// Opening a saved page shows its skeleton as plain text in the memo; the title field keeps
// "other", not the "T" in the file.
void DocumentCommandsTest::openOfSavedPageBringsSkeletonBack() {
    const QString file = Path("saved.html");
    Form1->Creates->trigger();
    Form1->Heads->Lines.SetText("body\r\n");
    Form1->Title->setText("T");
    Form1->Colors->setEditText("Navy");
    RunChoosing(Form1->Saves, Form1->SaveDialog1, file);
    Form1->Title->setText("other");
    RunChoosing(Form1->Opens, Form1->OpenDialog1, file);
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()),
             Bytes(Skeleton("T", "Navy") + "body\r\n</BODY></HTML>\r\n"));
    QCOMPARE(Form1->Title->Text(), QStringLiteral("other"));
    QCOMPARE(Form1->Colors->Text(), QStringLiteral("Navy"));
}

// Both filters and names are read from the real QFileDialog that each command shows.
void DocumentCommandsTest::dialogsRememberTheirOwnNameAndFilter() {
    // The real dialogs: what they propose and what they make of an answer is under test.
    const QString file = Path("page.htm");
    WriteBytes(Local(file), "x");
    QString firstFilter;
    QCOMPARE(
        RunWithRealDialog(Form1->Opens,
                          [&](QWidget* dialog) {
                              // The first proposal is the HTML filter; switching to the second
                              // one, HTM, is what the FilterIndex check below sees.
                              auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
                              firstFilter = fileDialog->selectedNameFilter();
                              fileDialog->selectNameFilter(QStringLiteral("HTM файлы (*.htm)"));
                              return gui::ChooseFile(dialog, file);
                          }),
        QString());
    QCOMPARE(firstFilter, QStringLiteral("HTML файлы (*.html)"));
    // The HTM filter, second in the list, gives FilterIndex 2: the index counts from 1.
    QCOMPARE(Form1->OpenDialog1->FilterIndex, 2);

    // Proposed again next time; a cancel changes neither.
    for (int round = 0; round < 2; ++round) {
        QString proposedFile, proposedFilter;
        QCOMPARE(
            RunWithRealDialog(Form1->Opens,
                              [&](QWidget* dialog) {
                                  auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
                                  proposedFile = fileDialog->selectedFiles().value(0);
                                  proposedFilter = fileDialog->selectedNameFilter();
                                  fileDialog->selectNameFilter(QStringLiteral("Все файлы (*)"));
                                  gui::Cancel(dialog);
                                  return true;
                              }),
            QString());
        QCOMPARE(proposedFile, file);
        QCOMPARE(proposedFilter, QStringLiteral("HTM файлы (*.htm)"));
        QCOMPARE(Form1->OpenDialog1->FilterIndex, 2);
    }

    // The save dialog keeps its own values: nothing confirmed there yet.
    QString proposedSave;
    // The save dialog, never confirmed yet, still has an empty name and FilterIndex 1, whatever
    // the open dialog took.
    QCOMPARE(RunWithRealDialog(Form1->Saves,
                               [&](QWidget* dialog) {
                                   proposedSave =
                                       qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0);
                                   gui::Cancel(dialog);
                                   return true;
                               }),
             QString());
    QVERIFY(!proposedSave.endsWith("page.htm"));
    QCOMPARE(Form1->SaveDialog1->FileName, QString());
    QCOMPARE(Form1->SaveDialog1->FilterIndex, 1);

    // A name typed without an extension takes the default one.
    QCOMPARE(
        RunWithRealDialog(Form1->Saves,
                          [&](QWidget* dialog) { return gui::ChooseFile(dialog, Path("plain")); }),
        QString());
    // "plain" took the default ".html" and the file was written; the open dialog still holds its
    // own name.
    QCOMPARE(Form1->SaveDialog1->FileName, Path("plain.html"));
    QVERIFY(QFile::exists(Path("plain.html")));
    QCOMPARE(Form1->OpenDialog1->FileName, file);
}

void DocumentCommandsTest::tooLongPathIsRefusedWithMessage() {
    // The real dialog and the real message box.
    const QString tooLong = Path(QString(200, u'd') + "/" + QString(60, u'n') + ".html");
    // The check holds whatever the length of the temporary folder's path, so the case is always
    // above kMaxPath.
    QVERIFY(tooLong.size() > TFileDialog::kMaxPath);
    QString shown;
    QCOMPARE(RunWithRealDialog(
                 Form1->Saves,
                 [&](QWidget* dialog) {
                     // Registered from within the dialog's answer, so it waits for the message box
                     // that comes once the dialog takes the path.
                     gui::OnNextModal(
                         QStringLiteral("the message on the too long path"),
                         [&](QWidget* box) {
                             shown = box->objectName();
                             qobject_cast<QMessageBox*>(box)->button(QMessageBox::Ok)->click();
                         },
                         "QMessageBox");
                     return gui::ChooseFile(dialog, tooLong);
                 }),
             QString());
    // The box is identified by its object name, not by its text.
    QCOMPARE(shown, QStringLiteral("PathTooLongBox"));
    QVERIFY(Form1->Heads->isEnabled());
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(InitialBody()));
    QCOMPARE(Form1->SaveDialog1->FileName, QString());
}

// Characters outside CP1251 are saved as decimal references to their code points: 😀 U+1F600 as
// &#128512; (one reference, not one per UTF-16 unit), 漢 as &#28450;, ✓ as &#10003;, é as &#233;;
// no-break space and № are in the code page and go out as bytes A0 and B9.
void DocumentCommandsTest::textOutsideCodePageRoundTrips() {
    const QString file = Path("unicode.html");
    Form1->Creates->trigger();
    QVERIFY(gui::Focus(Form1->Heads));
    gui::TypeText(Form1->Heads, QStringLiteral("Привет, мир 😀 漢\u00A0№"));
    Form1->Title->setText(QStringLiteral("Заголовок ✓"));
    Form1->Colors->setEditText(QStringLiteral("светлый é"));
    RunChoosing(Form1->Saves, Form1->SaveDialog1, file);
    const std::string body = Cp1251(QStringLiteral("Привет, мир ")) + "&#128512; &#28450;\xA0\xB9";
    QCOMPARE(Bytes(ReadBytes(Local(file))),
             Bytes(Skeleton(Cp1251(QStringLiteral("Заголовок ")) + "&#10003;",
                            Cp1251(QStringLiteral("светлый ")) + "&#233;") +
                   body + "\r\n</BODY></HTML>"));

    // New first, so the memo's text after the open can only come from the file; the references
    // stay as literal text there.
    Form1->Creates->trigger();
    RunChoosing(Form1->Opens, Form1->OpenDialog1, file);
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(ReadBytes(Local(file))));
}

// The caption copies the title field on each key release in it.
void DocumentCommandsTest::titleEchoFollowsKeyReleases() {
    TEdit* title = Form1->Title;
    QVERIFY(gui::Focus(title));
    gui::TypeText(title, "a");
    QCOMPARE(Form1->Caption(), QStringLiteral("a"));
    gui::TypeText(title, "бв");
    QCOMPARE(Form1->Caption(), QStringLiteral("aбв"));
    // Releases that change no text, a move and a lone Shift, leave the caption as it was.
    QTest::keyClick(title, Qt::Key_Left);
    QTest::keyClick(title, Qt::Key_Shift);
    QCOMPARE(Form1->Caption(), QStringLiteral("aбв"));

    // A change without a key release, such as a paste with the mouse, waits for the next one.
    title->insert("X");
    QCOMPARE(Form1->Caption(), QStringLiteral("aбв"));
    QTest::keyClick(title, Qt::Key_End);
    QCOMPARE(Form1->Caption(), title->Text());

    // Left put the caret before "в", so the insert made "aбXв"; End moved it to the end, and five
    // Backspaces erase the four characters, the last one finding the field empty.
    for (int i = 0; i < 5; ++i) QTest::keyClick(title, Qt::Key_Backspace);
    QCOMPARE(Form1->Caption(), QString());
    QCOMPARE(Form1->windowHandle()->title(), QString());
}

WIDGET_SUITE_MAIN(DocumentCommandsTest)

#include "document_commands_test.moc"
