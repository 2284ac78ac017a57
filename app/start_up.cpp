// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/start_up.h"

#include <QIcon>
#include <QPixmap>
#include <QStringList>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>

#include "ABOUT/about.h"
#include "app/termination_signal.h"
#include "main/body_journal.h"
#include "main/main.h"
#include "platform/event_guard.h"

namespace {
#include "app/mainicon.xpm"
}  // namespace

int RunProgram(TApplication& application, const std::function<void()>& createForms,
               Journal journal) {
    QApplication::setWindowIcon(QIcon(QPixmap(kMainIcon)));
    // The session ending: like logging off, nothing is asked and the program ends.
    HandleTerminationSignals([&application] {
        if (application.MainForm() != nullptr) application.MainForm()->close();
    });
    try {
        application.Initialize();
        createForms();
        std::unique_ptr<TBodyJournal> bodyJournal;
        if (journal == Journal::Kept && Form1 != nullptr) {
            bodyJournal = std::make_unique<TBodyJournal>(*Form1);
            QTimer::singleShot(0, Form1, [&bodyJournal] {
                platform::RunGuarded([&bodyJournal] { bodyJournal->OfferStale(); });
            });
        }
        application.Run();
    } catch (const Exception& failure) {
        application.ShowException(failure);
    } catch (const std::exception& failure) {
        // As the event guard does: a failure outside the error kinds is shown too.
        application.ShowException(Exception(failure.what()));
    }
    return 0;
}

bool DisplayAvailable() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        return true;
    }
    // A list of platforms to try in turn, each with its options after a colon.
    const QStringList platforms = qEnvironmentVariable("QT_QPA_PLATFORM").split(u';');
    return std::any_of(platforms.begin(), platforms.end(), [](const QString& entry) {
        const QString name = entry.section(u':', 0, 0).trimmed();
        return !name.isEmpty() && name != u"xcb" && !name.startsWith(u"wayland");
    });
}

void CreateProgramForms(TApplication& application) {
    application.CreateForm(Form1);
    application.CreateForm(AboutBox);
}
