#include "platform/form.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QScreen>
#include <cmath>

#include "platform/application.h"

namespace {

constexpr int kReferenceDpi = 96;
constexpr int kReferenceCharacterHeight = 11;

}  // namespace

TForm::TForm() {
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void TForm::SetCaption(const QString& caption) {
    caption_ = caption;
    QString escaped = caption;
    escaped.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
    setWindowTitle(escaped);
}

int TForm::Scaled(int designed) const {
    double dpi = logicalDpiY();
    return static_cast<int>(std::lround(designed * dpi / kReferenceDpi));
}

QFont TForm::DesignFont(bool bold) const {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(Scaled(kReferenceCharacterHeight));
    font.setBold(bold);
    return font;
}

int TForm::ShowModal() {
    modalResult_ = 0;
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    inModalLoop_ = true;
    while (isVisible()) loop.processEvents(QEventLoop::WaitForMoreEvents);
    inModalLoop_ = false;
    return modalResult_;
}

void TForm::SetModalResult(int result) {
    modalResult_ = result;
    if (result != 0) hide();
}

void TForm::closeEvent(QCloseEvent* event) {
    if (Application != nullptr && Application->MainForm() == this) {
        Application->Terminate();
    } else if (modalResult_ == 0) {
        modalResult_ = 2;  // closed by the frame: the cancel result
    }
    event->accept();
}
