#include <QTest>

#include "app/start_up.h"
#include "main/main.h"
#include "tests/about_box_test.h"
#include "tests/bad_input_test.h"
#include "tests/document_commands_test.h"
#include "tests/error_display_test.h"
#include "tests/main_window_test.h"

// The widget suites share one application object and the program's own forms, created as the
// program creates them.
int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    TApplication application(argv[0]);
    CreateProgramForms(application);

    int failures = 0;
    // First, while the About box has never been shown.
    AboutBoxTest aboutBox;
    failures += QTest::qExec(&aboutBox, argc, argv);
    MainWindowTest mainWindow;
    failures += QTest::qExec(&mainWindow, argc, argv);
    ErrorDisplayTest errorDisplay;
    failures += QTest::qExec(&errorDisplay, argc, argv);
    DocumentCommandsTest documentCommands;
    failures += QTest::qExec(&documentCommands, argc, argv);
    BadInputTest badInput;
    failures += QTest::qExec(&badInput, argc, argv);
    return failures == 0 ? 0 : 1;
}
