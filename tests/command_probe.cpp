// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one command of the real main window on a path, answering its file dialog as a user
// would, and prints the message that follows: for bad-input tests that need another user.
// Usage: command_probe open|save PATH
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "app/start_up.h"
#include "main/main.h"
#include "tests/gui_support.h"

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication application(argv[0]);
    const bool open = std::strcmp(argv[1], "open") == 0;
    const QString path = QString::fromLocal8Bit(argv[2]);
    QTimer::singleShot(0, [&] {
        const QString message = gui::RunWithFile(open ? Form1->Opens : Form1->Saves, path, Form1);
        std::printf("message %s\n", message.toUtf8().constData());
        Form1->close();
    });
    return RunProgram(application, [&] { CreateProgramForms(application); });
}
