// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/combo_box.h"
#include "platform/edit.h"
#include "platform/file_dialogs.h"
#include "platform/form.h"
#include "platform/label.h"
#include "platform/main_menu.h"
#include "platform/memo.h"
#include "platform/panel.h"

// The main window: the title and colour boxes on a strip at the top, the page body below.
class TForm1 : public TForm {
    Q_OBJECT

public:
    TForm1();

    TMainMenu* Menu;
    TMenuItem* N1;
    TMenuItem* Creates;
    TMenuItem* Saves;
    TMenuItem* Exit;
    TPanel* Panel1;
    TLabel* Label1;
    TEdit* Title;
    TComboBox* Colors;
    TLabel* Label2;
    TMemo* Heads;
    TOpenDialog* OpenDialog1;
    TSaveDialog* SaveDialog1;
    TMenuItem* Opens;
    TMenuItem* N2;
    TMenuItem* fAbout;

    void ExitClick();
    void TitleKeyUp();
    void OpensClick();
    void SavesClick();
    void CreatesClick();
    void fAboutClick();

signals:
    // New, an Open that loaded and a Save that wrote leave the body holding what the file (or
    // nothing) holds: `fileName` is that file, empty after New.
    void BodyKept(const QString& fileName);
};

extern TForm1* Form1;
