// SPDX-License-Identifier: GPL-3.0-or-later
// The recovery journal of the real program, through journal_probe: what a killed program typed
// comes back at the next start, byte for byte; a declined journal is kept aside; every end of
// the program's own leaves none.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;
using test_support::StartedProgram;
using test_support::TempFolder;

// What one run of the probe reported.
struct Report {
    std::vector<std::string> states;  // "BODY TITLE COLOUR" in hex, after each key
    int keptStates = 0;               // how many of them were typed before the last "kept"
    std::vector<std::string> asked;
    std::vector<std::string> descriptions;
    std::vector<std::string> readOut;  // how often a screen reader meets each question's text
    std::string titleSays;             // the title box's description once the boxes are gone
    std::string restored;
    std::string caption;
    std::string enabled;
    std::string whole;
    bool reached = true;  // the keys and pauses the kill waited for were all seen
};

Report Parse(const std::string& output) {
    Report report;
    report.whole = output;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        const std::string key = line.substr(0, line.find(' '));
        const std::string value = line.size() > key.size() ? line.substr(key.size() + 1) : "";
        if (key == "state") report.states.push_back(value);
        if (key == "kept") report.keptStates = static_cast<int>(report.states.size());
        if (key == "asked") report.asked.push_back(value);
        if (key == "description") report.descriptions.push_back(value);
        if (key == "read") report.readOut.push_back(value);
        if (key == "title") report.titleSays = value.substr(value.find(' ') + 1);
        if (key == "restored") report.restored = value;
        if (key == "caption") report.caption = value;
        if (key == "enabled") report.enabled = value;
    }
    return report;
}

int Lines(const std::string& output) {
    return static_cast<int>(std::count(output.begin(), output.end(), '\n'));
}

int Occurrences(const std::string& output, const std::string& line) {
    int count = output.starts_with(line) ? 1 : 0;
    for (std::size_t at = output.find("\n" + line); at != std::string::npos;
         at = output.find("\n" + line, at + 1)) {
        ++count;
    }
    return count;
}

int KeptLines(const std::string& output) {
    return Occurrences(output, "kept\n");
}
int StateLines(const std::string& output) {
    return Occurrences(output, "state ");
}

class JournalRecovery : public ::testing::Test {
protected:
    test_support::Environment Environment() const {
        return {{"XDG_STATE_HOME", state_.Path().string()}};
    }
    fs::path Folder() const { return state_.Path() / "tessarin"; }

    // The names in the state folder, and in discarded/ with that prefix.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (!fs::exists(Folder())) return names;
        for (const std::string& name : test_support::NamesIn(Folder())) {
            if (name != "discarded") names.push_back(name);
        }
        return names;
    }
    std::vector<std::string> Discarded() const {
        const fs::path discarded = Folder() / "discarded";
        return fs::exists(discarded) ? test_support::NamesIn(discarded)
                                     : std::vector<std::string>{};
    }

    StartedProgram Start(const std::vector<std::string>& arguments) const {
        std::vector<std::string> argv = {JOURNAL_PROBE};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return test_support::StartProgram(argv, Environment());
    }

    // Types until `keys` keys were typed and then for `after` more, or until `kept` pauses were
    // kept, and then kills it. The kill is drawn from what the program has done, not from the
    // clock alone: on a busy machine the program may not have typed anything a fixed time after
    // its start. A missed key or pause fails the row at the deadline.
    Report TypeAndKill(unsigned seed, int keys, milliseconds after, int kept = 0) const {
        StartedProgram typist = Start({"type", std::to_string(seed)});
        std::string output;
        const auto deadline = steady_clock::now() + milliseconds(60000);
        bool reached = true;
        while (reached && (StateLines(output) < keys || KeptLines(output) < kept)) {
            // False at the deadline, and when the program ended without another line.
            const int lines = Lines(output);
            reached = test_support::ReadLines(typist, output, lines + 1, deadline) &&
                      Lines(output) > lines;
        }
        if (reached) test_support::ReadLines(typist, output, 1 << 30, steady_clock::now() + after);
        ::kill(typist.pid, SIGKILL);
        output += test_support::FinishProgram(typist).output;
        Report report = Parse(output);
        report.reached = reached;
        return report;
    }

    Report Recover(const std::vector<std::string>& answers) const {
        std::vector<std::string> arguments = {"recover"};
        arguments.insert(arguments.end(), answers.begin(), answers.end());
        const test_support::ProgramRun run = test_support::FinishProgram(Start(arguments));
        EXPECT_EQ(run.status, 0) << run.output;
        return Parse(run.output);
    }

    TempFolder state_;
};

