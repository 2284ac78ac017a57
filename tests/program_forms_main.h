// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QTest>

#include "app/start_up.h"

// The main of a widget suite that runs alone: the application object and the program's own
// forms, created as the program creates them, then the suite's tests.
template <class Suite>
int RunOnProgramForms(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication application(argv[0]);
    CreateProgramForms(application);
    Suite suite;
    return QTest::qExec(&suite, argc, argv) == 0 ? 0 : 1;
}
