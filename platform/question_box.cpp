// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/question_box.h"

#include <QMessageBox>
#include <QPushButton>
#include <utility>

namespace platform {
namespace {

std::function<bool(const QString&)> nextAnswer;

}  // namespace

bool AskYesNo(const QString& caption, const QString& text, const QString& name, QWidget* parent) {
    if (nextAnswer) return std::exchange(nextAnswer, nullptr)(text);
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, parent);
    box.setObjectName(name);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    // The text is the box's label, which a screen reader reads as the box opens: as its
    // description too, it was read twice.
    box.setAccessibleName(caption);
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    yes->setObjectName(QStringLiteral("Yes"));
    no->setObjectName(QStringLiteral("No"));
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void AnswerNextQuestion(std::function<bool(const QString&)> answer) {
    nextAnswer = std::move(answer);
}

}  // namespace platform
