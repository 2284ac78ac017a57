// SPDX-License-Identifier: GPL-3.0-or-later
// Speed and memory of the editor's window on a 50 MB page, offscreen, each against a floor
// measured in the same run. Start-up, Open, the first resize, Save and New each run in fresh
// processes, the program's and the floor's in turn, through the program's own menu commands
// and file dialogs, timed from the dialog's confirmation (or the command) to the memo's next
// paint; medians with the spread:
// - start-up to the first shown main window, and its peak memory, against a minimal Qt
//   Widgets program with the same widgets;
// - Open against reading the file and decoding it into fresh memory; its peak memory against
//   the empty program's and the file's size; for reference also against setting the decoded
//   text into a plain QPlainTextEdit with the memo's wrap and scroll-bar settings;
// - the first resize after opening the page against the same after opening a 1 KiB page, and
//   the memory it adds;
// - Save against writing the same bytes to a new file with fsync and rename over the target;
//   its peak memory against the memory before it;
// - New against clear() of the same document in the plain QPlainTextEdit; the memory kept
//   after it against that of the floor.
// In this process, each against the same in a 1 KiB body showing the same kind of text:
// - a keystroke at the end of the body, and for reference against an empty body;
// - a letter typed at the widest line in view, and BackSpace there;
// - Ctrl+End from the start of the body, in a window too short for the 1 KiB body, and for
//   reference in the window's own size, where the 1 KiB body needs no scrolling;
// - a key release in the title box against the same with an empty body;
// - a keystroke at the widest line of the 50 MB body with the recovery journal kept, against
//   the same without it; and the longest pause of the event loop while the journal of that
//   body is written, against the longest pause of the same loop with no journal.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ABOUT/about.h"
#include "app/start_up.h"
#include "bench/ratio_reporter.h"
#include "main/body_journal.h"
#include "main/main.h"
#include "page/file/safe_write.h"
#include "platform/ansi_codec.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPageSize = std::size_t{50} << 20;

fs::path Folder() {
    static fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "tessarin-gui-bench-XXXXXX").string();
        return fs::path(::mkdtemp(pattern.data()));
    }();
    return folder;
}

// A Windows-1251 page of HTML-like lines with CR LF breaks, built once.
const std::string& PageBytes() {
    static const std::string page = [] {
        std::string body;
        body.reserve(kPageSize + 200);
        const std::string cyrillic =
            "\xD1\xF2\xF0\xEE\xEA\xE0 \xED\xEE\xEC\xE5\xF0 ";  // "Строка номер "
        for (int i = 0; body.size() < kPageSize; ++i) {
            body += "<p class=\"row\">" + cyrillic + std::to_string(i) +
                    " &mdash; <a href=\"page.html#x\">\xF1\xF1\xFB\xEB\xEA\xE0</a></p>\r\n";
        }
        return body;
    }();
    return page;
}

std::string PageFile() {
    static std::string path = [] {
        std::string file = (Folder() / "page.html").string();
        page::file::WriteFileSafely(file, PageBytes());
        return file;
    }();
    return path;
}

// Processes events until the widget has painted once; a full paint is asked for unless the
// caller has caused a paint of its own.
void WaitForPaint(QWidget* widget, bool askForPaint = true) {
    struct Watcher : QObject {
        bool painted = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) painted = true;
            return false;
        }
    } watcher;
    widget->installEventFilter(&watcher);
    if (askForPaint) widget->update();
    QDeadlineTimer deadline(10000);
    while (!watcher.painted && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    widget->removeEventFilter(&watcher);
    if (!watcher.painted) {
        std::fprintf(stderr, "no paint came within 10 s\n");
        std::exit(2);
    }
}

void ResetBody(const std::string& text) {
    Form1->Heads->Lines.SetText(text);
    Form1->Heads->setEnabled(true);
    QCoreApplication::processEvents();
}

// About 1 KiB of whole lines from the start of the page: the body the large page's figures are
// held to.
std::string SmallBody() {
    const std::string& page = PageBytes();
    return page.substr(0, page.rfind("\r\n", 1024) + 2);
}

std::string SmallFile() {
    static std::string path = [] {
        std::string file = (Folder() / "small.html").string();
        page::file::WriteFileSafely(file, SmallBody());
        return file;
    }();
    return path;
}

enum class Caret { AtEnd, InWidestShownLine };

