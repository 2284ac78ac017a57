// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Declares slots that QtTest runs as test functions on the main form; init runs before each of the
// others.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void initialState();
    void stripLayoutAndResizing();
    void titleTakesAtMost40Characters();
    void colourBoxTakesAnyText();
    void tabOrderSkipsDisabledMemo();
    void returnAndShiftReturnBreakTheLineAlike();
    void menuStructure();
    void menuKeyboardAccess();
    void namesForTestsAndScreenReaders();
    void dialogSettings();
    void captionIsShownExactly();
};
