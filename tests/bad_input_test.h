// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QTemporaryDir>

// What the Open and Save commands do with bad input: a clear message, the body and every file
// as they were, the program running.
class BadInputTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();
    void openOfBadFiles();
    void openOfOddBytesKeepsThemExactly();
    void saveThatCannotWriteChangesNothing();
    void saveOntoFullFilesystemKeepsOldPage();
    void asOrdinaryUser();

private:
    QString Path(const QString& name) const { return folder_.filePath(name); }
    QTemporaryDir folder_;
};
