// Speed and memory of the editor's window on a 50 MB page, offscreen, each against a floor
// measured in the same run:
// - Open against reading the file, decoding it and setting it into a bare QPlainTextEdit with
//   word wrap on, until the first paint; also at no more peak memory;
// - Save against the page assembly on the in-memory body writing the same file;
// - a keystroke in the memo against the same in a 64 KiB body showing the same text, and for
//   reference against the same in an empty body, which shows no text to repaint;
// - a key release in the title box against the same with an empty body;
// - start-up to the first shown main window, and its peak memory, against a minimal Qt
//   Widgets program with the same widgets.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QStringDecoder>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "ABOUT/about.h"
#include "app/start_up.h"
#include "bench/ratio_reporter.h"
#include "main/main.h"
#include "page/body_file.h"
#include "page/in_memory_body.h"
#include "page/page_assembly.h"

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
        page::WriteFileSafely(file, PageBytes());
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

void OpenFloor(benchmark::State& state) {
    QPlainTextEdit edit;
    edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit.resize(565, 290);
    edit.show();
    const QString path = QString::fromStdString(PageFile());
    for (auto _ : state) {
        state.PauseTiming();
        edit.setPlainText("x");
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        QStringDecoder decoder("windows-1251");
        QString text = decoder.decode(file.readAll());
        edit.setPlainText(text);
        WaitForPaint(edit.viewport());
    }
}

void Open(benchmark::State& state) {
    const std::string path = PageFile();
    for (auto _ : state) {
        state.PauseTiming();
        ResetBody("x");
        state.ResumeTiming();
        Form1->Heads->Lines.LoadFromFile(path);
        Form1->Heads->setEnabled(true);
        WaitForPaint(Form1->Heads->viewport());
    }
}

void SaveFloor(benchmark::State& state) {
    page::InMemoryBody body(PageBytes());
    const std::string target = (Folder() / "saved.html").string();
    for (auto _ : state) page::AssemblePage(body, "Title", "White", target);
}

void Save(benchmark::State& state) {
    ResetBody(PageBytes());
    const std::string target = (Folder() / "saved.html").string();
    for (auto _ : state) page::AssemblePage(Form1->Heads->Lines, "Title", "White", target);
}

// About 64 KiB of whole lines from the start or the end of the page: more than a screenful, so
// the memo shows the same text as with the whole page.
std::string PageStart() {
    const std::string& page = PageBytes();
    return page.substr(0, page.rfind("\r\n", 65536) + 2);
}
std::string PageEnd() {
    const std::string& page = PageBytes();
    return page.substr(page.find("\r\n", page.size() - 65536) + 2);
}

enum class Caret { AtEnd, InWidestShownLine };

// Puts the caret at the end of the widest line of those laid out, when that line ends its
// paragraph.
void CaretToWidestShownLine(TMemo& memo) {
    QTextBlock widest;
    qreal widestWidth = -1;
    for (QTextBlock block = memo.document()->firstBlock();
         block.isValid() && block.layout()->lineCount() > 0; block = block.next()) {
        const QTextLayout& layout = *block.layout();
        for (int i = 0; i < layout.lineCount(); ++i) {
            const qreal width = layout.lineAt(i).naturalTextWidth();
            if (width > widestWidth) {
                widestWidth = width;
                widest = i == layout.lineCount() - 1 ? block : QTextBlock();
            }
        }
    }
    if (!widest.isValid()) return;
    QTextCursor cursor(widest);
    cursor.movePosition(QTextCursor::EndOfBlock);
    memo.setTextCursor(cursor);
}