// Puts the caret at the end of the longest line of those in view.
void CaretToWidestShownLine(TMemo& memo) {
    const page::LineStore& store = memo.Store();
    int widest = memo.FirstLine();
    const int last = std::min(store.Pieces(), memo.FirstLine() + 80);
    for (int line = memo.FirstLine(); line < last; ++line) {
        if (store.PieceLength(line) > store.PieceLength(widest)) widest = line;
    }
    memo.SetCaret(store.PieceEnd(widest));
}

void PrepareMemo(const std::string& body, Caret caret) {
    ResetBody(body);
    TMemo& memo = *Form1->Heads;
    memo.setFocus();
    memo.SetCaret(caret == Caret::AtEnd ? memo.Store().Size() : 0);
    WaitForPaint(memo.viewport());
    if (caret == Caret::InWidestShownLine) CaretToWidestShownLine(memo);
    WaitForPaint(memo.viewport());
}

// A key pressed until the paint it causes is done; `undo` takes its effect back outside the
// timing.
void PressInMemo(benchmark::State& state, Qt::Key key, Qt::KeyboardModifiers modifiers,
                 Qt::Key undo, Qt::KeyboardModifiers undoModifiers, bool undoFirst = false) {
    TMemo& memo = *Form1->Heads;
    for (auto _ : state) {
        if (undoFirst) {
            state.PauseTiming();
            QTest::keyClick(&memo, undo, undoModifiers);
            WaitForPaint(memo.viewport(), false);
            state.ResumeTiming();
        }
        QTest::keyClick(&memo, key, modifiers);
        WaitForPaint(memo.viewport(), false);
        if (!undoFirst) {
            state.PauseTiming();
            QTest::keyClick(&memo, undo, undoModifiers);
            WaitForPaint(memo.viewport(), false);
            state.ResumeTiming();
        }
    }
}

// A letter typed, and BackSpace taking it away, each timed alone.
void TypeInMemo(benchmark::State& state, const std::string& body, Caret caret) {
    PrepareMemo(body, caret);
    PressInMemo(state, Qt::Key_A, Qt::NoModifier, Qt::Key_Backspace, Qt::NoModifier);
}
void EraseInMemo(benchmark::State& state, const std::string& body, Caret caret) {
    PrepareMemo(body, caret);
    PressInMemo(state, Qt::Key_Backspace, Qt::NoModifier, Qt::Key_A, Qt::NoModifier, true);
}
// Ctrl+End from the start of the body. In the window's own size the 1 KiB body is all in view,
// so there the key only moves the caret; in a window `rowsShown` rows tall its end is out of
// view too, and in both bodies the key scrolls and paints a new view of the same kind of lines.
void EndOfBody(benchmark::State& state, const std::string& body, int rowsShown = 0) {
    const QSize size = Form1->size();
    TMemo& memo = *Form1->Heads;
    if (rowsShown > 0) {
        Form1->resize(size.width(), size.height() - memo.viewport()->height() +
                                        rowsShown * memo.fontMetrics().height());
    }
    PrepareMemo(body, Caret::AtEnd);
    QTest::keyClick(&memo, Qt::Key_Home, Qt::ControlModifier);
    WaitForPaint(memo.viewport(), false);
    PressInMemo(state, Qt::Key_End, Qt::ControlModifier, Qt::Key_Home, Qt::ControlModifier);
    Form1->resize(size);
}
constexpr int kRowsShownForCtrlEnd = 6;

// The page ends with a line break, so at its end the caret is on an empty line, as in an
// empty body.
void TypingEmptyBody(benchmark::State& state) {
    TypeInMemo(state, "", Caret::AtEnd);
}
void TypingSmallBody(benchmark::State& state) {
    TypeInMemo(state, SmallBody(), Caret::AtEnd);
}
void Typing(benchmark::State& state) {
    TypeInMemo(state, PageBytes(), Caret::AtEnd);
}
// A letter typed at the end of the widest line in view widens it, and taking it back makes it
// narrower again: any cost of that which grows with the body shows here.
void TypingWidestLineSmallBody(benchmark::State& state) {
    TypeInMemo(state, SmallBody(), Caret::InWidestShownLine);
}
void TypingWidestLine(benchmark::State& state) {
    TypeInMemo(state, PageBytes(), Caret::InWidestShownLine);
}
void BackSpaceWidestLineSmallBody(benchmark::State& state) {
    EraseInMemo(state, SmallBody(), Caret::InWidestShownLine);
}
void BackSpaceWidestLine(benchmark::State& state) {
    EraseInMemo(state, PageBytes(), Caret::InWidestShownLine);
}
void CtrlEndSmallBody(benchmark::State& state) {
    EndOfBody(state, SmallBody(), kRowsShownForCtrlEnd);
}
void CtrlEnd(benchmark::State& state) {
    EndOfBody(state, PageBytes(), kRowsShownForCtrlEnd);
}
void CtrlEndWholeWindowSmallBody(benchmark::State& state) {
    EndOfBody(state, SmallBody());
}
void CtrlEndWholeWindow(benchmark::State& state) {
    EndOfBody(state, PageBytes());
}

