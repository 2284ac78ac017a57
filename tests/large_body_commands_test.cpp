// SPDX-License-Identifier: GPL-3.0-or-later
// New, Open and Save as one operation each on the memo's text: New leaves exactly nothing
// and no way back to the old text, Save keeps what was typed undoable, and each command shows the
// wait cursor while it works and never leaves it behind, also when it fails.
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTest>

#include "main/main.h"
#include "platform/busy_cursor.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"
#include "tests/widget_suite.h"

namespace {

// The cursor shapes in force whenever the body's text changed.
class CursorWhileChanging : public QObject {
public:
    // Records the override cursor each time the memo's text changes. It records ArrowCursor when
    // no override is set, so a change made outside a busy section shows up as a non-wait shape.
    explicit CursorWhileChanging(TMemo* memo) {
        connect(memo, &TMemo::textChanged, this, [this] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            shapes.append(cursor != nullptr ? cursor->shape() : Qt::ArrowCursor);
        });
    }
    // False when nothing was recorded, so a command that never changed the text also fails this
    // check.
    bool AllWait() const {
        return !shapes.isEmpty() &&
               std::all_of(shapes.begin(), shapes.end(),
                           [](Qt::CursorShape shape) { return shape == Qt::WaitCursor; });
    }
    QList<Qt::CursorShape> shapes;
};

// Qt stacks override cursors, so null means every one that was set has been restored.
bool NoOverrideCursor() {
    return QGuiApplication::overrideCursor() == nullptr;
}

// Types into the memo, so that the memo has an undo history of typed text; false when the
// memo did not get the focus.
bool TypeIntoMemo(const QString& text) {
    // init disables the memo, so it has to be enabled again before it can take focus.
    Form1->Heads->setEnabled(true);
    if (!gui::Focus(Form1->Heads)) return false;
    // The caret goes to the end of the store, so the typed text is appended after the existing
    // body.
    Form1->Heads->SetCaret(Form1->Heads->Store().Size());
    gui::TypeText(Form1->Heads, text);
    return true;
}

}  // namespace

class LargeBodyCommandsTest : public QObject {
    Q_OBJECT

private slots:
    // Each test starts from a reset window holding two lines, with the memo disabled.
    void init() {
        QVERIFY(gui::ResetMainWindow());
        Form1->Heads->Lines.SetText("first\r\nsecond\r\n");
        Form1->Heads->setEnabled(false);
    }

