// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <utility>

#include "platform/application.h"
#include "platform/file_dialog_columns.h"
#include "platform/message_display.h"

namespace {

// What a screen reader reads as the dialog opens, after its title: the folder it shows, by
// name and then in full, which Qt's dialog otherwise gives only in its path box.
void DescribeFolder(QFileDialog& dialog) {
    auto describe = [&dialog] {
        const QDir folder = dialog.directory();
        const QString path = QDir::toNativeSeparators(folder.absolutePath());
        dialog.setAccessibleDescription(
            folder.isRoot() ? QStringLiteral("Папка %1.").arg(path)
                            : QStringLiteral("Папка «%1», %2.").arg(folder.dirName(), path));
    };
    describe();
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, describe);
}

// The name box's completion list can still be open as the dialog closes (confirmed by Return
// while it shows, whether the list took the key or not). The window system then gives the
// focus back to the main window while Qt, in popup mode, ignores that activation, and the
// main window is never active again: no key reaches a control, and a screen reader goes
// silent. Closed in the same moment as the dialog, before Qt takes the window system's next
// event, the list leaves that activation to be taken.
void CloseItsPopupsWithIt(QFileDialog& dialog) {
    QObject::connect(&dialog, &QDialog::finished, &dialog, [] {
        while (QWidget* popup = QApplication::activePopupWidget()) {
            if (!popup->close()) break;
        }
    });
}

}  // namespace

void platform::KeepNoQtSettings() {
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
            QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
        }
    }
}

QStringList TFileDialog::NameFilters() const {
    const QStringList parts = Filter.split(u'|');
    QStringList filters;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        filters.append(parts[i] + QStringLiteral(" (") + parts[i + 1] + u')');
    }
    return filters;
}

bool TFileDialog::Execute(QWidget* parent) {
    // Qt's own dialog honours every setting (no overwrite question, default extension, the
    // proposed name and filter), which a desktop's native dialog may not.
    QFileDialog dialog(parent);
    dialog.setObjectName(objectName());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::ApplicationModal);
    const QStringList filters = NameFilters();
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
        dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (!FileName.isEmpty()) dialog.selectFile(FileName);
    Configure(dialog);
    platform::FitFileDialogColumns(dialog);
    DescribeFolder(dialog);
    CloseItsPopupsWithIt(dialog);

    int result = 0;
    if (nextAnswer_) {
        std::exchange(nextAnswer_, nullptr)(dialog);
        result = dialog.result();
    } else {
        result = dialog.exec();
    }
    if (result != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const QString chosen = dialog.selectedFiles().first();
    if (chosen.size() > kMaxPath) {
        // The user must not believe a file was chosen: say so, then go on as after a cancel.
        platform::ShowMessage(
            {QMessageBox::Warning, Application->Title(),
             QStringLiteral("Путь к файлу длиннее %1 символов, файл не выбран:\n%2")
                 .arg(kMaxPath)
                 .arg(chosen),
             QStringLiteral("PathTooLongBox")},
            parent);
        return false;
    }
    FileName = chosen;
    qsizetype filter = filters.indexOf(dialog.selectedNameFilter());
    if (filter >= 0) FilterIndex = static_cast<int>(filter) + 1;
    return true;
}

void TOpenDialog::Configure(QFileDialog& dialog) const {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name of a file that does not exist is accepted; loading it then fails.
    dialog.setFileMode(QFileDialog::AnyFile);
}

void TSaveDialog::Configure(QFileDialog& dialog) const {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    QString suffix = DefaultExt;
    if (suffix.startsWith(u'.')) suffix.remove(0, 1);
    dialog.setDefaultSuffix(suffix);
}
