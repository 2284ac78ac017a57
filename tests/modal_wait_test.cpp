// SPDX-License-Identifier: GPL-3.0-or-later
// The widget suites' modal waits themselves: a wait that misses its window fails its test
// function at its deadline with what it saw, closes the windows that stood in the way, and
// leaves the next test function working; so does a modal window that no wait expected. The misses
// run for real in a child process of this program, whose test functions fail on purpose; this suite
// checks what the child reported.
#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <cstring>

#include "ABOUT/about.h"
#include "main/main.h"
#include "platform/message_display.h"
#include "tests/gui_support.h"
#include "tests/widget_suite.h"

namespace {

// Short, so that the misses cost little time; the child's rows wait this long each.
constexpr int kMissDeadlineMs = 2000;

void ShowBox(const char* name) {
    platform::ShowMessage({QMessageBox::Information, QStringLiteral("Probe"),
                           QString::fromLatin1(name), QString::fromLatin1(name)},
                          Form1);
}

}  // namespace

// Run only in the child: its first three test functions fail on purpose.
class DeliberateMisses : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(gui::ResetMainWindow()); }

    // A message box comes where a file dialog was awaited, and another after it.
    void anotherModalCame() {
        gui::OnNextModal(
            QStringLiteral("the open dialog"), [](QWidget* dialog) { gui::Cancel(dialog); },
            "QFileDialog", kMissDeadlineMs);
        ShowBox("FirstBox");
        ShowBox("SecondBox");
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        VERIFY_MODALS_MET();
    }

    // The About box comes, but the input meant to close it does not reach it.
    void modalLeftOpen() {
        gui::OnNextModal(
            QStringLiteral("the About box"), [](QWidget*) {}, nullptr, kMissDeadlineMs);
        const int closedWith = AboutBox->ShowModal();
        QCOMPARE(closedWith, 2);  // closed by the harness, as by its close box
        VERIFY_MODALS_MET();
    }

    // A message box comes that no wait expects.
    void strayModalWindow() {
        ShowBox("StrayBox");
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void nextRowWorks() {
        gui::OnNextModal(QStringLiteral("the About box"), [](QWidget*) {
            if (gui::HasFocus(AboutBox->OKButton)) {
                QTest::keyClick(AboutBox->OKButton, Qt::Key_Return);
            }
        });
        const int closedWith = AboutBox->ShowModal();
        VERIFY_MODALS_MET();
        QCOMPARE(closedWith, 1);
        QVERIFY(gui::Activate(Form1));
    }
};

class ModalWaitTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QVERIFY(gui::ResetMainWindow()); }

    void windowThatNeverComesIsReportedAtTheDeadline() {
        gui::OnNextModal(
            QStringLiteral("the About box"), [](QWidget* modal) { modal->close(); }, nullptr, 500);
        QVERIFY(!gui::ModalsMet());
        QVERIFY2(gui::MissReport().startsWith(
                     "waited 500 ms for the About box; saw active modal window: none, "
                     "active window: TForm1 'Form1'"),
                 qPrintable(gui::MissReport()));
        gui::CancelModalWaits();
        QVERIFY(!gui::Missed());
    }

    void missesFailTheirRowsAndTheNextRowWorks() {
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("misses")});
        // A miss that hung would keep the child running.
        const bool finished = child.waitForFinished(90000);
        const QString output = QString::fromUtf8(child.readAll());
        QVERIFY2(finished, qPrintable(output));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 1);
        const QStringList expected = {
            QStringLiteral(
                R"(FAIL!  : DeliberateMisses::anotherModalCame\(\) .*\(waited 2000 ms for the )"
                R"(open dialog \(QFileDialog\); saw active modal window: QMessageBox 'FirstBox' )"
                R"("Probe", active window: QMessageBox 'FirstBox' "Probe", focus: QPushButton)"),
            QStringLiteral(
                R"(FAIL!  : DeliberateMisses::modalLeftOpen\(\) .*\(the About box was still open )"
                R"(2000 ms after the test's input on it; saw active modal window: TAboutBox )"
                R"('AboutBox' "About", active window: TAboutBox 'AboutBox' "About", focus: )"
                R"(TButton 'OKButton' in TAboutBox)"),
            QStringLiteral(R"(FAIL!  : DeliberateMisses::strayModalWindow\(\) Received a warning )"
                           R"(that resulted in a failure:\s+stray modal window QMessageBox )"
                           R"('StrayBox' "Probe" stood 2000 ms with no wait for it; closing it)"),
            QStringLiteral(R"(PASS   : DeliberateMisses::nextRowWorks\(\))"),
            QStringLiteral(R"(Totals: 3 passed, 3 failed, 0 skipped)"),
        };
        for (const QString& pattern : expected) {
            QVERIFY2(output.contains(QRegularExpression(pattern)),
                     qPrintable("no match for " + pattern + " in:\n" + output));
        }
    }
};

// With the argument "misses" the program runs the deliberate misses instead.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "misses") == 0) {
        gui::SetStrayModalDeadline(kMissDeadlineMs);
        argv[1] = argv[0];
        return gui::RunWidgetSuite(argc - 1, argv + 1,
                                   [] { return std::make_unique<DeliberateMisses>(); });
    }
    return gui::RunWidgetSuite(argc, argv, [] { return std::make_unique<ModalWaitTest>(); });
}

#include "modal_wait_test.moc"
