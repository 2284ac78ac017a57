// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>

#include "ABOUT/about.h"
#include "main/main.h"
#include "page/page_assembly.h"
#include "platform/ansi_codec.h"
#include "platform/busy_cursor.h"

namespace {

std::string FileSystemName(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

}  // namespace

void TForm1::CreatesClick() {
    {
        TBusyCursor busy;
        Heads->Lines.Clear();
    }
    Heads->setEnabled(true);
}

void TForm1::OpensClick() {
    if (OpenDialog1->Execute(this)) {
        TBusyCursor busy;
        Heads->Lines.LoadFromFile(FileSystemName(OpenDialog1->FileName));
    }
    Heads->setEnabled(true);
}

void TForm1::SavesClick() {
    Heads->setEnabled(false);
    if (SaveDialog1->Execute(this)) {
        TBusyCursor busy;
        page::AssemblePage(Heads->Lines, platform::EncodeAnsi(Title->Text()),
                           platform::EncodeAnsi(Colors->Text()),
                           FileSystemName(SaveDialog1->FileName));
        Heads->SetCaret(0);
    }
    Heads->setEnabled(true);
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