// --- one long line ---

// A line of `bytes` bytes of the page's words, with no break.
std::string LongLine(std::size_t bytes) {
    std::string line = PageBytes().substr(0, bytes);
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}
const std::string& LineOf1KiB() {
    static const std::string line = LongLine(1024);
    return line;
}
const std::string& LineOf1MB() {
    static const std::string line = LongLine(std::size_t{1} << 20);
    return line;
}
const std::string& LineOf10MB() {
    static const std::string line = LongLine(std::size_t{10} << 20);
    return line;
}
// The same megabyte as the long line, in lines of about 1 KiB: what opening it costs when its
// lines are short.
const std::string& ShortLinesOf1MB() {
    static const std::string lines = [] {
        std::string text = LineOf1MB();
        for (std::size_t at = 1024; at < text.size(); at += 1024) text.replace(at - 2, 2, "\r\n");
        return text;
    }();
    return lines;
}

std::string FileOf(const std::string& name, const std::string& bytes) {
    const std::string file = (Folder() / name).string();
    if (!fs::exists(file)) page::file::WriteFileSafely(file, bytes);
    return file;
}

// The file loaded into an empty body, to its first paint.
void OpenLine(benchmark::State& state, const std::string& name, const std::string& bytes) {
    const std::string file = FileOf(name, bytes);
    TMemo& memo = *Form1->Heads;
    for (auto _ : state) {
        state.PauseTiming();
        ResetBody("");
        WaitForPaint(memo.viewport());
        state.ResumeTiming();
        memo.Lines.LoadFromFile(file);
        WaitForPaint(memo.viewport(), false);
    }
}
void OpenLine1KiB(benchmark::State& state) {
    OpenLine(state, "line-1k.html", LineOf1KiB());
}
void OpenLine1MB(benchmark::State& state) {
    OpenLine(state, "line-1m.html", LineOf1MB());
}
void OpenShortLines1MB(benchmark::State& state) {
    OpenLine(state, "lines-1m.html", ShortLinesOf1MB());
}
void OpenLine10MB(benchmark::State& state) {
    OpenLine(state, "line-10m.html", LineOf10MB());
}

void CtrlEndLine1KiB(benchmark::State& state) {
    EndOfBody(state, LineOf1KiB(), kRowsShownForCtrlEnd);
}
void CtrlEndLine1MB(benchmark::State& state) {
    EndOfBody(state, LineOf1MB(), kRowsShownForCtrlEnd);
}
void CtrlEndLine10MB(benchmark::State& state) {
    EndOfBody(state, LineOf10MB(), kRowsShownForCtrlEnd);
}

void TypingLine1KiB(benchmark::State& state) {
    TypeInMemo(state, LineOf1KiB(), Caret::AtEnd);
}
void TypingLine1MB(benchmark::State& state) {
    TypeInMemo(state, LineOf1MB(), Caret::AtEnd);
}
void TypingLine10MB(benchmark::State& state) {
    TypeInMemo(state, LineOf10MB(), Caret::AtEnd);
}

// Home at the end of the line, to the start of its last row; End back outside the timing.
void HomeInLine(benchmark::State& state, const std::string& body) {
    PrepareMemo(body, Caret::AtEnd);
    PressInMemo(state, Qt::Key_Home, Qt::NoModifier, Qt::Key_End, Qt::NoModifier);
}
void HomeLine1KiB(benchmark::State& state) {
    HomeInLine(state, LineOf1KiB());
}
void HomeLine1MB(benchmark::State& state) {
    HomeInLine(state, LineOf1MB());
}
void HomeLine10MB(benchmark::State& state) {
    HomeInLine(state, LineOf10MB());
}

