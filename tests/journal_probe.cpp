// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the program with its recovery journal, in the state folder XDG_STATE_HOME names, and
// uses it as a user would, reporting on standard output what it did, for the journal tests.
//   journal_probe type SEED        types a title, a colour and bursts of body text for ever;
//                                  "state BODY TITLE COLOUR" (hex) after each key, "kept"
//                                  once the journal holds the state typed before a pause
//   journal_probe recover ANSWER…  answers each recovery box yes or no, reports what it asked
//                                  ("asked TEXT", "description TEXT", "read TIMES": how often
//                                  a screen reader meets the text in the box) and what the
//                                  window then holds ("restored BODY TITLE COLOUR", "title
//                                  says" and the title box's description, "caption",
//                                  "enabled"), and ends by Exit; "no box" when none was asked
//   journal_probe end HOW [FILE]   types, waits until the journal is kept, then ends by HOW:
//                                  exit, close (the window system's close), sigterm, sighup; or
//                                  new, open FILE, save FILE, after which it waits until the
//                                  journal is gone and dies without the program's own end
//   journal_probe full             types, waits for a journal write to finish or fail (or for
//                                  none where there is no journal), types on, waits again,
//                                  reports "state …" and ends by Exit; standard error goes to
//                                  standard output
#include <unistd.h>
#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "app/start_up.h"
#include "main/main.h"
#include "page/journal_format.h"
#include "platform/ansi_codec.h"
#include "platform/journal_writer.h"
#include "tests/gui_support.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;

void Report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString Hex(const std::string& bytes) {
    return QString::fromLatin1(QByteArray::fromStdString(bytes).toHex());
}

page::JournalContent WindowState() {
    page::JournalContent state;
    state.body = Form1->Heads->Lines.Text();
    state.title = platform::EncodeAnsi(Form1->Title->Text());
    state.colour = platform::EncodeAnsi(Form1->Colors->Text());
    return state;
}

QString StateLine(const char* key, const page::JournalContent& state) {
    return QStringLiteral("%1 %2 %3 %4")
        .arg(QString::fromLatin1(key), Hex(state.body), Hex(state.title), Hex(state.colour));
}

fs::path StateFolder() {
    return fs::path(qgetenv("XDG_STATE_HOME").toStdString()) / "tessarin";
}

// The journals in the state folder, read as they are now.
std::vector<page::JournalContent> Journals() {
    std::vector<page::JournalContent> journals;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(StateFolder(), error)) {
        if (entry.path().extension() != ".journal") continue;
        try {
            journals.push_back(page::DecodeJournal(test_support::ReadBytes(entry.path())));
        } catch (const page::EJournalUnreadable&) {
            journals.push_back({});
        }
    }
    return journals;
}

bool JournalHolds(const page::JournalContent& state) {
    for (page::JournalContent journal : Journals()) {
        journal.savedAt = 0;
        journal.fileName.clear();
        if (journal == state) return true;
    }
    return false;
}

// Runs `action` once `ready` holds, checked every few milliseconds; past the deadline reports
// what it waited for and ends the probe, so that the test fails rather than waits.
void WhenReady(const char* awaited, std::function<bool()> ready, std::function<void()> action) {
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (ready()) {
            timer->stop();
            timer->deleteLater();
            action();
        } else if (deadline->hasExpired()) {
            Report(QStringLiteral("waited too long for ") + QString::fromLatin1(awaited));
            std::_Exit(3);
        }
    });
    timer->start(5);
}

// What the typist types into the body, burst by burst: Cyrillic, signs outside the code page,
// line breaks.
const QStringList kBursts = {
    QStringLiteral("Привет, мир!\n"),  QStringLiteral("<b>Ёлка</b> 😀 €\n"),
    QStringLiteral("☃ snow ≠ снег"),   QStringLiteral("\n\nКонец абзаца. "),
    QStringLiteral("№5 — «цитата»\n"),
};

void TypeOne(QWidget* target, const QString& character) {
    if (character == QStringLiteral("\n")) {
        QTest::keyClick(target, Qt::Key_Return);
    } else {
        gui::TypeText(target, character);
    }
}

// Types the bursts for ever, one key every few milliseconds, a pause for the journal after each.
class Typist {
public:
    explicit Typist(unsigned seed) : random_(seed) {}

    void Start() {
        Form1->Creates->trigger();
        gui::TypeText(Form1->Title, QStringLiteral("Заголовок ☃"));
        gui::TypeText(Form1->Colors, QStringLiteral("Teal"));
        Form1->Heads->setFocus();
        Report(StateLine("state", WindowState()));
        NextBurst();
    }

private:
    void NextBurst() {
        const QString burst = kBursts[static_cast<int>(random_() % kBursts.size())];
        auto* timer = new QTimer(qApp);
        auto next = std::make_shared<int>(0);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, next, burst] {
            int units = burst[*next].isHighSurrogate() ? 2 : 1;
            TypeOne(Form1->Heads, burst.mid(*next, units));
            *next += units;
            Report(StateLine("state", WindowState()));
            if (*next < burst.size()) return;
            timer->stop();
            timer->deleteLater();
            const page::JournalContent typed = WindowState();
            WhenReady(
                "the journal", [typed] { return JournalHolds(typed); },
                [this] {
                    Report(QStringLiteral("kept"));
                    NextBurst();
                });
        });
        timer->start(static_cast<int>(5 + random_() % 40));
    }

    std::mt19937 random_;
};

