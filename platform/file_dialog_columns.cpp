// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_dialog_columns.h"

#include <QDateTime>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLocale>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <initializer_list>

namespace {

enum Column { kSize = 1, kKind = 2, kDate = 3 };

// The widest values the model writes for the size and the date columns, in the locale it uses.
QStringList WidestValues(Column column) {
    const QLocale locale = QLocale::system();
    QStringList values;
    if (column == kSize) {
        for (qint64 unit = 1; unit <= (qint64(1) << 50); unit <<= 10) {
            values.append(locale.formattedDataSize(1023 * unit + unit - 1));
            values.append(locale.formattedDataSize(999 * unit));
        }
    } else if (column == kDate) {
        for (int month : {2, 9, 12}) {
            values.append(locale.toString(QDateTime(QDate(2028, month, 28), QTime(23, 58)),
                                          QLocale::ShortFormat));
        }
    }
    return values;
}

void Widen(QHeaderView& header, int column, int width) {
    if (header.sectionSize(column) < width) header.resizeSection(column, width);
}

void FitToValues(QTreeView& view) {
    QHeaderView& header = *view.header();
    // The item delegate leaves this margin on either side of a cell's text.
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    for (Column column : {kSize, kKind, kDate}) {
        if (column >= header.count()) continue;
        int width = header.sectionSizeHint(column);
        for (const QString& value : WidestValues(column)) {
            width = std::max(width, view.fontMetrics().horizontalAdvance(value) + 2 * margin);
        }
        Widen(header, column, width);
    }
}

void FitToContents(QTreeView& view) {
    QHeaderView& header = *view.header();
    for (Column column : {kSize, kKind, kDate}) {
        if (column < header.count()) {
            Widen(header, column, static_cast<QAbstractItemView&>(view).sizeHintForColumn(column));
        }
    }
}

}  // namespace

namespace platform {

void FitFileDialogColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* model = dialog.findChild<QFileSystemModel*>();
    if (view == nullptr || model == nullptr) return;
    // The name column takes the width the others leave, so that the view never scrolls sideways
    // for them.
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FitToValues(*view);
    QPointer<QTreeView> guarded(view);
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [guarded] {
        // The listed rows reach the view once the model has sorted them.
        QTimer::singleShot(0, guarded, [guarded] {
            if (guarded) FitToContents(*guarded);
        });
    });
}

}  // namespace platform
