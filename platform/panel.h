// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>

// A panel with an outer and an inner bevel, each raised, lowered or absent, one pixel wide.
class TPanel : public QFrame {
    Q_OBJECT

public:
    enum class Bevel { None, Lowered, Raised };

    explicit TPanel(QWidget* parent) : QFrame(parent) { setFocusPolicy(Qt::NoFocus); }

    void SetBevels(Bevel outer, Bevel inner) {
        outer_ = outer;
        inner_ = inner;
        update();
    }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel outer_ = Bevel::Raised;
    Bevel inner_ = Bevel::None;
};
