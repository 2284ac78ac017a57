#include "ABOUT/about.h"

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
    setObjectName("AboutBox");
    SetCaption("About");
}
