// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the program's entry in one start-up scenario and reports what it saw on standard output,
// for the start-up tests. Scenarios: normal, maximized, minimized (shown, then closed by the
// close box), exit (closed by the Exit command), fail (a form whose construction fails),
// badlogo (a form whose picture's header cannot be read).
#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>

#include "ABOUT/about.h"
#include "app/start_up.h"
#include "main/main.h"
#include "platform/image.h"

namespace {

void Report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class TFailingForm : public TForm {
public:
    TFailingForm() { throw EResNotFound("TFailingForm"); }
};
TFailingForm* FailingForm = nullptr;

// A form whose making fails outside the program's error kinds, as a library's would.
class TStdFailingForm : public TForm {
public:
    TStdFailingForm() { throw std::runtime_error("Out of luck."); }
};
TStdFailingForm* StdFailingForm = nullptr;

// A box whose logo's header cannot be read, as the About box with a broken picture would be.
class TBadLogoForm : public TForm {
public:
    TBadLogoForm() : logo_(this) { logo_.Picture.LoadFromBytes("not a JPEG picture"); }

private:
    TImage logo_;
};
TBadLogoForm* BadLogoForm = nullptr;

int VisibleForms() {
    int visible = 0;
    for (TForm* form : Application->Forms()) visible += form->isVisible() ? 1 : 0;
    return visible;
}

void ReportDestruction(QObject* form) {
    QObject::connect(form, &QObject::destroyed,
                     [name = form->objectName()] { Report("destroyed " + name); });
}

// Runs `action` once `ready` holds, checked as the event loop runs; past the deadline reports
// what was on the screen instead and ends the probe, so that the test fails rather than waits.
void WhenReady(const char* awaited, std::function<bool()> ready, std::function<void()> action) {
    constexpr int kDeadlineMs = 20000;
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(kDeadlineMs);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            action();
        } else if (deadline->hasExpired()) {
            QWidget* modal = QApplication::activeModalWidget();
            Report(QStringLiteral("waited %1 ms for %2; active modal window: %3")
                       .arg(kDeadlineMs)
                       .arg(awaited)
                       .arg(modal != nullptr ? modal->metaObject()->className() : "none"));
            std::_Exit(3);
        }
    });
    timer->start(10);
}

// The active modal window once it is shown and active, null before.
QWidget* ActiveModal() {
    QWidget* modal = QApplication::activeModalWidget();
    return modal != nullptr && modal->isVisible() && modal->isActiveWindow() ? modal : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const char* scenario = argc > 1 ? argv[1] : "normal";
    TApplication application(argv[0]);
    int code = 0;
    const bool badLogo = std::strcmp(scenario, "badlogo") == 0;
    const bool stdFailure = std::strcmp(scenario, "stdfail") == 0;
    if (std::strcmp(scenario, "fail") == 0 || badLogo || stdFailure) {
        WhenReady(
            "the message box", [] { return qobject_cast<QMessageBox*>(ActiveModal()) != nullptr; },
            [] {
                auto* box = qobject_cast<QMessageBox*>(ActiveModal());
                Report("box " + box->text() + " | " + box->windowTitle());
                Report("visible forms " + QString::number(VisibleForms()));
                box->button(QMessageBox::Ok)->click();
            });
        code = RunProgram(application, [&] {
            application.CreateForm(Form1);
            ReportDestruction(Form1);
            if (badLogo) {
                application.CreateForm(BadLogoForm);
            } else if (stdFailure) {
                application.CreateForm(StdFailingForm);
            } else {
                application.CreateForm(FailingForm);
            }
        });
        Report(FailingForm == nullptr && BadLogoForm == nullptr && StdFailingForm == nullptr
                   ? "reference null"
                   : "reference kept");
    } else {
        if (std::strcmp(scenario, "maximized") == 0)
            application.SetStartupShowState(TShowState::Maximized);
        if (std::strcmp(scenario, "minimized") == 0)
            application.SetStartupShowState(TShowState::Minimized);
        const bool byExit = std::strcmp(scenario, "exit") == 0;
        const bool bySignal = std::strcmp(scenario, "signal") == 0;
        QTimer::singleShot(0, [byExit, bySignal] {
            Report("state " + QString::number(static_cast<int>(Form1->windowState())));
            Report("caption '" + Form1->Caption() + "'");
            if (bySignal) {
                WhenReady(
                    "the About box", [] { return ActiveModal() == AboutBox; },
                    [] { std::raise(SIGTERM); });
                Form1->fAbout->trigger();
                Report("about box closed with " + QString::number(AboutBox->ModalResult()));
            } else if (byExit) {
                Form1->Exit->trigger();
            } else {
                Form1->close();
            }
        });
        code = RunProgram(application, [&] {
            CreateProgramForms(application);
            ReportDestruction(Form1);
            ReportDestruction(AboutBox);
            ReportDestruction(Form1->N1->Popup());
            ReportDestruction(Form1->N2->Popup());
        });
    }
    Report("entry returned " + QString::number(code));
    return code;
}
