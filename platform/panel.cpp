// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/panel.h"

#include <qdrawutil.h>
#include <QPainter>

void TPanel::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter painter(this);
    QRect edge = rect();
    // The outer bevel is drawn first, on the whole rect. Each drawn bevel shrinks the edge by a
    // pixel, so without an outer bevel the inner one takes the border.
    for (Bevel bevel : {outer_, inner_}) {
        if (bevel == Bevel::None) continue;
        qDrawShadeRect(&painter, edge, palette(), bevel == Bevel::Lowered, 1, 0);
        edge.adjust(1, 1, -1, -1);
    }
}
