// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QWidget>
#include <functional>

namespace platform {

// A modal question with the buttons Да and Нет over `parent`; true for Да. Closing the box
// answers Нет. A screen reader reads the caption and the text, once, when the box opens.
bool AskYesNo(const QString& caption, const QString& text, const QString& name, QWidget* parent);

// For tests: the next question is handed to `answer` instead of being shown, and its answer
// is what `answer` returns; null withdraws an answer that no question took.
void AnswerNextQuestion(std::function<bool(const QString& text)> answer);

}  // namespace platform
