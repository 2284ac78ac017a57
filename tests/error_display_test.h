#pragma once

#include <QObject>

class ErrorDisplayTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void failingHandlerShowsStopBoxAndLoopGoesOn();
    void silentFailureShowsNothing();
};