// How many times a screen reader meets `text` in a window: the names and descriptions of the
// window and everything in it.
int TimesReadOut(QAccessibleInterface* reader, const QString& text) {
    int times = 0;
    for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description}) {
        times += reader->text(kind) == text ? 1 : 0;
    }
    for (int i = 0; i < reader->childCount(); ++i) {
        if (QAccessibleInterface* child = reader->child(i)) times += TimesReadOut(child, text);
    }
    return times;
}

QAbstractButton* Button(QWidget* box, const char* name) {
    return box->findChild<QAbstractButton*>(QString::fromLatin1(name));
}

void AfterRecovery() {
    Report(StateLine("restored", WindowState()));
    Report("title says " + Form1->Title->accessibleDescription());
    Report("caption " + Form1->Caption());
    Report(QStringLiteral("enabled %1").arg(Form1->Heads->isEnabled() ? 1 : 0));
    Form1->Exit->trigger();
}

// Answers the recovery boxes as they come, then reports the window and ends by Exit. The start
// asks from the main event loop, each box in an event loop of its own: back in the main loop
// with no box open, the start has asked all it will.
void Recover(std::vector<QString> answers) {
    auto* timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(30000);
    auto left = std::make_shared<std::vector<QString>>(std::move(answers));
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr && QThread::currentThread()->loopLevel() == 1) {
            timer->stop();
            timer->deleteLater();
            AfterRecovery();
            return;
        }
        if (box == nullptr || !box->isVisible() || !box->isActiveWindow()) {
            if (deadline->hasExpired()) {
                Report(QStringLiteral("waited too long for the recovery box"));
                std::_Exit(3);
            }
            return;
        }
        const QString question = qobject_cast<QMessageBox*>(box)->text();
        Report("asked " + question);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(box);
        Report("description " + reader->text(QAccessible::Description));
        Report(QStringLiteral("read %1").arg(TimesReadOut(reader, question)));
        Report("name " + box->objectName());
        const QString answer = left->empty() ? QStringLiteral("no") : left->front();
        if (!left->empty()) left->erase(left->begin());
        Button(box, answer == QStringLiteral("yes") ? "Yes" : "No")->click();
    });
    timer->start(5);
}

void DieOnceTheJournalIsGone() {
    WhenReady(
        "the journal to go", [] { return Journals().empty(); },
        [] {
            Report(QStringLiteral("gone"));
            std::_Exit(0);
        });
}

void End(const QString& how, const QString& file) {
    Form1->Creates->trigger();
    Form1->Heads->setFocus();
    gui::TypeText(Form1->Heads, QStringLiteral("Текст"));
    const page::JournalContent typed = WindowState();
    WhenReady(
        "the journal", [typed] { return JournalHolds(typed); },
        [how, file] {
            Report(QStringLiteral("kept"));
            if (how == QStringLiteral("exit")) {
                Form1->Exit->trigger();
            } else if (how == QStringLiteral("close")) {
                Form1->windowHandle()->close();
            } else if (how == QStringLiteral("sigterm")) {
                std::raise(SIGTERM);
            } else if (how == QStringLiteral("sighup")) {
                std::raise(SIGHUP);
            } else if (how == QStringLiteral("new")) {
                Form1->Creates->trigger();
                DieOnceTheJournalIsGone();
            } else {
                Report("message " +
                       gui::RunWithFile(how == QStringLiteral("open") ? Form1->Opens : Form1->Saves,
                                        file, Form1));
                DieOnceTheJournalIsGone();
            }
        });
}

platform::JournalWriter* Writer() {
    return Form1->findChild<platform::JournalWriter*>(QStringLiteral("JournalWriter"));
}

// Types, and goes on typing whatever becomes of the journal's writes.
void TypeWhateverTheDisk() {
    Form1->Creates->trigger();
    Form1->Heads->setFocus();
    gui::TypeText(Form1->Heads, QStringLiteral("Текст"));
    WhenReady(
        "a journal write", [] { return Writer() == nullptr || Writer()->WritesFinished() >= 1; },
        [] {
            gui::TypeText(Form1->Heads, QStringLiteral(" дальше"));
            WhenReady(
                "another journal write",
                [] { return Writer() == nullptr || Writer()->WritesFinished() >= 2; },
                [] {
                    Report(StateLine("state", WindowState()));
                    Form1->Exit->trigger();
                });
        });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication application(argv[0]);
    const QString scenario = QString::fromLocal8Bit(argv[1]);
    std::unique_ptr<Typist> typist;
    if (scenario == QStringLiteral("type")) {
        typist = std::make_unique<Typist>(argc > 2 ? std::atoi(argv[2]) : 1);
        QTimer::singleShot(0, [&typist] { typist->Start(); });
    } else if (scenario == QStringLiteral("recover")) {
        std::vector<QString> answers;
        for (int i = 2; i < argc; ++i) answers.push_back(QString::fromLocal8Bit(argv[i]));
        QTimer::singleShot(0, [answers] { Recover(answers); });
    } else if (scenario == QStringLiteral("full")) {
        ::dup2(1, 2);
        QTimer::singleShot(0, TypeWhateverTheDisk);
    } else if (scenario == QStringLiteral("end") && argc > 2) {
        const QString how = QString::fromLocal8Bit(argv[2]);
        const QString file = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
        QTimer::singleShot(0, [how, file] { End(how, file); });
    } else {
        return 2;
    }
    const int code = RunProgram(
        application, [&] { CreateProgramForms(application); }, Journal::Kept);
    Report(QStringLiteral("entry returned %1").arg(code));
    return code;
}
