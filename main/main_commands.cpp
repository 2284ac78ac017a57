// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QFileInfo>

#include "ABOUT/about.h"
#include "main/main.h"
#include "page/page_assembly.h"
#include "platform/accessibility.h"
#include "platform/ansi_codec.h"
#include "platform/busy_cursor.h"

namespace {

std::string FileSystemName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A sighted user sees a dialog close and the body change; a screen reader is told what the
// command did, with the control that has the focus once the dialog is gone. Told before the
// body is enabled again, so that the description changes once.
void Confirm(TForm1& form, const QString& note, const QString& path) {
    QWidget* focus = form.focusWidget();
    platform::TellOnce(focus != nullptr ? *focus : form, note.arg(QFileInfo(path).fileName()));
}

}  // namespace

void TForm1::CreatesClick() {
    {
        TBusyCursor busy;
        Heads->Lines.Clear();
    }
    Heads->setEnabled(true);
    emit BodyKept(QString());
}

void TForm1::OpensClick() {
    const bool chosen = OpenDialog1->Execute(this);
    if (chosen) {
        TBusyCursor busy;
        Heads->Lines.LoadFromFile(FileSystemName(OpenDialog1->FileName));
        Confirm(*this, QStringLiteral("Открыт файл %1."), OpenDialog1->FileName);
    }
    Heads->setEnabled(true);
    if (chosen) emit BodyKept(OpenDialog1->FileName);
}

void TForm1::SavesClick() {
    Heads->setEnabled(false);
    const bool chosen = SaveDialog1->Execute(this);
    if (chosen) {
        TBusyCursor busy;
        // The body comes back as it was, so what the user typed can still be undone.
        Heads->KeepHistoryThrough([&] {
            page::AssemblePage(Heads->Lines, platform::EncodeAnsi(Title->Text()),
                               platform::EncodeAnsi(Colors->Text()),
                               FileSystemName(SaveDialog1->FileName));
        });
        Heads->SetCaret(0);
        Confirm(*this, QStringLiteral("Страница сохранена в файл %1."), SaveDialog1->FileName);
    }
    Heads->setEnabled(true);
    if (chosen) emit BodyKept(SaveDialog1->FileName);
}

void TForm1::ExitClick() {
    close();
}

void TForm1::TitleKeyUp() {
    if (Caption() != Title->Text()) SetCaption(Title->Text());
}

void TForm1::fAboutClick() {
    if (AboutBox != nullptr) AboutBox->ShowModal();
}
