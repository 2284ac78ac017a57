// SPDX-License-Identifier: GPL-3.0-or-later
// Walks of the memo's view read from the input: every step checked against a plain model of the
// text and by the view's own check of its state. A failure prints its steps and aborts.
#include <QApplication>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/view_walk.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int qtArgc = 1;
    // Kept to the process's end: Qt's objects may not be destroyed after exit() has begun.
    static QApplication* application = new QApplication(qtArgc, *argv);
    (void)argc;
    (void)application;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<view_walk::Step> steps = view_walk::StepsFromBytes(data, size);
    const std::optional<view_walk::Failure> failure = view_walk::Run(steps);
    if (!failure) return 0;
    std::fprintf(stderr, "step %zu: %s\n", failure->step, failure->what.c_str());
    for (std::size_t i = 0; i <= failure->step; ++i) {
        std::fprintf(stderr, "  %s\n", view_walk::Describe(steps[i]).c_str());
    }
    std::abort();
}
