// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/image.h"

#include <QPainter>
#include <QTimer>

#include "platform/application.h"

void TImage::paintEvent(QPaintEvent*) {
    if (failed_) return;
    try {
        const QImage& bitmap = Picture.Bitmap();
        if (bitmap.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (Stretch) {
            painter.drawImage(rect(), bitmap);
        } else {
            painter.drawImage(QPoint(0, 0), bitmap);
        }
    } catch (const Exception& failure) {
        // A message box cannot open inside a paint: show it once painting is over.
        failed_ = true;
        QTimer::singleShot(0, this, [message = failure.Message()] {
            if (Application != nullptr) Application->ShowException(Exception(message));
        });
    }
}
