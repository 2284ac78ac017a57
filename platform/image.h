// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include "platform/jpeg_image.h"

// Shows a picture, stretched over the whole control when `Stretch` is set. A picture that fails
// to decode is reported once to the error display and then left undrawn.
class TImage : public QWidget {
    Q_OBJECT

public:
    explicit TImage(QWidget* parent) : QWidget(parent) { setFocusPolicy(Qt::NoFocus); }

    TJPEGImage Picture;
    bool Stretch = false;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool failed_ = false;
};