    void newLeavesExactlyNothingAndNoUndo_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one empty line") << QByteArray("\r\n");
        QTest::newRow("ends with a break") << QByteArray("a\r\nb\r\n");
        QTest::newRow("last line without break") << QByteArray("a\r\n\r\nb");
        QTest::newRow("large") << QByteArray("<p>line</p>\r\n").repeated(100000);
    }
    // Focus moves to the title before New, so the test can check that New does not take the focus.
    // The cursor recorder is made after all setup, so it sees only the changes New makes.
    void newLeavesExactlyNothingAndNoUndo() {
        QFETCH(QByteArray, body);
        Form1->Heads->Lines.SetText(body.toStdString());
        QVERIFY(TypeIntoMemo("typed"));
        QVERIFY(Form1->Heads->IsUndoAvailable());
        Form1->Title->setText("title");
        Form1->Colors->setEditText("Navy");
        Form1->SetCaption("caption");
        QVERIFY(gui::Focus(Form1->Title));
        CursorWhileChanging cursor(Form1->Heads);

        Form1->Creates->trigger();

        TMemo* memo = Form1->Heads;
        QCOMPARE(gui::Bytes(memo->Lines.Text()), QByteArray());
        QCOMPARE(memo->Lines.Count(), 0);
        // The line count is 0 while the text document still has one block, the empty block every
        // document keeps.
        QCOMPARE(memo->blockCount(), 1);
        QCOMPARE(memo->Store().Size(), std::size_t{0});
        QVERIFY(!memo->IsUndoAvailable());
        QVERIFY(!memo->IsRedoAvailable());
        // Undo is called even though it is reported unavailable, to show that nothing of the old
        // text comes back.
        memo->Undo();
        QCOMPARE(memo->toPlainText(), QString());
        QVERIFY(Form1->Heads->isEnabled());
        QCOMPARE(Form1->Title->Text(), QStringLiteral("title"));
        QCOMPARE(Form1->Colors->Text(), QStringLiteral("Navy"));
        QCOMPARE(Form1->Caption(), QStringLiteral("caption"));
        QCOMPARE(QApplication::focusWidget(), Form1->Title);
        QVERIFY(cursor.AllWait());
        QVERIFY(NoOverrideCursor());
    }

    // Save wraps the body and gives it back: what was typed before it can still be undone and
    // redone. A save that fails leaves the skeleton lines in, and no history leads back.
    void saveKeepsTheTypedTextUndoable_data() {
        // afterSave is the body once Save has given it back. A last line without a break comes
        // back with one, so "a\r\nb" becomes "a\r\nb\r\n".
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("afterSave");
        QTest::newRow("ends with a break") << QByteArray("a\r\nb\r\n") << QByteArray("a\r\nb\r\n");
        QTest::newRow("last line without break")
            << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
        QTest::newRow("empty") << QByteArray() << QByteArray();
    }
    void saveKeepsTheTypedTextUndoable() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, afterSave);
        QTemporaryDir folder;
        const QString file = folder.filePath("page.html");
        TMemo* memo = Form1->Heads;
        memo->Lines.SetText("");
        QVERIFY(gui::Focus(Form1->Title));
        memo->setEnabled(true);
        QVERIFY(gui::Focus(memo));
        // Splitting at CRLF and pressing Return between parts types the body's breaks as
        // keystrokes. For "a\r\nb\r\n" the parts are "a", "b" and "", so Return is pressed twice
        // and the empty last part types nothing.
        const QStringList lines = QString::fromLatin1(body).split("\r\n");
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0) QTest::keyClick(memo, Qt::Key_Return);
            gui::TypeText(memo, lines[i]);
        }

        // RunWithFile returns the error message shown, so an empty string means the command
        // succeeded.
        QCOMPARE(gui::RunWithFile(Form1->Saves, file, Form1), QString());
        QCOMPARE(gui::Bytes(memo->Lines.Text()), afterSave);
        // An empty body was never typed, so there is no history to walk.
        if (body.isEmpty()) return;
        QVERIFY(memo->IsUndoAvailable());
        while (memo->IsUndoAvailable()) memo->Undo();
        // After undoing everything, only the break that Save added is left. For "a\r\nb" (4
        // bytes), afterSave.mid(4) is "\r\n"; for "a\r\nb\r\n", mid(6) is empty.
        QCOMPARE(gui::Bytes(memo->Lines.Text()), afterSave.mid(body.size()));
        while (memo->IsRedoAvailable()) memo->Redo();
        QCOMPARE(gui::Bytes(memo->Lines.Text()), afterSave);

        // The folder "missing" does not exist, so the file cannot be created there.
        const QString unwritable = folder.filePath("missing/page.html");
        QCOMPARE(gui::RunWithFile(Form1->Saves, unwritable, Form1),
                 "Cannot create file " + unwritable + ".");
        QVERIFY(!memo->IsUndoAvailable());
        QVERIFY(!memo->IsRedoAvailable());
    }

    // Each command gets its own recorder in its own scope, so each check sees only that command's
    // changes. Save must change the text too, or AllWait fails.
    void openAndSaveShowTheWaitCursorAndRestoreIt() {
        QTemporaryDir folder;
        const QString file = folder.filePath("page.html");
        test_support::WriteBytes(file.toStdString(), "loaded\r\n");
        {
            CursorWhileChanging cursor(Form1->Heads);
            QCOMPARE(gui::RunWithFile(Form1->Opens, file, Form1), QString());
            QCOMPARE(gui::Bytes(Form1->Heads->Lines.Text()), QByteArray("loaded\r\n"));
            QVERIFY(cursor.AllWait());
            QVERIFY(NoOverrideCursor());
        }
        {
            CursorWhileChanging cursor(Form1->Heads);
            QCOMPARE(gui::RunWithFile(Form1->Saves, file, Form1), QString());
            QVERIFY(cursor.AllWait());
            QVERIFY(NoOverrideCursor());
        }
    }

    // Both commands fail here, and the message each returns must still be followed by the override
    // cursor being removed.
    void failedOpenAndSaveRestoreTheCursor() {
        QTemporaryDir folder;
        const QString missing = folder.filePath("no such page");
        QCOMPARE(gui::RunWithFile(Form1->Opens, missing, Form1),
                 "Cannot open file " + missing + ".");
        QVERIFY(NoOverrideCursor());
        const QString unwritable = folder.filePath("missing/page.html");
        QCOMPARE(gui::RunWithFile(Form1->Saves, unwritable, Form1),
                 "Cannot create file " + unwritable + ".");
        QVERIFY(NoOverrideCursor());
    }

    // Two nested busy cursors both show the wait shape. The throw happens while the outer one is
    // alive, so its destructor must restore the cursor during unwinding.
    void busyCursorNestsAndSurvivesAThrow() {
        try {
            TBusyCursor outer;
            {
                TBusyCursor inner;
                QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            QCOMPARE(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
            throw std::runtime_error("failed");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(NoOverrideCursor());
    }
};

WIDGET_SUITE_MAIN(LargeBodyCommandsTest)

#include "large_body_commands_test.moc"
