// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/message_display.h"

#include <utility>

namespace platform {
namespace {

// Holds at most one pending answer; a later AnswerNextMessage replaces one that no message took.
std::function<void(const Message&)> nextAnswer;

}  // namespace

void ShowMessage(const Message& message, QWidget* parent) {
    if (nextAnswer) {
        // Exchange clears the answer before calling it, so a message shown from within the answer
        // opens a real box.
        std::exchange(nextAnswer, nullptr)(message);
        return;
    }
    QMessageBox box(message.icon, message.caption, message.text, QMessageBox::Ok, parent);
    box.setObjectName(message.name);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void AnswerNextMessage(std::function<void(const Message&)> answer) {
    nextAnswer = std::move(answer);
}

}  // namespace platform
