#include "app/start_up.h"

#include <QIcon>
#include <QPixmap>

#include "ABOUT/about.h"
#include "main/main.h"

namespace {
#include "app/mainicon.xpm"
}  // namespace

int RunProgram(TApplication& application, const std::function<void()>& createForms) {
    QApplication::setWindowIcon(QIcon(QPixmap(kMainIcon)));
    try {
        application.Initialize();
        createForms();
        application.Run();
    } catch (const Exception& failure) {
        application.ShowException(failure);
    }
    return 0;
}

void CreateProgramForms(TApplication& application) {
    application.CreateForm(Form1);
    application.CreateForm(AboutBox);
}
