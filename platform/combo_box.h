// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>
#include <limits>

#include "platform/text/alt_keys.h"

// A drop-down combo box: an editable field of any length and a list whose items put their text
// into the field. Typing is never completed or added to the list; Alt with a letter types
// nothing.
class TComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TComboBox(QWidget* parent) : QComboBox(parent) {
        setEditable(true);
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        setMaxVisibleItems(8);
        lineEdit()->setMaxLength(std::numeric_limits<int>::max());
    }

    QString Text() const { return currentText(); }
    void SetItems(const QStringList& items) {
        clear();
        addItems(items);
        setCurrentIndex(-1);
        setEditText(QString());
    }

protected:
    // The field takes its keys through the box.
    void keyPressEvent(QKeyEvent* event) override {
        if (platform::TypesWithAlt(*event)) {
            event->ignore();
            return;
        }
        QComboBox::keyPressEvent(event);
    }
};
