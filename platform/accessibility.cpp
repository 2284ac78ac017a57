// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility.h"

#include <QAccessibleWidget>
#include <QCoreApplication>

#include "platform/form.h"
#include "platform/image.h"
#include "platform/panel.h"
#include "platform/text_view.h"
#include "platform/text_view_accessible.h"

namespace {

class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(TForm* form) : QAccessibleWidget(form, QAccessible::Window) {}

    QAccessible::Role role() const override {
        return widget()->windowType() == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }

    QString text(QAccessible::Text kind) const override {
        QString text = QAccessibleWidget::text(kind);
        // The title bar shows the application's name for an empty caption; so does the name.
        if (kind == QAccessible::Name && text.isEmpty()) return QCoreApplication::applicationName();
        return text;
    }
};

// Qt asks once for each object, at each of its classes from the most derived up; the program's
// controls declare no class of their own to Qt, so they are told apart here.
QAccessibleInterface* ProgramControl(const QString&, QObject* object) {
    if (auto* form = dynamic_cast<TForm*>(object)) return new FormAccessible(form);
    if (auto* panel = dynamic_cast<TPanel*>(object)) {
        return new QAccessibleWidget(panel, QAccessible::Grouping);
    }
    if (auto* view = dynamic_cast<platform::TextView*>(object)) {
        return new platform::TextViewAccessible(view);
    }
    if (auto* image = dynamic_cast<TImage*>(object)) {
        return new QAccessibleWidget(image, QAccessible::Graphic);
    }
    return nullptr;
}

}  // namespace

namespace platform {

void InstallAccessibility() {
    QAccessible::installFactory(ProgramControl);
}

}  // namespace platform