// One character typed and taken back again, each until the paint it causes is done.
void TypeInMemo(benchmark::State& state, const std::string& body, Caret caret) {
    ResetBody(body);
    TMemo& memo = *Form1->Heads;
    memo.setFocus();
    memo.moveCursor(caret == Caret::AtEnd ? QTextCursor::End : QTextCursor::Start);
    WaitForPaint(memo.viewport());
    if (caret == Caret::InWidestShownLine) CaretToWidestShownLine(memo);
    for (auto _ : state) {
        QTest::keyClick(&memo, Qt::Key_A);
        WaitForPaint(memo.viewport(), false);
        QTest::keyClick(&memo, Qt::Key_Backspace);
        WaitForPaint(memo.viewport(), false);
    }
}
// The page ends with a line break, so at its end the caret is on an empty line, as in an
// empty body.
void TypingEmptyBody(benchmark::State& state) {
    TypeInMemo(state, "", Caret::AtEnd);
}
void TypingSmallBody(benchmark::State& state) {
    TypeInMemo(state, PageEnd(), Caret::AtEnd);
}
void Typing(benchmark::State& state) {
    TypeInMemo(state, PageBytes(), Caret::AtEnd);
}
// A letter typed at the end of the widest line widens it, and taking it back makes it narrower
// again: the plain-text layout then looks through all paragraphs for the widest one, so any
// cost of that which grows with the body shows here.
void TypingWidestLineSmallBody(benchmark::State& state) {
    TypeInMemo(state, PageStart(), Caret::InWidestShownLine);
}
void TypingWidestLine(benchmark::State& state) {
    TypeInMemo(state, PageBytes(), Caret::InWidestShownLine);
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

// --- separate processes for start-up and peak memory ---

struct ProcessCost {
    double seconds;
    long peakKib;
};

// The peak resident size of this process's own memory, as the kernel counts it.
long PeakKib() {
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

// Runs this program again with the arguments; it reports its peak memory through a pipe.
ProcessCost RunSelf(const std::vector<std::string>& arguments) {
    int report[2];
    if (::pipe(report) != 0) return {0, 0};
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        ::dup2(report[1], 3);
        std::vector<char*> argv{const_cast<char*>("/proc/self/exe")};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv("/proc/self/exe", argv.data());
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    auto end = std::chrono::steady_clock::now();
    long peak = 0;
    if (::read(report[0], &peak, sizeof peak) != sizeof peak) peak = 0;
    ::close(report[0]);
    return {std::chrono::duration<double>(end - start).count(), peak};
}

int ReportPeak(int code) {
    long peak = PeakKib();
    if (::write(3, &peak, sizeof peak) != sizeof peak) return 1;
    return code;
}

// A minimal program with the main window's widgets, shown until its first paint.
int MinimalWindowProbe(char** argv, const char* file) {
    int argc = 1;
    QApplication application(argc, argv);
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
    memo->setPlainText("Внимание!!!\n1\n2\n3\n4\n");
    layout->addWidget(strip);
    layout->addWidget(memo);
    window.resize(565, 360);
    window.show();
    if (file != nullptr) {
        QFile input(file);
        input.open(QIODevice::ReadOnly);
        QStringDecoder decoder("windows-1251");
        memo->setPlainText(decoder.decode(input.readAll()));
    }
    WaitForPaint(memo->viewport());
    return 0;
}

// The program itself, started as usual, ended at the first paint of its main window.
int ProgramProbe(char** argv, const char* file) {
    TApplication application(argv[0]);
    QTimer::singleShot(0, [file] {
        if (file != nullptr) {
            Form1->Heads->Lines.LoadFromFile(file);
            Form1->Heads->setEnabled(true);
        }
        WaitForPaint(Form1->Heads->viewport());
        Form1->close();
    });
    return RunProgram(application, [&] { CreateProgramForms(application); });
}

// Prints the process rows; tells whether every goal was met.
bool ReportProcessRatios() {
    const std::string file = PageFile();
    // The best time and the highest peak of several runs, the program's and the floor's taken in
    // turn so that a slow spell of the machine falls on both.
    auto best = [](const std::vector<std::string>& ours, const std::vector<std::string>& floor,
                   int runs) {
        std::pair<ProcessCost, ProcessCost> costs{{1e9, 0}, {1e9, 0}};
        for (int run = 0; run < runs; ++run) {
            for (auto [arguments, cost] :
                 {std::pair{&ours, &costs.first}, {&floor, &costs.second}}) {
                ProcessCost one = RunSelf(*arguments);
                cost->seconds = std::min(cost->seconds, one.seconds);
                cost->peakKib = std::max(cost->peakKib, one.peakKib);
            }
        }
        return costs;
    };
    struct Row {
        const char* name;
        std::pair<ProcessCost, ProcessCost> costs;
        double timeGoal;
        double memoryGoal;
    };
    Row rows[] = {
        {"start-up", best({"--probe-program"}, {"--probe-minimal"}, 9), 1.2, 1.2},
        {"open 50 MB (peak memory)", best({"--probe-program", file}, {"--probe-minimal", file}, 5),
         0, 1.0},
    };
    std::printf("\n%-28s %10s %10s %7s %10s %10s %7s\n", "process", "time s", "floor s", "ratio",
                "peak KiB", "floor KiB", "ratio");
    bool allMet = true;
    for (const Row& row : rows) {
        const auto& [ours, floor] = row.costs;
        double timeRatio = ours.seconds / floor.seconds;
        double memoryRatio = static_cast<double>(ours.peakKib) / static_cast<double>(floor.peakKib);
        std::printf("%-28s %10.3f %10.3f %7.2f %10ld %10ld %7.2f", row.name, ours.seconds,
                    floor.seconds, timeRatio, ours.peakKib, floor.peakKib, memoryRatio);
        bool met = (row.timeGoal == 0 || timeRatio <= row.timeGoal) &&
                   memoryRatio <= row.memoryGoal * 1.02;
        std::printf("  goals %.2f/%.2f %s\n", row.timeGoal, row.memoryGoal, met ? "ok" : "MISSED");
        allMet = allMet && met;
    }
    return allMet;
}

BENCHMARK(OpenFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(Open)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(SaveFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(Save)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(TypingEmptyBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingSmallBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(Typing)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingWidestLineSmallBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TypingWidestLine)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TitleKeysEmptyBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);
BENCHMARK(TitleKeysLargeBody)->Unit(benchmark::kMicrosecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QDir::tempPath() + "/tessarin-bench-runtime"));
    QDir().mkpath(QDir::tempPath() + "/tessarin-bench-runtime");
    QFile::setPermissions(QDir::tempPath() + "/tessarin-bench-runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (argc >= 2 && std::strcmp(argv[1], "--probe-minimal") == 0) {
        return ReportPeak(MinimalWindowProbe(argv, argc >= 3 ? argv[2] : nullptr));
    }
    if (argc >= 2 && std::strcmp(argv[1], "--probe-program") == 0) {
        return ReportPeak(ProgramProbe(argv, argc >= 3 ? argv[2] : nullptr));
    }

    // As in the page benchmarks: large blocks stay in the heap and are reused, so that the
    // figures measure the work and not the sandbox's page faults on fresh mappings.
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    TApplication application(argv[0]);
    CreateProgramForms(application);
    Form1->show();
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter({
        {"Open", "OpenFloor", 1.1},
        {"Save", "SaveFloor", 2.0},
        {"Typing", "TypingSmallBody", 1.5},
        {"TypingWidestLine", "TypingWidestLineSmallBody", 1.5},
        {"Typing", "TypingEmptyBody", bench_support::kNoGoal},
        {"TitleKeysLargeBody", "TitleKeysEmptyBody", 1.5},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const bool processGoalsMet = ReportProcessRatios();
    std::error_code ignored;
    fs::remove_all(Folder(), ignored);
    return reporter.AllMet() && processGoalsMet ? 0 : 1;
}