// The window narrower and wider in turn, each resize to the memo's next paint, with the view
// at the end of the line.
void ResizeWithLine(benchmark::State& state, const std::string& body) {
    const QSize size = Form1->size();
    PrepareMemo(body, Caret::AtEnd);
    int step = 0;
    for (auto _ : state) {
        Form1->resize(size.width() + (step++ % 2 == 0 ? -60 : 0), size.height());
        WaitForPaint(Form1->Heads->viewport(), false);
    }
    Form1->resize(size);
}
void ResizeLine1KiB(benchmark::State& state) {
    ResizeWithLine(state, LineOf1KiB());
}
void ResizeLine1MB(benchmark::State& state) {
    ResizeWithLine(state, LineOf1MB());
}
void ResizeLine10MB(benchmark::State& state) {
    ResizeWithLine(state, LineOf10MB());
}

using BenchClock = std::chrono::steady_clock;

// The recovery journal kept for as long as it lives, in a state folder of the benchmark's own.
class JournalOn {
public:
    JournalOn() {
        qputenv("XDG_STATE_HOME", QFile::encodeName(QString::fromStdString(Folder().string())));
        journal_ = std::make_unique<TBodyJournal>(*Form1);
    }
    platform::JournalWriter& Writer() const { return *journal_->Writer(); }

private:
    std::unique_ptr<TBodyJournal> journal_;
};

void TypingWidestLineJournal(benchmark::State& state) {
    JournalOn journal;
    TypeInMemo(state, PageBytes(), Caret::InWidestShownLine);
}

// The longest gap between the ticks of a 1 ms timer, in seconds, from a keystroke in the body
// until `done` holds, the loop running all the while.
double LongestPause(const std::function<bool()>& done) {
    QTest::keyClick(Form1->Heads, Qt::Key_A);
    QTimer ticker;
    ticker.setInterval(1);
    BenchClock::time_point last = BenchClock::now();
    double longest = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const BenchClock::time_point now = BenchClock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    ticker.start();
    QDeadlineTimer deadline(60000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    if (!done()) {
        std::fprintf(stderr, "the journal was not written within 60 s\n");
        std::exit(2);
    }
    return longest;
}

// The longest pause of the event loop while the journal of the whole 50 MB body is written
// (the snapshot on the GUI thread, the encoding and writing on the worker), against the longest
// pause of the same loop for as long with no journal; rounds in turn, medians with the spread.
// Tells whether the journal's longest pause stays under 50 ms.
bool ReportJournalPause() {
    ResetBody(PageBytes());
    std::vector<double> journal;
    std::vector<double> floor;
    for (int round = 0; round < 5; ++round) {
        {
            JournalOn on;
            const int written = on.Writer().WritesFinished();
            journal.push_back(LongestPause([&] { return on.Writer().WritesFinished() > written; }));
        }
        const BenchClock::time_point start = BenchClock::now();
        const double lasted = platform::JournalWriter::kPauseMs / 1000.0 + 0.5;
        floor.push_back(LongestPause([&] {
            return std::chrono::duration<double>(BenchClock::now() - start).count() > lasted;
        }));
    }
    const bench_support::Spread ours = bench_support::SpreadOf(journal);
    const bench_support::Spread none = bench_support::SpreadOf(floor);
    const bool met = ours.most < 0.050;
    std::printf("\nlongest event-loop pause, 50 MB body; medians (fastest-slowest)\n");
    std::printf("%-22s %-26s %-26s %-16s\n", "", "journal written", "no journal", "goal");
    std::printf("%-22s %-26s %-26s %-16s %s\n", "journal write",
                bench_support::Format(ours).c_str(), bench_support::Format(none).c_str(),
                "slowest < 50 ms", met ? "ok" : "MISSED");
    std::fflush(stdout);
    return met;
}

void TitleKeys(benchmark::State& state, const std::string& body) {
    ResetBody(body);
    Form1->Title->setFocus();
    for (auto _ : state) {
        QTest::keyClick(Form1->Title, Qt::Key_A);
        QTest::keyClick(Form1->Title, Qt::Key_Backspace);
        QCoreApplication::processEvents();
    }
}
void TitleKeysEmptyBody(benchmark::State& state) {
    TitleKeys(state, "");
}
void TitleKeysLargeBody(benchmark::State& state) {
    TitleKeys(state, PageBytes());
}

// --- fresh processes: start-up, Open, Save and New ---

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A line of this process's /proc status, in KiB: "VmHWM" the peak resident size, "VmRSS" the
// resident size now.
long StatusKib(const char* field) {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ')[0].toLong();
    }
    return 0;
}

