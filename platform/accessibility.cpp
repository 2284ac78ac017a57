// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/accessibility.h"

#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include "platform/form.h"
#include "platform/image.h"
#include "platform/panel.h"
#include "platform/text/text_view.h"
#include "platform/text/text_view_accessible.h"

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

// The control's own description, kept while a note stands in its place.
constexpr char kOwnDescription[] = "ownAccessibleDescription";

QString OwnDescription(const QWidget& control) {
    QVariant own = control.property(kOwnDescription);
    return own.isValid() ? own.toString() : control.accessibleDescription();
}

void Describe(QWidget& control, const QString& description) {
    if (control.accessibleDescription() != description)
        control.setAccessibleDescription(description);
}

// A note told once, a child of its control: it ends when the control loses the focus (or, for a
// window, stops being the active one). The control's own description comes back once the focus
// has moved, so that a screen reader, already on the next control, does not read it out.
class Note : public QObject {
public:
    explicit Note(QWidget& control) : QObject(&control), control_(control) {
        control.installEventFilter(this);
    }

    // Ends the note now, its own description back in its place. It stays the control's child
    // until it is deleted, so it goes with the control if no event loop runs any more.
    void End() {
        if (ended_) return;
        ended_ = true;
        control_.removeEventFilter(this);
        deleteLater();
        Describe(control_, OwnDescription(control_));
    }

    static Note* Of(const QWidget& control) {
        for (QObject* child : control.children()) {
            if (auto* note = dynamic_cast<Note*>(child); note != nullptr && !note->ended_) {
                return note;
            }
        }
        return nullptr;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        const bool left = event->type() == QEvent::FocusOut ||
                          (control_.isWindow() && event->type() == QEvent::WindowDeactivate);
        if (left) {
            control_.removeEventFilter(this);
            QTimer::singleShot(0, this, [this] { End(); });
        }
        return false;
    }

private:
    QWidget& control_;
    bool ended_ = false;
};

}  // namespace

namespace platform {

void InstallAccessibility() {
    QAccessible::installFactory(ProgramControl);
}

void SetDescription(QWidget& control, const QString& description) {
    control.setProperty(kOwnDescription, description);
    if (Note::Of(control) == nullptr) Describe(control, description);
}

void TellOnce(QWidget& control, const QString& note) {
    control.setProperty(kOwnDescription, OwnDescription(control));
    if (Note* earlier = Note::Of(control)) {
        earlier->setParent(nullptr);
        delete earlier;
    }
    new Note(control);
    Describe(control, note);
}

}  // namespace platform
