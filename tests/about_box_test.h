// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

// Qt Test runs each private slot as a test in declaration order, calling initTestCase once first
// and init before each test.
class AboutBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void layoutAndTexts();
    void firstShowingIsCentred();
    // Qt Test calls this first for the rows, then runs closingInputs once per row.
    void closingInputs_data();
    void closingInputs();
    void escapeLeavesItOpen();
    void laterShowingsKeepThePlaceLeft();
    void logoDecodedOnceAndStretched();
    void aboutCommandShowsItModally();
    void pictureThatFailsToDecodeIsReportedOnce();
};