// Makes the peak resident size start again from the resident size now.
void ResetPeak() {
    QFile clearRefs("/proc/self/clear_refs");
    if (clearRefs.open(QIODevice::WriteOnly)) clearRefs.write("5");
}

// What a probe process reports: the time of the operation it was started for, its peak memory,
// and a memory figure of the operation's own (see each probe).
struct ProbeReport {
    double seconds = 0;
    long peakKib = 0;
    long extraKib = 0;
};

// Writes the report, with the process's peak memory, to the pipe the parent gave as descriptor 3.
int Report(const ProbeReport& report) {
    ProbeReport sent = report;
    sent.peakKib = StatusKib("VmHWM");
    return ::write(3, &sent, sizeof sent) == sizeof sent ? 0 : 1;
}

// Configures a plain QPlainTextEdit as the memo is: word wrap at the widget's width, no
// horizontal scroll bar, the vertical one always shown.
void AsTheMemo(QPlainTextEdit& edit) {
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    edit.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

std::string ReadAll(const std::string& file) {
    QFile input(QString::fromStdString(file));
    input.open(QIODevice::ReadOnly);
    return input.readAll().toStdString();
}

QString DecodeFile(const char* file) {
    QFile input(file);
    input.open(QIODevice::ReadOnly);
    QStringDecoder decoder("windows-1251");
    return decoder.decode(input.readAll());
}

// A minimal program with the main window's widgets, shown until its first paint, then the
// floor of the operation.
int MinimalWindowProbe(int argc, char** argv) {
    const std::string operation = argv[2];
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* menu = new QMenuBar(&window);
    for (const char* title : {"Файл", "Справка"})
        menu->addMenu(QString::fromUtf8(title))->addAction("x");
    layout->setMenuBar(menu);
    auto* strip = new QFrame(&window);
    strip->setFixedHeight(49);
    new QLabel("Заголовок", strip);
    new QLineEdit(strip);
    new QLabel("Цвет фона", strip);
    auto* colours = new QComboBox(strip);
    colours->setEditable(true);
    for (int i = 0; i < 16; ++i) colours->addItem(QString::number(i));
    auto* memo = new QPlainTextEdit(&window);
    AsTheMemo(*memo);
    memo->setPlainText("Внимание!!!\n1\n2\n3\n4\n");
    layout->addWidget(strip);
    layout->addWidget(memo);
    window.resize(573, 385);
    window.show();
    WaitForPaint(memo->viewport());
    ProbeReport report;
    if (operation == "open" && argc >= 4) {
        auto start = Clock::now();
        memo->setPlainText(DecodeFile(argv[3]));
        WaitForPaint(memo->viewport());
        report.seconds = SecondsSince(start);
    } else if (operation == "new" && argc >= 4) {
        const long before = StatusKib("VmRSS");
        memo->setPlainText(DecodeFile(argv[3]));
        WaitForPaint(memo->viewport());
        auto start = Clock::now();
        memo->clear();
        WaitForPaint(memo->viewport());
        report.seconds = SecondsSince(start);
        report.extraKib = StatusKib("VmRSS") - before;
    }
    return Report(report);
}

// Reads the file and decodes it into fresh memory, and nothing more: what opening it cannot do
// without.
int DecodeFloorProbe(char** argv) {
    auto start = Clock::now();
    const std::string bytes = ReadAll(argv[3]);
    const QString text = platform::DecodeAnsi(bytes);
    ProbeReport report{SecondsSince(start), 0, static_cast<long>(text.size() / 1024)};
    return Report(report);
}

// Writes the file's bytes as a careful save does, and nothing more: a new file in the
// target's folder, flushed, renamed over the target, the folder flushed.
int WriteFloorProbe(char** argv) {
    const std::string source = argv[3], target = argv[4];
    const std::string bytes = ReadAll(source);
    const long before = StatusKib("VmRSS");
    ResetPeak();
    auto start = Clock::now();
    const std::string temp = target + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool written =
        fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    written = written && ::fsync(fd) == 0;
    ::close(fd);
    written = written && std::rename(temp.c_str(), target.c_str()) == 0;
    int folder = ::open(fs::path(target).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    ::fsync(folder);
    ::close(folder);
    ProbeReport report{SecondsSince(start), 0, StatusKib("VmHWM") - before};
    return written ? Report(report) : 1;
}

// Confirms `path` in the next file dialog, once it has listed its folder; calls `confirming`
// just before.
void ConfirmNextFileDialog(const QString& path, std::function<void()> confirming) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, path, confirming] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        poll->stop();
        poll->deleteLater();
        dialog->selectFile(path);
        QTimer::singleShot(300, dialog, [dialog, path, confirming] {
            if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) name->setText(path);
            confirming();
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as its button
        });
    });
    poll->start(10);
}

