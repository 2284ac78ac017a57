// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "platform/button.h"
#include "platform/form.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/panel.h"

// The About box: the program's logo, name, version, author and terms, with one OK button.
class TAboutBox : public TForm {
    Q_OBJECT

public:
    TAboutBox();

    TPanel* Panel1;
    TImage* ProgramIcon;
    TLabel* ProductName;
    TLabel* Version;
    TLabel* AuthorsLabel;
    TLabel* Comments;
    TButton* OKButton;
    TLabel* Label1;
    TLabel* Label2;
    TLabel* Label3;
    TLabel* Label4;
};

extern TAboutBox* AboutBox;
