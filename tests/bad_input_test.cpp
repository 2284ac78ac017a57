// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "main/main.h"
#include "page/body_capacity.h"
#include "page/load_normalisation.h"
#include "tests/child_process.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"
#include "tests/widget_suite.h"

// What the Open and Save commands do with bad input: a clear message, the body and every file
// as they were, the program running.
class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void openOfBadFiles();
    void openOfOddBytesKeepsThemExactly();
    void saveThatCannotWriteChangesNothing();
    void saveOntoFullFilesystemKeepsOldPage();
    void asOrdinaryUser();

private:
    QString Path(const QString& name) const { return folder_.filePath(name); }
    QTemporaryDir folder_;
};

namespace {

using gui::Bytes;
using test_support::ReadBytes;
using test_support::WriteBytes;

// Runs the command on the main window with the path given to its file dialog and returns the
// message it showed, empty when the command went through.
QString RunCommand(TMenuItem* command, const QString& path) {
    return gui::RunWithFile(command, path, Form1);
}

// Every test starts from this body, its CRLF ending included, and checks that a failed command
// leaves exactly these bytes.
const std::string kBody = "kept body\r\n";

}  // namespace

// Qt Test runs this before every test slot, so each starts from a fresh window with kBody in an
// enabled body, title "T" and colour "C"; the refused saves below expect these two values in the
// wrapped page.
void BadInputTest::init() {
    QVERIFY(gui::ResetMainWindow());
    Form1->Heads->Lines.SetText(kBody);
    Form1->Heads->setEnabled(true);
    Form1->Title->setText("T");
    Form1->Colors->setEditText("C");
}

// Runs after the last slot, before the temporary folder is removed with this object; the tests
// leave a read-only file, a file at mode 0600 and a folder at mode 0555 in it.
void BadInputTest::cleanupTestCase() {
    // Lets the temporary folder go, read-only parts included.
    QProcess::execute("chmod", {"-R", "u+rwx", folder_.path()});
}

// Each case builds its input, runs Open on it and checks the message, that the body kept its bytes
// and that the window still shows.
void BadInputTest::openOfBadFiles() {
    struct Case {
        const char* name;
        std::function<QString()> make;  // makes the input and returns its path
        QString message;                // the message shown; empty: the file loads
    };
    const std::vector<Case> cases = {
        {"fifo without writer",
         [&] {
             ::mkfifo(QFile::encodeName(Path("fifo")).constData(), 0600);
             // No process holds the fifo open for writing.
             return Path("fifo");
         },
         "Cannot open file " + Path("fifo") + "."},
        {"device", [] { return QStringLiteral("/dev/zero"); }, "Cannot open file /dev/zero."},
        {"dangling link",
         [&] {
             // The link points at a name that is never created.
             QFile::link(Path("nowhere"), Path("dangling"));
             return Path("dangling");
         },
         "Cannot open file " + Path("dangling") + "."},
        {"link loop",
         [&] {
             // A link to its own name, so resolving it never ends.
             QFile::link(Path("loop"), Path("loop"));
             return Path("loop");
         },
         "Cannot open file " + Path("loop") + "."},
        {"over capacity",
         [&] {
             // One byte more than the body can hold.
             WriteBytes(Path("huge").toStdString(), std::string(page::kBodyCapacity + 1, 'h'));
             return Path("huge");
         },
         "Text exceeds memo capacity."},
    };
    for (const Case& c : cases) {
        const QString path = c.make();
        // The expected messages end in a full stop that display adds, as with "Cannot open file
        // /dev/zero", whose last character 'o' lies above '.'.
        QCOMPARE(RunCommand(Form1->Opens, path), c.message);
        QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(kBody));
        // The case name labels which input stopped the program.
        QVERIFY2(Form1->isVisible(), c.name);
    }

    // A folder: the real dialog opens it and stays open, so no folder reaches the command.
    bool stayedOpen = false;
    // Cancelling must leave the dialog's remembered file name as it was.
    const QString remembered = Form1->OpenDialog1->FileName;
    // The handler is set up before Opens is triggered, since triggering shows the dialog; it picks
    // the folder, notes whether the dialog stayed visible and moved into that folder, then cancels
    // it.
    gui::OnNextModal(
        QStringLiteral("the open dialog"),
        [&](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            // stayedOpen is set only when ChooseFile reports success; otherwise it stays false and
            // the check below fails.
            if (gui::ChooseFile(dialog, folder_.path())) {
                stayedOpen = fileDialog->isVisible() &&
                             fileDialog->directory().absolutePath() == folder_.path();
            }
            gui::Cancel(dialog);
        },
        "QFileDialog");
    Form1->Opens->trigger();
    VERIFY_MODALS_MET();
    QVERIFY(stayedOpen);
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(kBody));
    QCOMPARE(Form1->OpenDialog1->FileName, remembered);

    // A file another process holds locked for writing.
    WriteBytes(Path("locked").toStdString(), "other");
    // A child process holds a write lock on the file until holder goes out of scope at the end of
    // the test, so Open meets another process's lock.
    test_support::LockHolder holder(QFile::encodeName(Path("locked")).constData(), F_WRLCK);
    QCOMPARE(RunCommand(Form1->Opens, Path("locked")), "Cannot open file " + Path("locked") + ".");
    QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(kBody));
}