// The program itself, started as usual, its main window painted once; "start" ends there.
// Otherwise the operation through its menu follows: "open" FILE, "save" FILE TARGET (after
// loading FILE), "new" FILE (after loading it), or "resize" FILE (after loading it, the
// window's first resize); the program ends at the memo's paint after the command.
int ProgramProbe(int argc, char** argv) {
    const std::string operation = argv[2];
    const char* file = argc >= 4 ? argv[3] : nullptr;
    const QString target = argc >= 5 ? QString::fromLocal8Bit(argv[4]) : QString();
    TApplication application(argv[0]);
    ProbeReport report;
    QTimer::singleShot(0, [&] {
        TMemo& memo = *Form1->Heads;
        WaitForPaint(memo.viewport());
        // Start-up ends at the first paint, as the floor's does.
        if (operation == "start") {
            Form1->close();
            return;
        }
        const long started = StatusKib("VmRSS");
        if (operation != "open" && file != nullptr) {
            memo.Lines.LoadFromFile(file);
            memo.setEnabled(true);
            WaitForPaint(memo.viewport());
        }
        Clock::time_point start = Clock::now();
        long before = 0;
        if (operation == "open") {
            ConfirmNextFileDialog(QString::fromLocal8Bit(file), [&] { start = Clock::now(); });
            Form1->Opens->trigger();
        } else if (operation == "save") {
            ConfirmNextFileDialog(target, [&] {
                before = StatusKib("VmRSS");
                ResetPeak();
                start = Clock::now();
            });
            Form1->Saves->trigger();
        } else if (operation == "new") {
            Form1->Creates->trigger();
        } else if (operation == "resize") {
            before = StatusKib("VmRSS");
            start = Clock::now();
            Form1->resize(Form1->width() - 60, Form1->height() + 40);
        }
        WaitForPaint(memo.viewport());
        report.seconds = SecondsSince(start);
        if (operation == "save") report.extraKib = StatusKib("VmHWM") - before;
        if (operation == "new") report.extraKib = StatusKib("VmRSS") - started;
        if (operation == "resize") report.extraKib = StatusKib("VmRSS") - before;
        Form1->close();
    });
    RunProgram(application, [&] { CreateProgramForms(application); });
    return Report(report);
}

struct ProcessCost {
    double wallSeconds = 0;
    ProbeReport report;
};

