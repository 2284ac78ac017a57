// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/widget_suite.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <optional>
#include <string>

#include "app/start_up.h"
#include "main/main.h"
#include "platform/message_display.h"
#include "tests/gui_support.h"

namespace gui {
namespace {

// A file dialog's remembered file name and filter index. TakeStartState copies them out and
// Restore writes them back.
struct DialogMemory {
    QString fileName;
    int filterIndex = 0;
};

// The main window as the program showed it, before any test touched it.
struct StartState {
    std::string body;
    bool bodyEnabled = false;
    QString title;
    QString colour;
    int colourIndex = -1;
    QString caption;
    DialogMemory open;
    DialogMemory save;
    QPoint place;
    QSize size;
    QWidget* focus = nullptr;
};

// Stays empty until the suite's first queued call fills it, once, before any test runs.
// ResetMainWindow dereferences it, so it may only be called from inside the suite.
std::optional<StartState> start;

constexpr char kStrayWarning[] = "stray modal window";
// Read when a modal window is first seen, so a new deadline applies only to modal windows noticed
// after it is set.
int strayDeadlineMs = kDeadlineMs;

// Polls every 100 ms. A window is closed only after it has been the same active modal, with no
// wait pending, for the whole deadline. A tick that finds no modal or a pending wait clears
// `seen`, and the clock restarts. With a 5000 ms deadline, a lone stray closes on the first tick
// after 5 s.
void WatchForStrayModals() {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [seen = QPointer<QWidget>(), since = QDeadlineTimer()]() mutable {
                         QWidget* modal = QApplication::activeModalWidget();
                         if (modal == nullptr || ModalWaitsPending()) {
                             seen = nullptr;
                         } else if (modal != seen) {
                             seen = modal;
                             since.setRemainingTime(strayDeadlineMs);
                         } else if (since.hasExpired()) {
                             // The message starts with kStrayWarning so the failOnWarning pattern
                             // armed in ResetMainWindow matches it and fails the running test.
                             qWarning("%s %s stood %d ms with no wait for it; closing it. Saw %s",
                                      kStrayWarning, qPrintable(Describe(modal)), strayDeadlineMs,
                                      qPrintable(DescribeScreen()));
                             Cancel(modal);
                             seen = nullptr;
                         }
                     });
    timer->start(100);
}

StartState TakeStartState() {
    return {Form1->Heads->Lines.Text(),
            Form1->Heads->isEnabled(),
            Form1->Title->Text(),
            Form1->Colors->Text(),
            Form1->Colors->currentIndex(),
            Form1->Caption(),
            {Form1->OpenDialog1->FileName, Form1->OpenDialog1->FilterIndex},
            {Form1->SaveDialog1->FileName, Form1->SaveDialog1->FilterIndex},
            Form1->pos(),
            Form1->size(),
            Form1->focusWidget()};
}

void Restore(TFileDialog* dialog, const DialogMemory& memory) {
    dialog->FileName = memory.fileName;
    dialog->FilterIndex = memory.filterIndex;
    dialog->AnswerNext(nullptr);
}

}  // namespace

int RunWidgetSuite(int argc, char** argv, const std::function<std::unique_ptr<QObject>()>& suite) {
    // Set before the application object exists, because the platform plugin is chosen when it is
    // built.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt's own file dialog, as the program uses on every desktop.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication application(argv[0]);
    int failures = 0;
    WatchForStrayModals();
    // Runs once RunProgram's event loop starts, so the start state is taken from the forms as
    // shown. Closing the main window then ends that loop, so the references captured here are
    // still alive.
    QTimer::singleShot(0, [&] {
        start = TakeStartState();
        std::unique_ptr<QObject> tests = suite();
        failures = QTest::qExec(tests.get(), argc, argv);
        Form1->close();
    });
    RunProgram(application, [&] { CreateProgramForms(application); });
    return failures == 0 ? 0 : 1;
}

void SetStrayModalDeadline(int timeoutMs) {
    strayDeadlineMs = timeoutMs;
}

bool ResetMainWindow() {
    // QtTest clears failOnWarning at the end of each test function, so it is armed again from
    // every init().
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^") + kStrayWarning));
    // What a failed test function left open: its menus, its modal windows, its waits.
    for (int i = 0; i < 10 && QApplication::activePopupWidget() != nullptr; ++i) {
        QApplication::activePopupWidget()->close();
    }
    CancelModalWaits();
    if (!CloseModals()) return false;
    platform::AnswerNextMessage(nullptr);

    Form1->Heads->Lines.SetText(start->body);
    Form1->Heads->setEnabled(start->bodyEnabled);
    Form1->Heads->SetCaret(0);
    Form1->Title->setText(start->title);
    // The index is set first because it replaces the edit text. The edit text set after it is the
    // one that stands.
    Form1->Colors->setCurrentIndex(start->colourIndex);
    Form1->Colors->setEditText(start->colour);
    Form1->SetCaption(start->caption);
    Restore(Form1->OpenDialog1, start->open);
    Restore(Form1->SaveDialog1, start->save);

    // Leaves any maximized or minimized state before move and resize, so the stored place and size
    // take effect.
    Form1->showNormal();
    Form1->move(start->place);
    Form1->resize(start->size);
    if (!Activate(Form1)) return false;
    return start->focus == nullptr || Focus(start->focus);
}

}  // namespace gui
