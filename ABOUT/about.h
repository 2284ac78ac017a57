#pragma once

#include "platform/form.h"

// The About box: the program's name, version, author and a logo, with one OK button.
class TAboutBox : public TForm {
  public:
    TAboutBox();
};

extern TAboutBox* AboutBox;
