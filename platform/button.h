// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

#include "platform/form.h"

// A push button; a non-zero modal result closes its form with that result when pressed.
class TButton : public QPushButton {
    Q_OBJECT

public:
    explicit TButton(QWidget* parent) : QPushButton(parent) {
        connect(this, &QPushButton::clicked, this, [this] {
            if (modalResult_ == 0) return;
            if (auto* form = dynamic_cast<TForm*>(window())) form->SetModalResult(modalResult_);
        });
    }

    void SetModalResult(int result) { modalResult_ = result; }

private:
    int modalResult_ = 0;
};