bool Contains(const std::vector<std::string>& states, std::size_t from, const std::string& state) {
    for (std::size_t i = from; i < states.size(); ++i) {
        if (states[i] == state) return true;
    }
    return false;
}

// Killed before, during and after its journal writes, the program gives back at the next start
// what it had typed up to its last pause at least, and never anything it did not type. Each
// kill comes a random time after a random number of keys (a burst is about a dozen keys, and
// the pause after it lasts until its journal write is done), so every round kills a program
// that has typed.
TEST_F(JournalRecovery, KilledAtRandomMomentsGivesBackWhatWasTyped) {
    std::mt19937 random(20261217);
    bool cyrillic = false;
    bool references = false;
    for (int round = 0; round < 20; ++round) {
        fs::remove_all(Folder());
        const int keys = 1 + static_cast<int>(random() % 40);
        const milliseconds after(random() % 2500);
        const Report typed = TypeAndKill(static_cast<unsigned>(round), keys, after);
        const std::string row = "round " + std::to_string(round) + ", killed " +
                                std::to_string(after.count()) + " ms after key " +
                                std::to_string(keys);
        ASSERT_TRUE(typed.reached) << row << ": " << typed.whole;

        const Report recovered = Recover({"yes"});
        if (typed.keptStates == 0 && recovered.asked.empty()) continue;
        ASSERT_EQ(recovered.asked.size(), 1u) << row << ": " << recovered.whole;
        const std::size_t from = typed.keptStates > 0 ? typed.keptStates - 1 : 0;
        EXPECT_TRUE(Contains(typed.states, from, recovered.restored))
            << row << ": gave back " << recovered.restored << "\nlast kept "
            << (typed.keptStates > 0 ? typed.states[from] : "none") << "\nlast typed "
            << typed.states.back();
        EXPECT_EQ(recovered.enabled, "1") << row;
        EXPECT_EQ(Names(), std::vector<std::string>{}) << row << ": Exit left its journal";
        cyrillic = cyrillic || recovered.restored.find("cff0e8e2e5f2") != std::string::npos;
        references = references || recovered.restored.find("26233132383531323b") !=
                                       std::string::npos;  // "&#128512;"
    }
    EXPECT_TRUE(cyrillic) << "no round gave back Cyrillic text";
    EXPECT_TRUE(references) << "no round gave back a character outside the code page";
}

TEST_F(JournalRecovery, TheQuestionNamesWhenAndReadsAloud) {
    const Report typed = TypeAndKill(1, 0, milliseconds(0), 1);
    ASSERT_GT(typed.keptStates, 0) << typed.whole;
    const Report recovered = Recover({"yes"});
    ASSERT_EQ(recovered.asked.size(), 1u) << recovered.whole;
    EXPECT_TRUE(std::regex_match(
        recovered.asked[0],
        std::regex("Текст страницы не был сохранён: программа завершилась аварийно "
                   "\\(\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d\\)\\. Восстановить его\\?")))
        << recovered.asked[0];
    // Read once as the box opens: its label, not its description too.
    EXPECT_EQ(recovered.readOut, std::vector<std::string>{"1"}) << recovered.whole;
    EXPECT_EQ(recovered.descriptions[0], "");
    // What came back is said, in place of the start-up instructions.
    EXPECT_EQ(recovered.titleSays, "Текст страницы восстановлен.");
    // The title as typed, its snowman in the code page's reference, and the caption echoing it.
    EXPECT_EQ(recovered.caption, "Заголовок &#9731;");
    EXPECT_EQ(recovered.enabled, "1");
}

TEST_F(JournalRecovery, DeclinedJournalIsKeptInDiscarded) {
    ASSERT_GT(TypeAndKill(2, 0, milliseconds(0), 1).keptStates, 0);
    const Report declined = Recover({"no"});
    EXPECT_EQ(declined.asked.size(), 1u) << declined.whole;
    EXPECT_EQ(declined.enabled, "0") << "the start goes on as usual";
    EXPECT_NE(declined.titleSays.find("\"ФАЙЛ->СОЗДАТЬ\""), std::string::npos)
        << declined.titleSays;
    EXPECT_EQ(Names(), std::vector<std::string>{});
    ASSERT_EQ(Discarded().size(), 1u);
    EXPECT_TRUE(Discarded()[0].ends_with(".journal"));
    EXPECT_TRUE(Recover({"yes"}).asked.empty()) << "a discarded journal is offered again";
}

