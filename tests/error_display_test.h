// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Qt Test runs init before each of the two test slots.
class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void failingHandlerShowsStopBoxAndLoopGoesOn();
    void silentFailureShowsNothing();
};
