// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTemporaryDir>

// Qt Test runs each private slot below as one test of the New, Open and Save commands.
class DocumentCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void newEmptiesBodyAndEnablesMemo();
    void saveRightAfterStartWritesInstructions();
    // Supplies the command and dialog rows for the test of the same name.
    void cancelledDialogOnlyEnablesMemo_data();
    void cancelledDialogOnlyEnablesMemo();
    void saveReplacesExistingFileWithoutQuestion();
    void failedSaveKeepsSkeletonThenWrapsTwice();
    void openLoadsFileUnchanged();
    void openOfMissingFileShowsErrorAndKeepsState();
    void openOfSavedPageBringsSkeletonBack();
    void dialogsRememberTheirOwnNameAndFilter();
    void tooLongPathIsRefusedWithMessage();
    void textOutsideCodePageRoundTrips();
    void titleEchoFollowsKeyReleases();

private:
    // Every file a test makes goes under folder_, which QTemporaryDir removes when the suite
    // object is destroyed.
    QString Path(const QString& name) const { return folder_.filePath(name); }
    QTemporaryDir folder_;
};
