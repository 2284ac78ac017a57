// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>

#include "app/start_up.h"

int main(int /*argc*/, char** argv) {
    // Checked before the application object exists: without a display, Qt would abort the process.
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "%s\n", kNoDisplayMessage);
        return kNoDisplayStatus;
    }
    TApplication application(argv[0]);
    // Keeps the recovery journal running.
    return RunProgram(
        application, [&] { CreateProgramForms(application); }, Journal::Kept);
}