// Open must take any bytes without a message and keep what normalisation makes of them; a save
// then puts that text into the page byte for byte.
void BadInputTest::openOfOddBytesKeepsThemExactly() {
    std::string binary;
    // (i * 7919 + 13) % 255 lies in 0..254, so each byte is 1..255 and none is NUL.
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 7919 + 13) % 255 + 1);
    std::string high;
    // All 128 bytes from 0x80 to 0xFF.
    for (int b = 0x80; b <= 0xFF; ++b) high += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string bytes;
    };
    for (const Case& c :
         {Case{"binary", binary}, Case{"NUL bytes", std::string("ab\0cd\0", 6)},
          Case{"bytes 0x80-0xFF", high + "\r\n"},
          Case{"invalid UTF-8", "\xC3\x28\xA0\xA1\xE2\x28\xA1\xF0\x90\x28\xBC\xFF\xFE"}}) {
        // Spaces become underscores in the file name, so "NUL bytes" is written as NUL_bytes.
        const QString file = Path(QString::fromLatin1(c.name).replace(' ', '_'));
        WriteBytes(file.toStdString(), c.bytes);
        QCOMPARE(RunCommand(Form1->Opens, file), QString());
        // The body is compared with the normalised text, not the raw bytes.
        const std::string loaded = page::NormaliseLoadedText(c.bytes);
        QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(loaded));

        // Saved again, the body's bytes come back exactly, inside the skeleton.
        Form1->Title->clear();
        Form1->Colors->setEditText(QString());
        const QString saved = file + ".html";
        // Title and colour were emptied above so the saved skeleton carries no text from init.
        QCOMPARE(RunCommand(Form1->Saves, saved), QString());
        const std::string page = ReadBytes(saved.toStdString());
        // A search rather than a comparison, since the page wraps the body in the HTML skeleton.
        QVERIFY2(page.find(loaded) != std::string::npos, c.name);
    }
}

