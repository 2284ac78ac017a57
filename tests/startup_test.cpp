// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <QProcess>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

namespace {

// What one probe run printed, one entry per non-empty line, and its exit code, which stays -1 when
// the probe ended by a crash rather than a normal exit.
struct Outcome {
    QStringList lines;
    int exitCode = -1;
};

Outcome RunProbe(const QString& scenario) {
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the probe make its windows with no display; the rest of the
    // environment is passed on unchanged.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    probe.setProcessEnvironment(environment);
    probe.start(STARTUP_PROBE, {scenario});
    // The 30 s wait exceeds the probe's own 20 s deadline for an awaited window, so a stuck probe
    // reports what was on screen and exits 3 before the test gives up; a timeout only records a
    // failure, and whatever output was read is still compared.
    EXPECT_TRUE(probe.waitForFinished(30000)) << scenario.toStdString();
    Outcome outcome;
    // Empty parts are skipped, so the newline after the last report adds no empty entry.
    outcome.lines =
        QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    outcome.exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
    return outcome;
}

TEST(StartUp, FailureWhileCreatingFormsIsShownBeforeAnyWindowAndEndsWithZero) {
    Outcome outcome = RunProbe("fail");
    EXPECT_EQ(outcome.exitCode, 0);
    // Form1 is reported destroyed only after the entry has returned, and the failed form's global
    // pointer is left null.
    EXPECT_EQ(outcome.lines, QStringList({"box Resource TFailingForm not found. | Startup_probe",
                                          "visible forms 0", "reference null", "entry returned 0",
                                          "destroyed Form1"}));
}

TEST(StartUp, FailureOutsideTheErrorKindsIsShownToo) {
    Outcome outcome = RunProbe("stdfail");
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.lines,
              QStringList({"box Out of luck. | Startup_probe", "visible forms 0", "reference null",
                           "entry returned 0", "destroyed Form1"}));
}

TEST(StartUp, LogoWhoseHeaderCannotBeReadStopsTheStartWithItsJpegError) {
    Outcome outcome = RunProbe("badlogo");
    EXPECT_EQ(outcome.exitCode, 0);
    // JERR_NO_SOI is libjpeg's code for data lacking the start-of-image marker, as the probe's
    // logo bytes do; the box shows that number.
    EXPECT_EQ(
        outcome.lines,
        QStringList({QStringLiteral("box JPEG error #%1. | Startup_probe").arg(JERR_NO_SOI),
                     "visible forms 0", "reference null", "entry returned 0", "destroyed Form1"}));
}

// The forms go after the program's entry has returned, when no event loop runs any more: the
// menus' drop-down windows go with them all the same.
TEST(StartUp, ShowStatesAndClosingEndTheProgramWithZero) {
    struct Case {
        const char* scenario;
        Qt::WindowStates state;
    };
    // normal and exit both expect no window state: they differ only in closing by the close box or
    // by the Exit command.
    for (const Case& c :
         {Case{"normal", Qt::WindowNoState}, Case{"maximized", Qt::WindowMaximized},
          Case{"minimized", Qt::WindowMinimized}, Case{"exit", Qt::WindowNoState}}) {
        Outcome outcome = RunProbe(c.scenario);
        EXPECT_EQ(outcome.exitCode, 0) << c.scenario;
        EXPECT_EQ(outcome.lines,
                  QStringList({"state " + QString::number(static_cast<int>(c.state)), "caption ''",
                               "entry returned 0", "destroyed AboutBox", "destroyed Form1",
                               "destroyed N1Menu", "destroyed N2Menu"}))
            << c.scenario;
    }
}

// Logging off while a modal box is open: the box ends as if cancelled and the program ends.
TEST(StartUp, TerminationSignalDuringModalBoxEndsTheProgramWithZero) {
    Outcome outcome = RunProbe("signal");
    EXPECT_EQ(outcome.exitCode, 0);
    // The About box's modal result is printed once the signal has ended it, before the entry
    // returns and the forms are destroyed.
    EXPECT_EQ(outcome.lines,
              QStringList({"state 0", "caption ''", "about box closed with 2", "entry returned 0",
                           "destroyed AboutBox", "destroyed Form1", "destroyed N1Menu",
                           "destroyed N2Menu"}));
}

}  // namespace
