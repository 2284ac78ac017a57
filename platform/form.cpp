// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <cmath>

#include "platform/application.h"

namespace {

constexpr int kReferenceDpi = 96;
constexpr int kReferenceCharacterHeight = 11;

}  // namespace

TForm::TForm() {
    // Closing a form only hides it, so the same form can be shown again with ShowModal.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TForm::SetCaption(const QString& caption) {
    caption_ = caption;
    QString escaped = caption;
    // Qt reads "[*]" as the modified marker and shows "[*][*]" as a literal "[*]", so a caption
    // such as "a [*] b" appears unchanged.
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(escaped);
}

int TForm::Scaled(int designed) const {
    double dpi = logicalDpiY();
    // For example, at 144 dpi a designed 10 becomes lround(10 * 144 / 96) = 15.
    return static_cast<int>(std::lround(designed * dpi / kReferenceDpi));
}

QFont TForm::DesignFont(bool bold) const {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(Scaled(kReferenceCharacterHeight));
    font.setBold(bold);
    return font;
}

TLabel* TForm::AddLabel(const char* name, QWidget* parent, QPoint place, const QString& caption,
                        bool bold) const {
    auto* label = Make<TLabel>(name, parent);
    if (bold) label->setFont(DesignFont(true));
    label->move(Scaled(place.x()), Scaled(place.y()));
    label->SetCaption(caption);
    return label;
}

int TForm::ShowModal() {
    // Cleared first, so that a result left from an earlier showing is never returned.
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    if (centreAtFirstShowing_ && !shownBefore_) CentreOnMainScreen();
    shownBefore_ = true;
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    // The main window is activated again afterwards, unless this form is the main window itself.
    if (Application != nullptr && Application->MainForm() != nullptr &&
        Application->MainForm() != this) {
        Application->MainForm()->activateWindow();
    }
    return modalResult_;
}

void TForm::CentreOnMainScreen() {
    QWidget* anchor = Application != nullptr && Application->MainForm() != nullptr
                          ? static_cast<QWidget*>(Application->MainForm())
                          : this;
    QScreen* screen =
        anchor->screen() != nullptr ? anchor->screen() : QGuiApplication::primaryScreen();
    // With no screen at all, the form keeps its current position.
    if (screen == nullptr) return;
    QRect frame = frameGeometry();
    // The available geometry leaves out desktop panels, and the frame is centred so that the title
    // bar counts too.
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TForm::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The first default button that is enabled and visible takes the key; otherwise the key
        // goes on to QWidget's handling.
        for (QPushButton* button : findChildren<QPushButton*>()) {
            if (button->isDefault() && button->isEnabled() && button->isVisible()) {
                button->click();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    // A zero result is only recorded; any other result hides the form, which ends ShowModal's
    // loop.
    if (result != 0) hide();
}

void TForm::closeEvent(QCloseEvent* event) {
    // Closing the main form ends the application; closing another form without a result counts as
    // cancel, 2, while a result already set by SetModalResult is kept.
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
    } else if (modalResult_ == 0) {
        modalResult_ = 2;  // closed by the frame: the cancel result
    }
    event->accept();
}