// Runs this program again with the arguments; it reports through a pipe. The child is spawned
// without copying this process's page tables, so what it costs does not grow with the memory
// this benchmark holds, as a program started from a desktop does not pay for its launcher's.
ProcessCost RunSelf(const std::vector<std::string>& arguments) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 3);
    std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = 0;
    const int spawned =
        ::posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::fprintf(stderr, "probe %s could not start\n", arguments[1].c_str());
        std::exit(2);
    }
    ::close(pipeEnds[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessCost cost{SecondsSince(start), {}};
    if (::read(pipeEnds[0], &cost.report, sizeof cost.report) != sizeof cost.report) {
        std::fprintf(stderr, "probe %s gave no report\n", arguments[1].c_str());
        std::exit(2);
    }
    ::close(pipeEnds[0]);
    return cost;
}

// The program's and the floor's figures over several rounds, run in turn so that a slow
// spell of the machine falls on both.
struct Rounds {
    std::vector<double> seconds[2];
    std::vector<double> peakKib[2];
    std::vector<double> extraKib[2];
};

Rounds RunInTurn(const std::vector<std::string>& ours, const std::vector<std::string>& floor,
                 int rounds, bool wallTime) {
    Rounds result;
    for (int round = 0; round < rounds; ++round) {
        int side = 0;
        for (const auto* arguments : {&ours, &floor}) {
            ProcessCost cost = RunSelf(*arguments);
            result.seconds[side].push_back(wallTime ? cost.wallSeconds : cost.report.seconds);
            result.peakKib[side].push_back(static_cast<double>(cost.report.peakKib));
            result.extraKib[side].push_back(static_cast<double>(cost.report.extraKib));
            ++side;
        }
    }
    return result;
}

// Prints the process rows; tells whether every goal was met.
bool ReportProcessRatios() {
    using bench_support::SpreadOf;
    const std::string file = PageFile();
    const std::string target = (Folder() / "saved.html").string();
    page::file::WriteFileSafely(target, "old");
    const std::string floorTarget = (Folder() / "floor.html").string();
    page::file::WriteFileSafely(floorTarget, "old");
    bool allMet = true;
    auto verdict = [&](bool met) {
        allMet = allMet && met;
        return met ? "ok" : "MISSED";
    };

    std::printf("\nfresh processes, program and floor in turn; medians (fastest-slowest)\n");
    std::printf("%-14s %-26s %-26s %6s %6s\n", "process", "time", "floor", "ratio", "goal");
    auto timeRow = [&](const char* name, const Rounds& rounds, double goal) {
        auto ours = SpreadOf(rounds.seconds[0]), floor = SpreadOf(rounds.seconds[1]);
        double ratio = ours.median / floor.median;
        const bool reference = goal == bench_support::kNoGoal;
        std::printf("%-14s %-26s %-26s %6.2f %6.2f  %s\n", name,
                    bench_support::Format(ours).c_str(), bench_support::Format(floor).c_str(),
                    ratio, goal, reference ? "(reference)" : verdict(ratio <= goal));
    };
    std::vector<std::string> memoryRows;
    auto memoryRow = [&](const char* name, const char* what, double ours, double floor,
                         double limit, const char* goal) {
        char line[200];
        std::snprintf(line, sizeof line, "%-14s %-24s %10.0f %10.0f   %-22s %s", name, what, ours,
                      floor, goal, verdict(ours <= limit));
        memoryRows.push_back(line);
    };

    Rounds startUp = RunInTurn({"--probe-program", "start"}, {"--probe-minimal", "start"}, 9, true);
    timeRow("start-up", startUp, 1.2);
    double ours = SpreadOf(startUp.peakKib[0]).median, floor = SpreadOf(startUp.peakKib[1]).median;
    memoryRow("start-up", "peak KiB", ours, floor, 1.2 * floor, "<= 1.2 x floor");

    // The peak after the open may be the file's size 2.5 times over the empty program's.
    const double emptyPeak = SpreadOf(startUp.peakKib[0]).median;
    const double fileKib = static_cast<double>(fs::file_size(file)) / 1024;
    Rounds open =
        RunInTurn({"--probe-program", "open", file}, {"--probe-decode", "open", file}, 5, false);
    timeRow("open 50 MB", open, 2.0);
    ours = SpreadOf(open.peakKib[0]).median;
    memoryRow("open 50 MB", "peak KiB", ours, emptyPeak, emptyPeak + 2.5 * fileKib,
              "<= start + 2.5 x file");
    Rounds plainOpen =
        RunInTurn({"--probe-program", "open", file}, {"--probe-minimal", "open", file}, 3, false);
    timeRow("open vs QPTE", plainOpen, bench_support::kNoGoal);

    Rounds resize = RunInTurn({"--probe-program", "resize", file},
                              {"--probe-program", "resize", SmallFile()}, 5, false);
    timeRow("resize 50 MB", resize, 2.0);
    ours = SpreadOf(resize.extraKib[0]).median, floor = SpreadOf(resize.extraKib[1]).median;
    memoryRow("resize 50 MB", "grown by, KiB", ours, floor, 10240, "<= 10240 KiB");

    Rounds save = RunInTurn({"--probe-program", "save", file, target},
                            {"--probe-write", "save", file, floorTarget}, 5, false);
    timeRow("save 50 MB", save, 1.5);
    ours = SpreadOf(save.extraKib[0]).median, floor = SpreadOf(save.extraKib[1]).median;
    memoryRow("save 50 MB", "peak above before, KiB", ours, floor, 4096, "<= 4096 KiB");

    Rounds create =
        RunInTurn({"--probe-program", "new", file}, {"--probe-minimal", "new", file}, 5, false);
    timeRow("new 50 MB", create, 1.2);
    ours = SpreadOf(create.extraKib[0]).median, floor = SpreadOf(create.extraKib[1]).median;
    memoryRow("new 50 MB", "kept after, KiB", ours, floor, floor + 2048, "<= floor + 2048 KiB");

    std::printf("\n%-14s %-24s %10s %10s   %-22s\n", "process", "memory", "program", "floor",
                "goal");
    for (const std::string& row : memoryRows) std::printf("%s\n", row.c_str());
    std::fflush(stdout);
    return allMet;
}

BENCHMARK(TypingEmptyBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingSmallBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Typing)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingWidestLineSmallBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingWidestLine)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(BackSpaceWidestLineSmallBody)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(BackSpaceWidestLine)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(CtrlEndSmallBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(CtrlEnd)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(CtrlEndWholeWindowSmallBody)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->Repetitions(5);
BENCHMARK(CtrlEndWholeWindow)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingWidestLineJournal)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(OpenLine1KiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(OpenLine1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(OpenShortLines1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(OpenLine10MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(CtrlEndLine1KiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(CtrlEndLine1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(CtrlEndLine10MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingLine1KiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingLine1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingLine10MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(HomeLine1KiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(HomeLine1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(HomeLine10MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(ResizeLine1KiB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(ResizeLine1MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(ResizeLine10MB)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TitleKeysEmptyBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TitleKeysLargeBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath() + "/tessarin-bench-runtime"));
    QDir().mkpath(QDir::tempPath() + "/tessarin-bench-runtime");
    QFile::setPermissions(QDir::tempPath() + "/tessarin-bench-runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (argc >= 3 && std::strcmp(argv[1], "--probe-minimal") == 0) {
        return MinimalWindowProbe(argc, argv);
    }
    if (argc >= 5 && std::strcmp(argv[1], "--probe-write") == 0) return WriteFloorProbe(argv);
    if (argc >= 4 && std::strcmp(argv[1], "--probe-decode") == 0) return DecodeFloorProbe(argv);
    if (argc >= 3 && std::strcmp(argv[1], "--probe-program") == 0) {
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        return ProgramProbe(argc, argv);
    }

    TApplication application(argv[0]);
    CreateProgramForms(application);
    Form1->show();
    bench_support::InitializeInterleaved(&argc, argv);
    bench_support::RatioReporter reporter({
        {"Typing", "TypingSmallBody", 1.5},
        {"TypingWidestLine", "TypingWidestLineSmallBody", 1.5},
        {"BackSpaceWidestLine", "BackSpaceWidestLineSmallBody", 1.5},
        {"CtrlEnd", "CtrlEndSmallBody", 1.5},
        {"CtrlEndWholeWindow", "CtrlEndWholeWindowSmallBody", bench_support::kNoGoal},
        {"Typing", "TypingEmptyBody", bench_support::kNoGoal},
        {"TitleKeysLargeBody", "TitleKeysEmptyBody", 1.5},
        {"TypingWidestLineJournal", "TypingWidestLine", 1.10},
        {"OpenLine1MB", "OpenShortLines1MB", 2.0},
        {"CtrlEndLine1MB", "CtrlEndLine1KiB", 2.0},
        {"TypingLine1MB", "TypingLine1KiB", 2.0},
        {"HomeLine1MB", "HomeLine1KiB", 2.0},
        {"ResizeLine1MB", "ResizeLine1KiB", 2.0},
        {"OpenLine10MB", "OpenLine1KiB", bench_support::kNoGoal},
        {"CtrlEndLine10MB", "CtrlEndLine1KiB", bench_support::kNoGoal},
        {"TypingLine10MB", "TypingLine1KiB", bench_support::kNoGoal},
        {"HomeLine10MB", "HomeLine1KiB", bench_support::kNoGoal},
        {"ResizeLine10MB", "ResizeLine1KiB", bench_support::kNoGoal},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool pauseGoalMet = ReportJournalPause();
    const bool processGoalsMet = ReportProcessRatios() && pauseGoalMet;
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return reporter.AllMet() && processGoalsMet ? 0 : 1;
}