// A refused save leaves the body disabled and holding the page built from kBody and init's "T" and
// "C", and adds, changes or removes no file.
void BadInputTest::saveThatCannotWriteChangesNothing() {
    const std::string wrapped = "<HTML>\r\n<HEAD><TITLE>T</TITLE></HEAD>\r\n<BODY BGCOLOR=C>\r\n" +
                                kBody + "</BODY></HTML>\r\n";
    // Everything in the folder, hidden names too: a refused save leaves nothing beside them.
    const auto names = [&] {
        QStringList all =
            QDir(folder_.path())
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        all.sort();
        return all;
    };
    // Taken before the two files below exist, then those two are added, so any other name present
    // after the saves fails the final check.
    QStringList expected = names() << "locked.html"
                                   << "read-only.html";
    expected.sort();
    // The body is reset first because a refused save leaves it wrapped in the page.
    auto expectRefused = [&](const QString& path) {
        Form1->Heads->Lines.SetText(kBody);
        QCOMPARE(RunCommand(Form1->Saves, path), "Cannot create file " + path + ".");
        QVERIFY(!Form1->Heads->isEnabled());
        QCOMPARE(Bytes(Form1->Heads->Lines.Text()), Bytes(wrapped));
    };
    expectRefused(Path("missing/page.html"));
    // The refused save must not create the missing folder.
    QVERIFY(!QFile::exists(Path("missing")));

    WriteBytes(Path("read-only.html").toStdString(), "old page");
    // Owner and group may only read the file.
    QFile::setPermissions(Path("read-only.html"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    expectRefused(Path("read-only.html"));
    QCOMPARE(Bytes(ReadBytes(Path("read-only.html").toStdString())), QByteArray("old page"));

    WriteBytes(Path("locked.html").toStdString(), "old page");
    {
        // A read lock held by another process is enough for the save to be refused; the lock ends
        // at the closing brace.
        test_support::LockHolder holder(QFile::encodeName(Path("locked.html")).constData(),
                                        F_RDLCK);
        expectRefused(Path("locked.html"));
    }
    QCOMPARE(Bytes(ReadBytes(Path("locked.html").toStdString())), QByteArray("old page"));
    QCOMPARE(names(), expected);
}

void BadInputTest::saveOntoFullFilesystemKeepsOldPage() {
    const QString mountPoint = Path("small");
    QDir().mkpath(mountPoint);
    // A 64k tmpfs takes the 20000 old bytes but not 60000 new ones beside them, so the save must
    // fail, keep the old page and leave no other file.
    if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0) {
        // The mount fails without the privilege, and the test is skipped then.
        QSKIP("mounting a small filesystem needs root");
    }
    const QString target = mountPoint + "/page.html";
    const std::string old(20000, 'o');
    WriteBytes(target.toStdString(), old);
    Form1->Heads->Lines.SetText(std::string(60000, 'n'));
    QCOMPARE(RunCommand(Form1->Saves, target), QStringLiteral("Stream write error."));
    // The file and the names are read before unmounting and checked after it, so a failing check,
    // which returns at once, cannot leave the filesystem mounted.
    const std::string kept = ReadBytes(target.toStdString());
    const QStringList left = QDir(mountPoint).entryList(QDir::Files | QDir::Hidden);
    ::umount(QFile::encodeName(mountPoint).constData());
    QCOMPARE(Bytes(kept), Bytes(old));
    QCOMPARE(left, QStringList({"page.html"}));
    QVERIFY(Form1->isVisible());
}

void BadInputTest::asOrdinaryUser() {
    if (::geteuid() != 0) QSKIP("needs root to become an ordinary user");
    // As root every file can be read and every folder written: an ordinary user meets the
    // refusals. The probe runs the real window's commands under that user's identity.
    ::chmod(QFile::encodeName(folder_.path()).constData(), 0755);
    // The folder was opened to all users just above so uid 65534 can reach files in it; this file
    // is then made readable by root alone.
    WriteBytes(Path("secret.html").toStdString(), "secret");
    ::chmod(QFile::encodeName(Path("secret.html")).constData(), 0600);
    // The folder is set to 0555 next, so nobody but root may create entries in it.
    QDir().mkpath(Path("locked-folder"));
    ::chmod(QFile::encodeName(Path("locked-folder")).constData(), 0555);

    struct Case {
        const char* command;
        QString path;
        QString message;
    };
    for (const Case& c :
         {Case{"open", Path("secret.html"), "Cannot open file " + Path("secret.html") + "."},
          Case{"save", Path("locked-folder/page.html"),
               "Cannot create file " + Path("locked-folder/page.html") + "."}}) {
        // Each case runs COMMAND_PROBE as user and group 65534 with no supplementary groups, on
        // the offscreen platform so no display is needed, and expects exit code 0 and one line of
        // "message " followed by the shown text.
        QProcess probe;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", "/tmp");
        probe.setProcessEnvironment(environment);
        probe.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", COMMAND_PROBE,
                                c.command, c.path});
        // Waits at most 30 seconds for the probe.
        QVERIFY(probe.waitForFinished(30000));
        QCOMPARE(probe.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(),
                 "message " + c.message);
    }
    // Neither probe changed anything: no page appeared in the locked folder and the secret kept
    // its bytes.
    QVERIFY(!QFile::exists(Path("locked-folder/page.html")));
    QCOMPARE(Bytes(ReadBytes(Path("secret.html").toStdString())), QByteArray("secret"));
}

WIDGET_SUITE_MAIN(BadInputTest)

#include "bad_input_test.moc"
