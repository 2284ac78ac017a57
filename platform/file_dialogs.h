// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>
#include <QString>
#include <QStringList>
#include <functional>

namespace platform {
// Qt's file dialog reads its folder history from the user's Qt settings when it is made and
// writes it back when it closes. The program keeps nothing after its run, so Qt's settings are
// pointed where no file can be: nothing is read from them, and nothing written.
void KeepNoQtSettings();
}  // namespace platform

// The common open and save dialogs. Each remembers the full path and the filter confirmed last
// and proposes them at the next use; a cancel changes neither. Nothing is kept after the run.
class TFileDialog : public QObject {
    Q_OBJECT

public:
    // The longest full path a dialog returns; a longer one counts as no file chosen.
    static constexpr int kMaxPath = 259;

    explicit TFileDialog(QObject* owner) : QObject(owner) {}

    // Descriptions and patterns alternating, separated by "|".
    QString Filter;
    int FilterIndex = 1;
    QString FileName;
    QString DefaultExt;

    // Runs the dialog modally over `parent`; true when the user confirmed a file.
    bool Execute(QWidget* parent);

    // The name filters in Qt's form, "Description (pattern)".
    QStringList NameFilters() const;

    // For tests: the next Execute does not show the dialog but hands it, set up as the user
    // would meet it, to `answer`, which answers through the dialog's own interface (selectFile,
    // selectNameFilter, then accept or reject). The dialog's checks (a folder is opened rather
    // than chosen, the default extension), the path length check and the memory of name and
    // filter follow as after a user's answer; an answer the dialog does not accept counts as a
    // cancel.
    void AnswerNext(std::function<void(QFileDialog&)> answer) { nextAnswer_ = std::move(answer); }

protected:
    virtual void Configure(QFileDialog& dialog) const = 0;

private:
    std::function<void(QFileDialog&)> nextAnswer_;
};

class TOpenDialog : public TFileDialog {
    Q_OBJECT

public:
    using TFileDialog::TFileDialog;

protected:
    void Configure(QFileDialog& dialog) const override;
};

class TSaveDialog : public TFileDialog {
    Q_OBJECT

public:
    using TFileDialog::TFileDialog;

protected:
    void Configure(QFileDialog& dialog) const override;
};
