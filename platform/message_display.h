// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace platform {

// A message as the program shows it: a modal box with one OK button and plain text.
struct Message {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString caption;
    QString text;
    QString name;  // the box's object name, for tests and accessibility tools
};

// Shows the message over `parent` and returns when it is confirmed.
void ShowMessage(const Message& message, QWidget* parent);

// For tests: the next message is handed to `answer` instead of being shown, as if it were
// confirmed at once; null withdraws an answer that no message took.
void AnswerNextMessage(std::function<void(const Message&)> answer);

}  // namespace platform