TEST_F(JournalRecovery, SeveralJournalsAreOfferedNewestFirstOneBoxEach) {
    const Report older = TypeAndKill(3, 0, milliseconds(0), 1);
    const Report newer = TypeAndKill(4, 0, milliseconds(0), 2);
    ASSERT_GT(older.keptStates, 0);
    ASSERT_GT(newer.keptStates, 0);
    const Report recovered = Recover({"no", "yes"});
    EXPECT_EQ(recovered.asked.size(), 2u) << recovered.whole;
    // The newer declined, the older taken back.
    EXPECT_TRUE(Contains(older.states, older.keptStates - 1, recovered.restored))
        << recovered.restored;
    EXPECT_EQ(Discarded().size(), 1u);
    EXPECT_EQ(Names(), std::vector<std::string>{});
}

struct Ending {
    const char* how;
    bool ownEnd;  // ends through the event loop; the others die once the journal has gone
};

// The user's own ways of ending or keeping the body remove the journal; a start after them
// asks nothing.
TEST_F(JournalRecovery, EveryOwnEndAndKeepingCommandLeavesNoJournal) {
    TempFolder files;
    const std::string page = files.File("page.html");
    test_support::WriteBytes(page, "<p>\r\n");
    for (const Ending& ending :
         {Ending{"exit", true}, Ending{"close", true}, Ending{"sigterm", true},
          Ending{"sighup", true}, Ending{"new", false}, Ending{"open", false},
          Ending{"save", false}}) {
        fs::remove_all(Folder());
        const test_support::ProgramRun run =
            test_support::FinishProgram(Start({"end", ending.how, page}));
        EXPECT_NE(run.output.find("kept\n"), std::string::npos) << ending.how << run.output;
        EXPECT_NE(run.output.find(ending.ownEnd ? "entry returned 0\n" : "gone\n"),
                  std::string::npos)
            << ending.how << ": " << run.output;
        for (const std::string& name : Names()) {
            EXPECT_FALSE(name.ends_with(".journal")) << ending.how << " left " << name;
            if (ending.ownEnd) ADD_FAILURE() << ending.how << " left " << name;
        }
        const Report next = Recover({});
        EXPECT_TRUE(next.asked.empty()) << ending.how << ": " << next.whole;
        EXPECT_EQ(next.enabled, "0") << ending.how;
    }
}

struct Disk {
    const char* name;
    const char* remount;  // mount options applied once the state folder is made
    bool fill;            // whether the disk is filled up to its last block
    const char* said;     // what standard error says, once
};

// A state folder that cannot be written never stops typing: the program says so once on
// standard error and goes on without a journal.
TEST_F(JournalRecovery, UnwritableStateFolderIsSaidOnceAndTypingGoesOn) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounts a small file system";
    for (const Disk& disk : {Disk{"full disk", nullptr, true, "the recovery journal "},
                             Disk{"read-only file system", "remount,ro", false,
                                  "no recovery journal: cannot write"}}) {
        TempFolder mountPoint;
        const std::string point = mountPoint.Path().string();
        ASSERT_EQ(
            test_support::RunProgram({"mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", point})
                .status,
            0);
        fs::create_directory(mountPoint.Path() / "tessarin");
        fs::permissions(mountPoint.Path() / "tessarin", fs::perms::owner_all);
        if (disk.fill) {
            test_support::WriteBytes(mountPoint.File("filler"), std::string(1 << 20, 'x'));
        }
        if (disk.remount != nullptr) {
            EXPECT_EQ(test_support::RunProgram({"mount", "-o", disk.remount, point}).status, 0);
        }
        const test_support::ProgramRun run = test_support::FinishProgram(
            test_support::StartProgram({JOURNAL_PROBE, "full"}, {{"XDG_STATE_HOME", point}}));
        test_support::RunProgram({"umount", point});
        EXPECT_EQ(run.status, 0) << disk.name << ": " << run.output;
        const std::string said = run.output.substr(0, run.output.find("state "));
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1)
            << disk.name << ": said more than once: " << run.output;
        EXPECT_NE(said.find(disk.said), std::string::npos) << disk.name << ": " << run.output;
        // "Текст дальше", typed before and after the failure.
        EXPECT_NE(run.output.find("state d2e5eaf1f220e4e0ebfcf8e5 "), std::string::npos)
            << disk.name << ": " << run.output;
    }
}

}  // namespace
